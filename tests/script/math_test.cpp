/*
 * Checks the script math helpers against fixed values. It covers the Mt19937 generator at the
 * standard 10000th output for seed 5489, random_in_range at equal, reversed and full-width bounds,
 * crc32's standard check value, integer_formula over a table of well-formed and malformed
 * expressions, and project_point_values for two fixed inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "common/hash.h"
#include "script/math.h"

namespace zv {
namespace {

TEST(MathRandom, Mt19937CheckValue) {
  Mt19937 g;
  g.seed(5489);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = g.next();
  EXPECT_EQ(v, 4123659995u);
  Mt19937 unseeded;  // like the published code, an unseeded generator starts from 5489
  g.seed(5489);
  EXPECT_EQ(unseeded.next(), g.next());
}

TEST(MathRandom, Ranges) {
  Mt19937 g;
  g.seed(1);
  // Equal bounds always give that bound.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(random_in_range(g, 5, 5), 5);
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    // Bounds given high-first still draw from 1 to 10, and 2000 draws reach all ten values.
    int64_t v = random_in_range(g, 10, 1);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  Mt19937 copy = g;
  uint32_t r = copy.next();
  // For the full int64 span the result is lo plus the next raw 32-bit draw. The copy of the
  // generator predicts that draw.
  EXPECT_EQ(random_in_range(g, lo, hi), lo + static_cast<int64_t>(r));  // no modulo by 0
  for (int i = 0; i < 100; ++i) {
    // Bounds at the top of int64 must not wrap below the minimum.
    int64_t v = random_in_range(g, hi - 2, hi);
    ASSERT_GE(v, hi - 2);
  }
}

TEST(MathChecksum, Crc32CheckValue) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

struct FormulaCase {
  const char* text;
  int64_t value;
};

class Formula : public ::testing::TestWithParam<FormulaCase> {};
TEST_P(Formula, Evaluates) {
  EXPECT_EQ(integer_formula(GetParam().text), GetParam().value) << GetParam().text;
}
// Division or remainder by zero keeps the left operand. An unclosed parenthesis still evaluates,
// an unknown character or newline ends the expression, an empty text gives 0, and overflow wraps.
INSTANTIATE_TEST_SUITE_P(
    Table, Formula,
    ::testing::Values(FormulaCase{"2+3*(4-1)", 11}, FormulaCase{"7/0", 7}, FormulaCase{"-5+2", -3},
                      FormulaCase{" 1 +\t2 ", 3}, FormulaCase{"7 % 0", 7},
                      FormulaCase{"17 % 5 * 2", 4}, FormulaCase{"(1+2", 3}, FormulaCase{"3+x+4", 3},
                      FormulaCase{"3+\n4", 3}, FormulaCase{"", 0}, FormulaCase{"+8", 8},
                      FormulaCase{"2*-3", -3},
                      FormulaCase{"9223372036854775807+1", std::numeric_limits<int64_t>::min()},
                      FormulaCase{"(0-9223372036854775807-1)/(0-1)",
                                  std::numeric_limits<int64_t>::min()},
                      FormulaCase{"((((((((((5))))))))))", 5}));

TEST(ProjectPoint, FixedPosition) {
  std::array<double, 8> a{};
  std::array<double, 31> b{};
  a[7] = 1;
  b[13] = 200;
  b[18] = 50;
  b[16] = 100;
  ProjectResult r = project_point_values(a, b);
  EXPECT_DOUBLE_EQ(r.x, 150);
  EXPECT_DOUBLE_EQ(r.u, 100);
}

TEST(ProjectPoint, UnitZoom) {
  std::array<double, 8> a{};
  std::array<double, 31> b{};
  a[5] = 800;
  b[20] = 100;
  b[16] = 100;
  ProjectResult r = project_point_values(a, b);
  EXPECT_DOUBLE_EQ(r.x, 400);
  EXPECT_DOUBLE_EQ(r.u, 100);
  // A depth difference of 100 doubles the scale.
  b[27] = 100;
  r = project_point_values(a, b);
  EXPECT_DOUBLE_EQ(r.u, 200);
}

}  // namespace
}  // namespace zv
