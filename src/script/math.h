// MATH (60) and PROJECT_POINT (61): the functions, the process-wide Mersenne Twister, the
// integer formula and the projection formula. The pure parts are separate so they can be
// checked without a running script.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv {

// The published MT19937 (624 words, tempering masks 0x9d2c5680 and 0xefc60000).
struct Mt19937 {
  std::array<uint32_t, 624> state{};
  int index = 625;

  void seed(uint32_t s);
  uint32_t next();
};
// The one generator the MATH command draws from; seeded at start-up with the clock.
Mt19937& math_random_generator();
void seed_math_random(uint32_t seed);

// A random integer from x to y inclusive (swapped when x > y), using one generator output; the
// range is computed in unsigned 64 bits, so a full range gives x + r.
int64_t random_in_range(Mt19937& g, int64_t x, int64_t y);

// The integer formula: [+|-] term {(+|-) term}, term = factor {(*|/|%) factor}, factor = digits
// or ( formula ). Spaces and tabs are skipped; a line feed or any other character ends it;
// division and remainder by zero leave the left value; all arithmetic wraps.
int64_t integer_formula(std::string_view text);

// The projection: reads A[1], A[2], A[4..7] and B[3..30], gives B[31..34].
struct ProjectResult {
  double x, y, u, v;
};
ProjectResult project_point_values(const std::array<double, 8>& a, const std::array<double, 31>& b);

// Handlers.
int8_t cmd_math();
int8_t cmd_project_point();

}  // namespace zv
