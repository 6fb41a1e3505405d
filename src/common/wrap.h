// Script integer arithmetic: signed 64-bit with wrap-around and defined results everywhere,
// so no script value can trigger undefined behaviour in the engine.
#pragma once

#include <cstdint>
#include <limits>

namespace zv {

inline int64_t wrap_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrap_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrap_mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t wrap_neg(int64_t a) {
  return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}
inline int64_t wrap_abs(int64_t a) {
  return a < 0 ? wrap_neg(a) : a;
}

// Division by zero gives `on_zero` (callers pass what their command defines, usually the old
// value or 0); INT64_MIN / -1 wraps to INT64_MIN.
inline int64_t wrap_div(int64_t a, int64_t b, int64_t on_zero = 0) {
  if (b == 0) return on_zero;
  if (b == -1) return wrap_neg(a);
  return a / b;
}
// Remainder by zero gives `on_zero`; INT64_MIN % -1 is 0.
inline int64_t wrap_rem(int64_t a, int64_t b, int64_t on_zero = 0) {
  if (b == 0) return on_zero;
  if (b == -1) return 0;
  return a % b;
}

// Real to integer truncates towards zero; NaN and values outside the int64 range give INT64_MIN.
inline int64_t real_to_int64(double v) {
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(v > -kLimit - 1024.0 && v < kLimit)) return std::numeric_limits<int64_t>::min();
  if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Narrowing used by handlers that store into 32-bit fields: keeps the low 32 bits.
inline int32_t wrap_to_i32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Clamp a 64-bit script value into [lo, hi].
inline int64_t clamp_i64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// An argument's operator code applied to the old value: 0 set, 1 add, 2 subtract, 3 multiply,
// 4 divide (a divisor of 0 keeps old); other codes keep old. Wrapping arithmetic.
inline int64_t apply_operator(int op, int64_t old, int64_t value) {
  switch (op) {
    case 0:
      return value;
    case 1:
      return wrap_add(old, value);
    case 2:
      return wrap_sub(old, value);
    case 3:
      return wrap_mul(old, value);
    case 4:
      return wrap_div(old, value, old);
    default:
      return old;
  }
}

// Results of codes 2, 3 and 4 raised to min.
inline int64_t apply_operator(int op, int64_t old, int64_t value, int64_t min) {
  int64_t r = apply_operator(op, old, value);
  if (op >= 2 && op <= 4 && r < min) r = min;
  return r;
}

// Code 1 lowered to max, code 2 raised to min, codes 3 and 4 brought into [min, max].
inline int64_t apply_operator(int op, int64_t old, int64_t value, int64_t min, int64_t max) {
  int64_t r = apply_operator(op, old, value);
  if (op == 1 && r > max) r = max;
  if (op == 2 && r < min) r = min;
  if (op == 3 || op == 4) r = clamp_i64(r, min, max);
  return r;
}

}  // namespace zv
