// Infix expressions to postfix records: literal forms, precedence, texts, references.
#include <gtest/gtest.h>

#include "test_support.h"
#include "zvcom/expr.h"

namespace zv::zvcom::test {
namespace {

// The value expression of `target = <expr>` as zvdump prints it, with its selector.
std::string value_of(const std::string& decls, const std::string& expr) {
  // When the compile fails, the diagnostics are returned, so the EXPECT_EQ failure shows them.
  // rfind finds the last LET, and 9 is the length of "value(1) ", so the result starts at "sel=".
  Compiled c = compile_text(decls + "\n" + expr + "\n");
  if (!c.ok) return joined(c.diags);
  std::string l = listing(c);
  size_t v = l.rfind("value(1) ");
  return l.substr(v + 9, l.find('\n', v) - v - 9);
}

TEST(Expressions, SmallestIntegerLiteralForms) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"127", "B127"},
      {"-128", "B-128"},
      {"128", "W128"},
      {"-32768", "W-32768"},
      {"32768", "I32768"},
      {"-2147483648", "I-2147483648"},
      {"2147483648", "L2147483648"},
      {"-9223372036854775808", "L-9223372036854775808"},
      {"0x7fffffffffffffff", "L9223372036854775807"},
      {"0xFF", "W255"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value_of("int a", "a = " + std::string(c.in)), std::string("sel=1 = ") + c.out)
        << c.in;
}

// The output is postfix, and each operator is printed as the letter shown in these cases. Unary
// `!` and `not` compile to an equality test against B0. A real operand such as 0.5 turns the
// selector to 2. Both `c[1, 2]` and `c[a][b + 1]` list their indices separated by commas.
TEST(Expressions, PrecedenceAndOperators) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1 + 2 * 3", "sel=1 = B1 B2 B3 * +"},
      {"(1 + 2) * 3", "sel=1 = B1 B2 + B3 *"},
      {"a - b - 1", "sel=1 = H1000 H1001 - B1 -"},
      {"a < 1 || b >= 2 && a != b", "sel=1 = H1000 B1 < H1001 B2 Z H1000 H1001 ! & |"},
      {"a <= b == 1", "sel=1 = H1000 H1001 S B1 ="},
      {"a & 3 | b ^ 1", "sel=1 = H1000 B3 A H1001 B1 ^ O"},
      {"a % 7 / 2", "sel=1 = H1000 B7 % B2 /"},
      {"-a", "sel=1 = H1000 R"},
      {"!a", "sel=1 = H1000 B0 ="},
      {"not (a > 0)", "sel=1 = H1000 B0 > B0 ="},
      {"a + 0.5", "sel=2 = H1000 F0.5 +"},
      {"num(\"12\") + c[1, 2]", "sel=1 = M\"12\" i V1002[ B1 , B2 ] +"},
      {"c[a][b + 1]", "sel=1 = V1002[ H1000 , H1001 B1 + ]"},
      {"$frame_count + $150 + $time[3]", "sel=1 = H109 H150 + V0[ B3 ] +"},
  };
  for (const auto& c : cases) {
    // The declarations give a=1000, b=1001 and c=1002, which are the numbers the expected records
    // use.
    EXPECT_EQ(value_of("int a, b, c[3][4]", "a = " + std::string(c.in)), c.out) << c.in;
  }
}

TEST(Expressions, TextsChooseADelimiterAndEscapeBackslashes) {
  EXPECT_EQ(value_of("text t", "t = \"ab\""), "sel=3 = M\"ab\"");
  EXPECT_EQ(value_of("text t", "t = \"say \\\"hi\\\"\""), "sel=3 = M\"say \\\"hi\\\"\"/'");
  // The record holds a doubled backslash, which the engine reads back as one.
  std::string code = text_literal_code("a\\b");
  // The length field 6 counts both delimiters and the doubled backslash: the quote, a, two
  // backslashes, b, and the closing quote.
  EXPECT_EQ(code, std::string("M\x06\x00\"a\\\\b\"", 9));
  EXPECT_EQ(value_of("text t", "t = str(1.5) + \"x\""), "sel=4 = F1.5 s M\"x\" +");
  // A second byte equal to a delimiter candidate does not take it out of use: ソ is 83 5C.
  code = text_literal_code("\x83\x5C\"");
  // The text contains a double quote, so single quotes delimit it. The length is 5 because the 5C
  // that follows 83 is not doubled as a backslash would be.
  EXPECT_EQ(code, std::string("M\x05\x00'\x83\x5C\"'", 8));
}

// The listing keeps each reference prefix: # prints as H#1001 for the text target, while &a[] and
// `a[1] both print with a backquote, as a whole-array v and an indexed V. These come from
// arguments 1 and 3 of their commands.
TEST(Expressions, ReferencePrefixesAndWholeVariables) {
  Compiled c = compile_text(
      "int a[3]\ntext t\nCSV_READ file=\"x.csv\" target=#t\n"
      "SAVE_WRITE file=\"s\" dno=1 var=&a[]\nSAVE_WRITE file=\"s\" dno=2 var=`a[1]\n");
  ASSERT_TRUE(c.ok) << joined(c.diags);
  std::string l = listing(c);
  EXPECT_NE(l.find("target(1) sel=3 = H#1001"), std::string::npos) << l;
  EXPECT_NE(l.find("var(3) sel=1 = v`1000"), std::string::npos) << l;
  EXPECT_NE(l.find("var(3) sel=1 = V`1000[ B1 ]"), std::string::npos) << l;
}

// Folding is traced through the arithmetic: 7 / 0 is 0, then 0 + INT64_MAX + 1 wraps to INT64_MIN.
// 7.5 / 0 folds to 0.0. The text folds to "n-12".
TEST(Expressions, ConstantFoldingFollowsTheEngineArithmetic) {
  Compiled c = compile_text(
      "int a = 7 / 0 + 9223372036854775807 + 1\nreal r = 7.5 / 0\n"
      "text t = \"n\" + str(-12)\n");
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const std::vector<uint8_t>& zvv = c.out.at("zvv.zbn");
  std::vector<VariableRecord> v;
  ASSERT_EQ(read_variable_file(zvv.data(), zvv.size(), v), 0);
  // The three user variables are the last records, in declaration order, after the system
  // variables.
  ASSERT_GE(v.size(), 3u);
  EXPECT_EQ(v[v.size() - 3].int_init, INT64_MIN);
  EXPECT_EQ(v[v.size() - 2].real_init, 0.0);
  const std::string init = text_literal_code("n-12");
  EXPECT_EQ(v.back().text_init, std::vector<uint8_t>(init.begin(), init.end()));
}

}  // namespace
}  // namespace zv::zvcom::test
