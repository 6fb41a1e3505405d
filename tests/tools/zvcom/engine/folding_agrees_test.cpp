// Constant folding must give what the engine computes: each expression is folded into a
// declaration's initial value by the compiler and computed by the engine's evaluator at run time,
// on the edge rules of script arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

struct Case {
  std::string type;  // of both variables: int, real or text
  std::string expr;
  std::string expected;  // reals as %.17g
};

std::string printed(const char* format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::vector<Case> cases() {
  const std::string nan = "(1e308 * 10 - 1e308 * 10)";
  const std::string min = "-9223372036854775808";
  const std::string a4000 = "\"" + std::string(4000, 'A') + "\"";
  return {
      // Integer division and remainder: by 0, the most negative integer by -1, wrapping.
      {"int", "7 / 0", "0"},
      {"int", "7 % 0", "0"},
      {"int", "-7 / 2", "-3"},
      {"int", "-7 % 2", "-1"},
      {"int", min + " / -1", min},
      {"int", min + " % -1", "0"},
      {"int", min + " * -1", min},
      {"int", "9223372036854775807 + 1", min},
      // Reals: division by 0, overflow, and the conversion of the result to an integer.
      {"real", "7.5 / 0", "0"},
      {"int", "7.5 / 0", "0"},
      {"real", "1e308 * 10", "inf"},
      {"real", "0 - 1e308 * 10", "-inf"},
      {"int", "1e308 * 10", min},
      {"int", "0 - 1e308 * 10", min},
      {"int", nan, min},
      {"int", "9223372036854775807 + 0.0", min},
      {"int", "9223372036854774784.0", "9223372036854774784"},
      {"int", "-2.9", "-2"},
      {"int", "7 / 2 + 0.5", "4"},
      {"int", "(5 % 3) + 0.5", "5"},  // % keeps its left operand in the real domain
      // A real variable takes its value computed with real arithmetic.
      {"real", "7 / 2", "3.5"},
      {"real", min + " / -1", "9.2233720368547758e+18"},
      // A NaN compares as neither less nor greater.
      {"int", nan + " >= 1", "1"},
      {"int", nan + " <= 1", "1"},
      {"int", nan + " > 1", "0"},
      {"int", nan + " < 1", "0"},
      {"int", nan + " == " + nan, "0"},
      {"int", nan + " && 1", "1"},
      // Numbers as text.
      {"text", "str(7 / 0)", "0"},
      {"text", "str(" + min + " / -1)", min},
      {"text", "str(1e308 * 10)", "inf"},
      {"text", "str(1.0 / 3)", "0.333333"},
      {"text", "str(1e308)", printed("%f", 1e308)},
      {"int", "str(1.5) == \"1.500000\"", "1"},
      // The text length limit: a join longer than 4095 bytes keeps the left text.
      {"text", a4000 + " + \"" + std::string(95, 'B') + "\"",
       std::string(4000, 'A') + std::string(95, 'B')},
      {"text", a4000 + " + \"" + std::string(96, 'B') + "\"", std::string(4000, 'A')},
      {"text", a4000 + " + \"" + std::string(96, 'B') + "\" + \"CC\"",
       std::string(4000, 'A') + "CC"},
  };
}

std::string value(const std::string& type, int number) {
  if (type == "int") return std::to_string(test::int_var(number));
  if (type == "real") return printed("%.17g", test::real_var(number));
  return test::text_var(number);
}

using FoldingAgrees = test::SourceRunTest;

// Case k declares f<k> (folded) and r<k> (computed at run time): variables 1000 + 2k and 1001 + 2k.
TEST_F(FoldingAgrees, WithTheEvaluatorOnTheEdgeRules) {
  const std::vector<Case> all = cases();
  std::string decls, code;
  for (size_t k = 0; k < all.size(); ++k) {
    const std::string n = std::to_string(k);
    decls += all[k].type + " f" + n + " = " + all[k].expr + "\n" + all[k].type + " r" + n + "\n";
    code += "r" + n + " = " + all[k].expr + "\n";
  }
  run(decls + "label SYSTEM_START\n" + code + "END_PROGRAM\n");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  for (size_t k = 0; k < all.size(); ++k) {
    const Case& c = all[k];
    const std::string what = c.type + " = " + c.expr.substr(0, 60);
    const int folded = 1000 + 2 * static_cast<int>(k);
    EXPECT_EQ(value(c.type, folded), value(c.type, folded + 1)) << what;
    EXPECT_EQ(value(c.type, folded + 1), c.expected) << what;
  }
}

}  // namespace
}  // namespace zv
