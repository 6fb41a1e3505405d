/*
 * Implements the MT19937 generator, the inclusive range draw, the integer formula reader and the
 * projection arithmetic behind MATH and PROJECT_POINT. The generator used by MATH is one
 * function-local static; index 625 marks it as never seeded, so its first next() seeds it with
 * 5489, while seed() leaves index at 624 to force a full regeneration on the next draw.
 * FormulaReader is a recursive-descent reader whose formula, term and factor share one position in
 * the text, with nesting limited to 256 levels. project_point_values reads only its two arrays.
 */
#include <cmath>

#include "common/wrap.h"
#include "script/math.h"

namespace zv {

void Mt19937::seed(uint32_t s) {
  state[0] = s;
  for (int i = 1; i < 624; ++i) {
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  // Index 624 makes the next call to next() regenerate all 624 words before its first output.
  index = 624;
}

uint32_t Mt19937::next() {
  constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu, kMatrix = 0x9908b0dfu;
  if (index >= 624) {
    // 625 is only the initial value, so this default seed applies only when seed() was never
    // called.
    if (index == 625) seed(5489u);
    for (int k = 0; k < 624; ++k) {
      // Words are regenerated in place, so for k from 227 on, the word at (k + 397) % 624 has
      // already been regenerated in this pass.
      uint32_t y = (state[k] & kUpper) | (state[(k + 1) % 624] & kLower);
      state[k] = state[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index = 0;
  }
  uint32_t y = state[index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

Mt19937& math_random_generator() {
  static Mt19937 g;
  return g;
}

void seed_math_random(uint32_t seed) {
  math_random_generator().seed(seed);
}

int64_t random_in_range(Mt19937& g, int64_t x, int64_t y) {
  if (x > y) std::swap(x, y);
  uint64_t r = g.next();
  // Example: x -2 and y 3 give span 6, so offset r % 6 lies in 0 to 5 and the result in -2 to 3;
  // from INT64_MIN to INT64_MAX the span wraps to 0.
  uint64_t span = static_cast<uint64_t>(y) - static_cast<uint64_t>(x) + 1;
  uint64_t offset = span == 0 ? r : r % span;  // span 0: the whole 64-bit range
  return static_cast<int64_t>(static_cast<uint64_t>(x) + offset);
}

namespace {

struct FormulaReader {
  std::string_view s;
  size_t pos = 0;

  // Blanks are skipped here, and the end of the text reads as a line feed, so both end the formula
  // the same way.
  char peek() {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return pos < s.size() ? s[pos] : '\n';
  }
  int64_t factor(int depth) {
    char c = peek();
    if (c >= '0' && c <= '9') {
      int64_t v = 0;
      // Digits accumulate with wrapping: "12" gives 1, then 1 * 10 + 2.
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = wrap_add(wrap_mul(v, 10), s[pos] - '0');
        ++pos;
      }
      return v;
    }
    // At depth 256 the '(' is not consumed and the factor is 0; no operator follows, so the
    // formula ends there.
    if (c == '(' && depth < 256) {
      ++pos;
      int64_t v = formula(depth + 1);
      if (peek() == ')') ++pos;  // a missing ')' is tolerated
      return v;
    }
    // Any other character gives 0 without being consumed, so "x+1" reads as 0.
    return 0;
  }
  int64_t term(int depth) {
    int64_t v = factor(depth);
    for (;;) {
      char c = peek();
      if (c != '*' && c != '/' && c != '%') return v;
      ++pos;
      int64_t r = factor(depth);
      if (c == '*') v = wrap_mul(v, r);
      // Division or remainder by zero returns the left value: "7/0" gives 7 and "7%0" gives 7.
      if (c == '/') v = wrap_div(v, r, v);
      if (c == '%') v = wrap_rem(v, r, v);
    }
  }
  int64_t formula(int depth) {
    bool negate = false;
    char c = peek();
    // One leading sign negates the first whole term: "-2*3+1" gives -(2*3) + 1 = -5.
    if (c == '+' || c == '-') {
      negate = c == '-';
      ++pos;
    }
    int64_t v = term(depth);
    if (negate) v = wrap_neg(v);
    for (;;) {
      c = peek();
      if (c != '+' && c != '-') return v;
      ++pos;
      int64_t r = term(depth);
      v = c == '+' ? wrap_add(v, r) : wrap_sub(v, r);
    }
  }
};

}  // namespace

int64_t integer_formula(std::string_view text) {
  FormulaReader r{text};
  return r.formula(0);
}

ProjectResult project_point_values(const std::array<double, 8>& a,
                                   const std::array<double, 31>& b) {
  // p and q are b[20] and b[21] as fractions of 100; s is added to every zoom exponent.
  double p = b[20] / 100, q = b[21] / 100, s = b[5] + b[30];
  // zoom(e) is 2 to the power (b[27] - e + s) / 100: an exponent sum of 100 gives 2, of 0 gives 1.
  auto zoom = [&](double e) { return std::pow(2.0, (b[27] - e + s) / 100); };
  ProjectResult r{};
  // A nonzero a[7] gives fixed values with no zoom at all.
  if (a[7] != 0) {
    r.x = b[13] - b[18] * b[16] / 100;
    r.y = b[14] - b[19] * b[17] / 100;
    r.u = b[16];
    r.v = b[17];
    return r;
  }
  double t = zoom(b[8]), big_t = zoom(b[15]);
  r.x = a[5] * 0.5 + b[11] * p + ((b[6] - b[9]) - (b[3] + b[28]) * p) * t;
  r.y = a[6] * 0.5 + b[12] * q + ((b[7] - b[10]) - (b[4] + b[29]) * q) * t;
  // When a[1] equals a[2], the b[9..10] and b[13..19] offset terms are skipped and big_t stays
  // zoom(b[15]).
  if (a[1] != a[2]) {
    r.x += b[9] * t;
    r.y += b[10] * t;
    if (a[4] == 0) {
      r.x += (b[13] * p - b[18]) * big_t;
      r.y += (b[14] * q - b[19]) * big_t;
    } else {
      // A nonzero a[4] switches big_t to zoom(b[24]), which then also scales the closing terms and
      // u and v.
      big_t = zoom(b[24]);
      r.x += ((b[13] + b[22]) * p - b[18] - b[25]) * big_t;
      r.y += ((b[14] + b[23]) * q - b[19] - b[26]) * big_t;
    }
  }
  r.x += b[18] * (100 - b[16]) * big_t / 100;
  r.y += b[19] * (100 - b[17]) * big_t / 100;
  r.u = b[16] * big_t;
  r.v = b[17] * big_t;
  return r;
}

}  // namespace zv
