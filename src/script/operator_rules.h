// The value rules of the expression operators, shared by the evaluator and the compiler's
// constant folding so that a folded constant is what the engine computes at run time. Integers
// wrap; division and remainder by 0 give 0; a real divided by 0 gives 0; in the real domain the
// remainder and bit operators keep their left operand; relations compare three ways, so a NaN is
// neither less nor greater (>= and <= hold).
#pragma once

#include <cstdint>

#include "common/wrap.h"

namespace zv::ops {

[[gnu::always_inline]] inline int64_t i_add(int64_t a, int64_t b) {
  return wrap_add(a, b);
}
[[gnu::always_inline]] inline int64_t i_sub(int64_t a, int64_t b) {
  return wrap_sub(a, b);
}
[[gnu::always_inline]] inline int64_t i_mul(int64_t a, int64_t b) {
  return wrap_mul(a, b);
}
[[gnu::always_inline]] inline int64_t i_div(int64_t a, int64_t b) {
  return wrap_div(a, b, 0);
}
[[gnu::always_inline]] inline int64_t i_mod(int64_t a, int64_t b) {
  return wrap_rem(a, b, 0);
}
inline int64_t i_and(int64_t a, int64_t b) {
  return a & b;
}
inline int64_t i_or(int64_t a, int64_t b) {
  return a | b;
}
inline int64_t i_xor(int64_t a, int64_t b) {
  return a ^ b;
}
inline double r_add(double a, double b) {
  return a + b;
}
inline double r_sub(double a, double b) {
  return a - b;
}
inline double r_mul(double a, double b) {
  return a * b;
}
inline double r_div(double a, double b) {
  return b == 0.0 ? 0.0 : a / b;
}
inline double r_keep(double a, double) {
  return a;
}

// -1, 0 or 1.
template <typename T>
inline int compare(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}
inline bool t_gt(int c) {
  return c > 0;
}
inline bool t_lt(int c) {
  return c < 0;
}
inline bool t_ge(int c) {
  return c >= 0;
}
inline bool t_le(int c) {
  return c <= 0;
}

}  // namespace zv::ops
