// The per-row pieces the converters of every processor level share: the fixed-point constants,
// one pixel in plain arithmetic, and the row routine's form. The routines are static: the AVX2
// file compiles its own copies, which must never stand in for the others.
#pragma once

#include <cstdint>

namespace zv {

// Coefficients scaled by 2^14; each product of a value scaled by 2^7 keeps its high 16 bits, so
// the terms carry 5 fraction bits. Blue's 2.017 is 1 + 1.017 to stay inside 16 bits. The sum is
// truncated, not rounded: within 1 of the exact matrix, and within 2 of common decoders, which
// truncate each term.
constexpr int16_t kCY = 19077;   // 1.164383
constexpr int16_t kCRV = 26149;  // 1.596027
constexpr int16_t kCGU = 6419;   // 0.391762
constexpr int16_t kCGV = 13320;  // 0.812968
constexpr int16_t kCBU = 16666;  // 1.017232 (plus 1)

static inline int32_t mulhi(int32_t a, int32_t b) {
  return (a * b) >> 16;
}

static inline uint8_t clamp_u8(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

static inline void pixel(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out) {
  const int32_t yy = mulhi((y - 16) * 128, kCY);
  const int32_t u = (cb - 128) * 128, v = (cr - 128) * 128;
  out[0] = clamp_u8((yy + mulhi(u, kCBU) + (u >> 2)) >> 5);
  out[1] = clamp_u8((yy - mulhi(u, kCGU) - mulhi(v, kCGV)) >> 5);
  out[2] = clamp_u8((yy + mulhi(v, kCRV)) >> 5);
  out[3] = 255;
}

static inline void row_scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                              int32_t width, bool halved, int phase) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t c = halved ? (x + phase) >> 1 : x;
    pixel(y[x], cb[c], cr[c], out + 4 * x);
  }
}

using RowFn = void (*)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                       int32_t width, bool halved, int phase);

// The AVX2 rows (compiled for AVX2 in their own file; called only when the processor has it).
RowFn convert_rows_avx2();

}  // namespace zv
