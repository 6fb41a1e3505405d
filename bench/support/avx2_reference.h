// Plain AVX2 forms of the normal-mode drawing formulas, written the obvious way (widen the bytes
// to 16 bits, multiply, shift, pack), as the yardstick the engine's kernels are measured against.
// They give the same bytes as the engine's kernels; n counts bytes (whole pixels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::bench {

// d + floor((s - d) * a / 256) on every byte, a in 0..256.
void avx2_blend_const(uint8_t* d, const uint8_t* s, int a, size_t n);
// Colour bytes towards s by (source alpha + 1) / 256; the destination's alpha byte is kept.
void avx2_blend_src_alpha(uint8_t* d, const uint8_t* s, size_t n);
// k = a * source alpha / 256; d * (256 - k) / 256 + s * (k + 1) / 256, each floored.
void avx2_blend_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n);
// k = the rule weight of the mask pixel's first byte (<= 1: untouched, capped at 256);
// colour bytes d - floor(k * (d - s) / 256).
void avx2_blend_masked(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* weights,
                       size_t n);

}  // namespace zv::bench
