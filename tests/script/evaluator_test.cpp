// Evaluator: entries and selectors, arithmetic edge cases, texts at their limits, conversions,
// variables and indices, the declaring and load-time states, and malformed byte code.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/engine_state.h"
#include "core/errors.h"
#include "script/evaluator.h"
#include "script/expr_builder.h"
#include "script/variables.h"

namespace zv {
namespace {

using test::Expr;

// Each test gets a fresh error state, a variable table of 2000 entries, and declaring and
// load-time both off. In the helper names, the _i entries evaluate in the integer domain and the
// _r entries in the real domain.
class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_error_state();
    // Reports go to a lambda that ignores them, and the tests read them back through
    // first_error_code.
    set_error_presenter([](int, const std::string&) {});
    reset_variables(2000);
    set_declaring(false);
    set_load_time(false);
  }
  // Unsets the ignoring presenter so it does not outlive the fixture.
  void TearDown() override { set_error_presenter(nullptr); }
  static int64_t ei(const Expr& e) { return eval_int_i(e.data(), e.size()); }
  static int64_t eir(const Expr& e) { return eval_int_r(e.data(), e.size()); }
  static double er(const Expr& e) { return eval_real_r(e.data(), e.size()); }
  // The returned length must land on a terminating NUL, so every text entry both counts and
  // terminates its result in the kTextBufferSize buffer.
  static std::string et(const Expr& e, bool real = false) {
    char buf[kTextBufferSize];
    size_t n = real ? eval_text_r(e.data(), e.size(), buf) : eval_text_i(e.data(), e.size(), buf);
    EXPECT_EQ(buf[n], '\0');
    return std::string(buf, n);
  }
  // Defines integer variable v with the given dimension sizes, none for a scalar. The initial
  // value is the first field of InitialValue, whose fields are filled elsewhere as integer, real
  // and text. A failing ASSERT here only returns from this helper.
  static void define_int(int v, std::initializer_list<int64_t> dims, int64_t init = 0) {
    std::vector<int64_t> d(dims);
    ASSERT_TRUE(define_variable(v, kVarInt, d.data(), static_cast<int>(d.size()), {init, 0, {}}));
  }
};

TEST_F(EvalTest, SelectorsChooseTheDomainAndTruncateTowardsZero) {
  EXPECT_EQ(eir(Expr().real(2.9)), 2);
  EXPECT_EQ(eir(Expr().real(-2.9)), -2);
  EXPECT_EQ(ei(Expr().real(2.9)), 2);  // truncated when pushed in the integer domain
  // 7 / 2 computes in doubles through the real entry, then truncates.
  Expr half = Expr().i8(7).i8(2).op('/');
  // In the integer domain the division still runs in doubles and 3.5 truncates to 3, while the
  // real entry keeps 3.5.
  EXPECT_EQ(ei(half), 3);
  EXPECT_DOUBLE_EQ(er(half), 3.5);
  // With selector 1 the real-result entry returns 3.0, the integer domain's answer, and eval_int
  // with selector 2 also returns 3.
  EXPECT_DOUBLE_EQ(eval_real(1, half.data(), half.size()), 3.0);
  EXPECT_EQ(eval_int(2, half.data(), half.size()), 3);
  // NaN and out-of-range reals become the most negative integer.
  EXPECT_EQ(eir(Expr().real(1e300)), INT64_MIN);
}

// One binary case: a and b are pushed as 64-bit literals, then the operator is applied by its
// one-byte code.
struct ArithCase {
  const char* name;
  int64_t a, b;
  char op;
  int64_t expected;
};
// Codes: 'A', 'O' and '^' are bitwise; '&' and '|' are logical and give 0 or 1; 'Z' is >= and 'S'
// is <=. Dividing by zero gives 0, INT64_MIN / -1 stays INT64_MIN with remainder 0, and overflow
// wraps, so INT64_MAX * 2 = -2. Quotients truncate: -7 / 2 = -3 and -7 % 2 = -1.
TEST_F(EvalTest, IntegerOperatorsWrapAndDivideSafely) {
  const ArithCase cases[] = {
      {"div0", 7, 0, '/', 0},
      {"mod0", 7, 0, '%', 0},
      {"min/-1", INT64_MIN, -1, '/', INT64_MIN},
      {"min%-1", INT64_MIN, -1, '%', 0},
      {"trunc", -7, 2, '/', -3},
      {"remsign", -7, 2, '%', -1},
      {"addwrap", INT64_MAX, 1, '+', INT64_MIN},
      {"subwrap", INT64_MIN, 1, '-', INT64_MAX},
      {"mulwrap", INT64_MAX, 2, '*', -2},
      {"and", 12, 10, 'A', 8},
      {"or", 12, 10, 'O', 14},
      {"xor", 12, 10, '^', 6},
      {"land", 2, 0, '&', 0},
      {"lor", 0, -3, '|', 1},
      {"gt", 3, 2, '>', 1},
      {"lt", 3, 2, '<', 0},
      {"ge", 2, 2, 'Z', 1},
      {"le", 3, 2, 'S', 0},
      {"eq", 5, 5, '=', 1},
      {"ne", 5, 5, '!', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ei(Expr().i64(c.a).i64(c.b).op(c.op)), c.expected) << c.name;
  // 'R' is unary negation, and negating INT64_MIN wraps back to INT64_MIN.
  EXPECT_EQ(ei(Expr().i64(INT64_MIN).op('R')), INT64_MIN);
  // None of these edge cases reports an error.
  EXPECT_EQ(first_error_code(), 0);
}

// In the real domain, dividing by zero gives 0, and '%' and 'A' return the left operand unchanged.
// Comparisons and logical operators give 1.0 or 0.0, texts included.
TEST_F(EvalTest, RealDomainOperators) {
  EXPECT_DOUBLE_EQ(er(Expr().real(7.0).real(0.0).op('/')), 0.0);
  EXPECT_DOUBLE_EQ(er(Expr().real(7.5).i8(2).op('%')), 7.5);  // keeps the left operand
  EXPECT_DOUBLE_EQ(er(Expr().real(7.5).i8(2).op('A')), 7.5);
  EXPECT_DOUBLE_EQ(er(Expr().real(0.5).real(0.5).op('=')), 1.0);
  EXPECT_DOUBLE_EQ(er(Expr().real(0.5).real(0.0).op('&')), 0.0);
  EXPECT_DOUBLE_EQ(er(Expr().text("a").text("a").op('=')), 1.0);
  EXPECT_DOUBLE_EQ(er(Expr().real(1.5).op('R')), -1.5);
}

// A join holds at most 4095 bytes. When the join would not fit, the right operand is dropped
// whole: 3000 + 3000 keeps only a, and 2000 + 2096 keeps only c. 2000 + 2095 fits exactly.
TEST_F(EvalTest, TextJoinsStopAtTheBufferLimit) {
  std::string a(3000, 'a'), b(3000, 'b');
  EXPECT_EQ(et(Expr().text(a).text(b).op('+')), a);
  std::string c(2000, 'c'), d(2095, 'd');
  EXPECT_EQ(et(Expr().text(c).text(d).op('+')).size(), 4095u);
  EXPECT_EQ(et(Expr().text(c).text(d + "e").op('+')), c);
  EXPECT_EQ(first_error_code(), 0);
}

// Ordering is bytewise, so "b" > "abd", and a joined text compares like a literal. A text mixed
// with a number gives 0 and reports 160010 for each listed operator, and negating a text reports
// the same code.
TEST_F(EvalTest, TextComparisonsAndMixedOperands) {
  EXPECT_EQ(ei(Expr().text("abc").text("abc").op('=')), 1);
  EXPECT_EQ(ei(Expr().text("abc").text("abd").op('!')), 1);
  EXPECT_EQ(ei(Expr().text("abc").text("abd").op('<')), 1);
  EXPECT_EQ(ei(Expr().text("b").text("abd").op('>')), 1);
  EXPECT_EQ(ei(Expr().text("a").text("a").op('+').text("aa").op('=')), 1);
  const char ops[] = {'+', '=', '!', '-', '*', '/', '%', '>', '&', 'A'};
  for (char op : ops) {
    // The reset makes the checked code the one this operator raised, not an earlier one.
    reset_error_state();
    EXPECT_EQ(ei(Expr().text("abc").i8(1).op(op)), 0) << op;
    EXPECT_EQ(first_error_code(), 160010) << op;
  }
  reset_error_state();
  ei(Expr().text("x").op('R'));
  EXPECT_EQ(first_error_code(), 160010);
}

TEST_F(EvalTest, TextLiteralsEscapesAndDoubleByteCharacters) {
  EXPECT_EQ(et(Expr().text("ab\\\"cd")), "ab");  // a backslash cannot protect the delimiter
  // Two backslashes give one, \n and \t give newline and tab, and the unknown escape \q gives just
  // q.
  EXPECT_EQ(et(Expr().text("a\\\\b\\nc\\td\\qe")),
            "a\\b\nc\td"
            "qe");
  EXPECT_EQ(et(Expr().text("\x82\"x", '"')), "\x82\"x");  // second byte is not a delimiter
  EXPECT_EQ(et(Expr().text("\x95\\z")), "\x95\\z");       // nor an escape
  // A single quote works as a delimiter as well.
  EXPECT_EQ(et(Expr().text("abc", '\'')), "abc");
  // No closing delimiter: the literal ends with its operand.
  EXPECT_EQ(et(Expr().rec('M', "\"abc")), "abc");
  // A literal longer than 4095 bytes is cut on a character boundary.
  std::string longer = std::string(4094, 'x') + "\x82\xa0" + "yy";
  // The two-byte character would end at byte 4096, past the 4095 limit, so it and everything after
  // it are dropped rather than split.
  EXPECT_EQ(et(Expr().text(longer)), std::string(4094, 'x'));
  // Text made only of single-byte characters is simply cut at 4095.
  EXPECT_EQ(et(Expr().text(std::string(5000, 'z'))).size(), 4095u);
}

// 'i' turns text into a number and 's' a number into text. Decimal reading stops at the first
// non-digit, so "12.5" and "12" followed by a double-byte character both give 12. "0x" reads hex,
// and empty text, a bare "0x", bad digits and over-long hex give 0 silently. "1e3" reports 108210.
// Too many decimal digits wrap: 99999999999999999999 - 5 * 2^64 = 7766279631452241919.
TEST_F(EvalTest, NumberTextConversions) {
  struct Case {
    const char* text;
    int64_t value;
    int error;
  } cases[] = {
      {"12.5", 12, 0},
      {"1e3", 0, 108210},
      {"0x1F", 31, 0},
      {"-42", -42, 0},
      {"", 0, 0},
      {"0x", 0, 0},
      {"0x12345678901234567", 0, 0},
      {"0xZZ", 0, 0},
      {"12\x82\xa0zz", 12, 0},
      {"99999999999999999999", 7766279631452241919, 0},
      {"0xffffffffffffffff", -1, 0},
  };
  for (const auto& c : cases) {
    reset_error_state();
    EXPECT_EQ(ei(Expr().text(c.text).op('i')), c.value) << c.text;
    EXPECT_EQ(first_error_code(), c.error) << c.text;
  }
  // In the real domain 'i' keeps the fraction.
  EXPECT_DOUBLE_EQ(er(Expr().text("-2.25").op('i')), -2.25);
  EXPECT_EQ(et(Expr().i64(-42).op('s')), "-42");
  EXPECT_EQ(et(Expr().real(2.5).op('s'), true), "2.500000");
  // Reals print with six decimals: 1e300 gives 301 digits, the point and six decimals, 308
  // characters in all.
  EXPECT_EQ(et(Expr().real(1e300).op('s'), true).size(), 308u);
  EXPECT_EQ(et(Expr().i8(5)), "");  // a number where a text is read gives the empty text
}

// Evaluating 77 first means a failed evaluation that returned a stale result would show 77 instead
// of 0. Each malformed case must return 0, clear eval_ok and report 900030.
TEST_F(EvalTest, MalformedByteCodeFailsWithoutStaleValues) {
  ei(Expr().i8(77));
  EXPECT_EQ(ei(Expr()), 0);  // empty expression
  EXPECT_EQ(et(Expr()), "");
  struct Case {
    const char* name;
    Expr e;
  } cases[] = {
      {"unknown op", Expr().i8(1).op('?')},      {"binary with one operand", Expr().i8(1).op('+')},
      {"binary with none", Expr().op('*')},      {"close without open", Expr().i8(1).close()},
      {"unary on empty", Expr().op('R')},        {"short literal", Expr().rec('L', "abc")},
      {"short reference", Expr().rec('H', "a")}, {"empty text literal record", Expr().rec('M', "")},
  };
  for (auto& c : cases) {
    reset_error_state();
    EXPECT_EQ(ei(c.e), 0) << c.name;
    EXPECT_FALSE(eval_ok()) << c.name;
    EXPECT_EQ(first_error_code(), 900030) << c.name;
  }
  // A record whose operand runs past the expression, and a cut header.
  std::vector<uint8_t> past = {'B', 5, 0, 1};
  // The 'B' record gives its operand length as 5 (length bytes 5, 0, low byte first), but only one
  // operand byte follows.
  reset_error_state();
  EXPECT_EQ(eval_int_i(past.data(), past.size()), 0);
  EXPECT_EQ(first_error_code(), 900030);
  // A complete 'B' record holding 9 is followed by a lone 'B' code without its two length bytes.
  std::vector<uint8_t> cut = {'B', 1, 0, 9, 'B'};
  reset_error_state();
  EXPECT_EQ(eval_int_i(cut.data(), cut.size()), 0);
  EXPECT_EQ(first_error_code(), 900030);
}

// The operand stack holds 1024 values. 1024 ones folded by 1023 '+' give 1024, and a 1025th push
// reports 900030. Text slots hold 1023 texts, with the last one pushed on top as the result, and
// one more overflows.
TEST_F(EvalTest, StackAndTextSlotLimits) {
  Expr deep;
  for (int i = 0; i < 1024; ++i) deep.i8(1);
  for (int i = 0; i < 1023; ++i) deep.op('+');
  EXPECT_EQ(ei(deep), 1024);
  Expr over;
  for (int i = 0; i < 1025; ++i) over.i8(1);
  EXPECT_EQ(ei(over), 0);
  EXPECT_EQ(first_error_code(), 900030);

  reset_error_state();
  Expr ok;
  for (int i = 0; i < 1023; ++i) ok.text("a");
  EXPECT_EQ(et(ok), "a");
  EXPECT_EQ(first_error_code(), 0);
  ok.text("b");
  EXPECT_EQ(et(ok), "");
  EXPECT_EQ(first_error_code(), 900030);
}

// Element [2][3] of a 3 x 4 array is flat index 2 * 4 + 3 = 11, holding 111, and eval_target
// records that array and index. A real read in the integer domain truncates 1.25 to 1.
TEST_F(EvalTest, VariablesElementsAndReferences) {
  define_int(1000, {}, 7);
  define_int(1001, {3, 4});
  for (int k = 0; k < 12; ++k) store_int(1001, k, 100 + k);
  InitialValue r{0, 1.25, {}};
  ASSERT_TRUE(define_variable(1002, kVarReal, nullptr, 0, r));
  InitialValue t{0, 0, "hi"};
  ASSERT_TRUE(define_variable(1003, kVarText, nullptr, 0, t));

  EXPECT_EQ(ei(Expr().var(1000).i8(1).op('+')), 8);
  EXPECT_EQ(ei(Expr().elem(1001, {2, 3})), 111);
  EXPECT_EQ(eval_target().var, 1001);
  EXPECT_EQ(eval_target().index, 11);
  EXPECT_EQ(ei(Expr().var(1002)), 1);
  EXPECT_DOUBLE_EQ(er(Expr().var(1000)), 7.0);
  EXPECT_EQ(et(Expr().var(1003).text("!").op('+')), "hi!");
  // References: variable number in the high half, element in the low half.
  EXPECT_EQ(ei(Expr().elem(1001, {1, 2}, '#')), (int64_t{1001} << 32) + 6);
  // Kind 2 marks an element reference, with [1][2] giving low half 1 * 4 + 2 = 6. Kind 1 marks a
  // whole-variable reference, made with '`'.
  EXPECT_EQ(eval_target().kind, 2);
  EXPECT_EQ(ei(Expr().var(1000, '`')), int64_t{1000} << 32);
  EXPECT_EQ(eval_target().kind, 1);
  // An index expression that itself reads a variable; the outer array stays the target.
  define_int(1004, {}, 2);
  // With variable 1004 equal to 2, the indices are [2][3], flat index 11 again.
  EXPECT_EQ(ei(Expr().open(1001).var(1004).op(',').var(1004).i8(1).op('+').close()), 111);
  EXPECT_EQ(eval_target().var, 1001);
  // Inside an index list the domain is integer even in real mode.
  EXPECT_DOUBLE_EQ(er(Expr().open(1001).i8(5).i8(2).op('/').op(',').i8(0).close()), 108.0);
  // 'v' names the whole array: its value reads as 0 and eval_target is marked whole.
  EXPECT_EQ(ei(Expr().whole(1001)), 0);
  EXPECT_TRUE(eval_target().whole);
  EXPECT_EQ(first_error_code(), 0);
}

// 108010 is reported for an undefined or out-of-table variable. 107010 is reported for an index
// outside its dimension, including negative values and values past 2^32, which are not wrapped.
// 107020 is reported for a wrong number of indices, checked before the values (a single 99). A
// text index reports 160010.
TEST_F(EvalTest, VariableErrors) {
  define_int(1001, {3, 4});
  struct Case {
    const char* name;
    Expr e;
    int error;
  } cases[] = {
      {"undefined", Expr().var(1500), 108010},
      {"above the table", Expr().var(60000), 108010},
      {"undefined array", Expr().elem(1500, {0}), 108010},
      {"index too big", Expr().elem(1001, {3, 0}), 107010},
      {"negative index", Expr().elem(1001, {0, -1}), 107010},
      {"index past 2^32", Expr().elem(1001, {(int64_t{1} << 32) + 1, 0}), 107010},
      {"too few indices", Expr().elem(1001, {1}), 107020},
      {"count before values", Expr().elem(1001, {99}), 107020},
      {"text index", Expr().open(1001).text("1").op(',').i8(0).close(), 160010},
  };
  for (auto& c : cases) {
    reset_error_state();
    EXPECT_EQ(ei(c.e), 0) << c.name;
    EXPECT_EQ(first_error_code(), c.error) << c.name;
  }
}

// Ids 50, 51 and 52 read another variable as integer, real or text. The first index names that
// variable and the rest index it, so [1001][1][2] on a 2 x 3 array is flat index 1 * 3 + 2 = 5. Id
// 70 gives the named variable's type.
TEST_F(EvalTest, IndirectSystemVariables) {
  define_int(1001, {2, 3});
  store_int(1001, 5, 42);
  InitialValue t{0, 0, "txt"};
  int64_t two = 2;
  ASSERT_TRUE(define_variable(1002, kVarText, &two, 1, t));
  EXPECT_EQ(ei(Expr().elem(50, {1001, 1, 2})), 42);
  EXPECT_EQ(eval_target().var, 1001);
  EXPECT_EQ(eval_target().index, 5);
  EXPECT_EQ(eval_target().indirect, 50);
  EXPECT_DOUBLE_EQ(er(Expr().elem(51, {1001, 1, 2})), 42.0);
  EXPECT_EQ(et(Expr().elem(52, {1002, 1})), "txt");
  EXPECT_EQ(ei(Expr().elem(70, {1002})), kVarText);
  EXPECT_EQ(ei(Expr().elem(50, {999, 0})), 0);
  EXPECT_EQ(et(Expr().elem(52, {2})), "");  // no variable behind it: the empty text
  reset_error_state();
  // Too few indices after the variable number reports 107020, and index 2 in a dimension of size 2
  // reports 107010.
  ei(Expr().elem(50, {1001, 1}));
  EXPECT_EQ(first_error_code(), 107020);
  reset_error_state();
  ei(Expr().elem(50, {1001, 2, 0}));
  EXPECT_EQ(first_error_code(), 107010);
}

// Reading through a number that names no defined variable gives type 0 and the empty value of
// the id's type, without a report, whatever indices follow.
TEST_F(EvalTest, IndirectReadsOfUndefinedVariablesGiveNothing) {
  // entry picks the evaluator entry and the empty value expected from it; "real as integer" reads
  // id 51 through the integer entry.
  struct Case {
    const char* name;
    Expr e;
    char entry;  // i integer, r real, t text
  } cases[] = {
      {"type", Expr().elem(70, {1500}), 'i'},
      {"type with indices", Expr().elem(70, {1500, 4, 4}), 'i'},
      {"type above the table", Expr().elem(70, {70000}), 'i'},
      {"type below 1000", Expr().elem(70, {3}), 'i'},
      {"integer", Expr().elem(50, {1500, 0}), 'i'},
      {"real", Expr().elem(51, {1500}), 'r'},
      {"real as integer", Expr().elem(51, {1500, 9}), 'i'},
      {"text", Expr().elem(52, {1500, 2, 2}), 't'},
      {"text below 1000", Expr().elem(52, {2}), 't'},
  };
  for (auto& c : cases) {
    reset_error_state();
    if (c.entry == 'i') {
      EXPECT_EQ(ei(c.e), 0) << c.name;
    } else if (c.entry == 'r') {
      EXPECT_EQ(er(c.e), 0.0) << c.name;
    } else {
      EXPECT_EQ(et(c.e), "") << c.name;
    }
    EXPECT_EQ(first_error_code(), 0) << c.name;
  }
}

// In these hooks an integer system variable reads as id * 1000 + k, and a text one as "sys"
// followed by its id.
int64_t fake_int(int id, int64_t k) {
  return id * 1000 + k;
}
size_t fake_text(int id, int64_t, char* out, size_t cap) {
  return static_cast<size_t>(std::snprintf(out, cap, "sys%d", id));
}

// Ids 0 and 12 are defined as 16-element arrays. Id 109 is never defined here, yet it still reads
// 109000 through the hook. Element 5 of id 0 reads 5, text_at goes through the same text hook, and
// index 16 of id 0 reports 107010.
TEST_F(EvalTest, SystemVariablesReadThroughTheHooks) {
  auto& hooks = system_variable_hooks();
  hooks.read_int = fake_int;
  hooks.read_text = fake_text;
  int64_t sixteen = 16;
  ASSERT_TRUE(define_variable(0, kVarInt, &sixteen, 1, {}));
  ASSERT_TRUE(define_variable(12, kVarText, &sixteen, 1, {}));
  EXPECT_EQ(ei(Expr().var(109)), 109000);
  EXPECT_EQ(ei(Expr().elem(0, {5})), 5);
  EXPECT_EQ(et(Expr().elem(12, {1})), "sys12");
  EXPECT_EQ(text_at(12, 3), "sys12");
  reset_error_state();
  ei(Expr().elem(0, {16}));
  EXPECT_EQ(first_error_code(), 107010);
  // Puts back empty hooks so later tests do not read through the fakes.
  hooks = SystemVariableHooks{};
}

// While declaring, an index list on the undefined 1500 is not read. Instead its index values are
// recorded as dimension sizes: variable 1004's 5, then 4. A plain variable records zero
// dimensions, and neither case reports an error.
TEST_F(EvalTest, DeclaringStateRecordsSizesWithoutReading) {
  define_int(1004, {}, 5);
  set_declaring(true);
  Expr decl = Expr().open(1500).var(1004).op(',').i8(4).close();
  ei(decl);
  EXPECT_TRUE(eval_ok());
  EXPECT_EQ(eval_target().var, 1500);
  ASSERT_EQ(declared_dims().count, 2);
  EXPECT_EQ(declared_dims().sizes[0], 5);
  EXPECT_EQ(declared_dims().sizes[1], 4);
  ei(Expr().var(1600));
  EXPECT_TRUE(eval_ok());
  EXPECT_EQ(eval_target().var, 1600);
  EXPECT_EQ(declared_dims().count, 0);
  set_declaring(false);
  EXPECT_EQ(first_error_code(), 0);
}

// At load time a text literal still evaluates, giving "START" and 5 bytes. Reading a variable in
// any of the three forms returns empty text and sets load_failed, with no error report.
TEST_F(EvalTest, LoadTimeStateFailsVariableOperatorsSilently) {
  define_int(1000, {}, 1);
  set_load_time(true);
  clear_load_failed();
  char buf[kTextBufferSize];
  Expr label = Expr().text("START");
  EXPECT_EQ(eval_text_i(label.data(), label.size(), buf), 5u);
  EXPECT_FALSE(load_failed());
  for (Expr e : {Expr().var(1000), Expr().elem(1000, {}), Expr().whole(1000)}) {
    clear_load_failed();
    EXPECT_EQ(eval_text_i(e.data(), e.size(), buf), 0u);
    EXPECT_TRUE(load_failed());
  }
  set_load_time(false);
  EXPECT_EQ(first_error_code(), 0);
}

}  // namespace
}  // namespace zv
