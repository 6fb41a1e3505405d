// Compiled with -mavx2 (see the bench CMake files); only run where the processor has AVX2.
#include "support/avx2_reference.h"

#include <immintrin.h>

#include <algorithm>

namespace zv::bench {
namespace {

inline __m256i load(const uint8_t* p) {
  // Unaligned loads and stores, so d, s and m need no 32-byte alignment.
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// (d * (256 - k) + s * k) >> 8 on 16-bit lanes; the sum never passes 65280.
inline __m256i mix16(__m256i d, __m256i s, __m256i k) {
  // Example: d = 200, s = 100, k = 64 gives (200 × 192 + 100 × 64) >> 8 = 44800 >> 8 = 175. The
  // logical shift reads the 16-bit sum as unsigned.
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), k);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, inv), _mm256_mullo_epi16(s, k)),
                           8);
}
// Each pixel's alpha word copied into its four words.
inline __m256i spread_alpha(__m256i p16) {
  // 0xFF selects word 3 of each group of four, that is, byte 3 of each pixel, which is the alpha
  // byte that alpha_mask covers.
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, 0xFF), 0xFF);
}
inline __m256i alpha_mask() {
  // blendv takes the second operand wherever a mask byte's top bit is set, so byte 3 of every
  // pixel keeps the destination's value.
  return _mm256_set1_epi32(static_cast<int>(0xFF000000u));
}

}  // namespace

void avx2_blend_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
  a = std::clamp(a, 0, 256);
  const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(a));
  const __m256i z = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i dv = load(d + i), sv = load(s + i);
    // Unpacking against zero widens the bytes within each 128-bit lane, and packus packs them back
    // in the same lane order, so every byte returns to its place.
    const __m256i lo = mix16(_mm256_unpacklo_epi8(dv, z), _mm256_unpacklo_epi8(sv, z), k);
    const __m256i hi = mix16(_mm256_unpackhi_epi8(dv, z), _mm256_unpackhi_epi8(sv, z), k);
    store(d + i, _mm256_packus_epi16(lo, hi));
  }
  // The remaining n % 32 bytes. The arithmetic shift floors negative products the same way the
  // vector path does: d = 200, s = 100, a = 64 gives 200 + (-6400 >> 8) = 175.
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(d[i] + (((s[i] - d[i]) * a) >> 8));
}

void avx2_blend_src_alpha(uint8_t* d, const uint8_t* s, size_t n) {
  const __m256i z = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i dv = load(d + i), sv = load(s + i);
    const __m256i sl = _mm256_unpacklo_epi8(sv, z), sh = _mm256_unpackhi_epi8(sv, z);
    const __m256i lo =
        mix16(_mm256_unpacklo_epi8(dv, z), sl, _mm256_add_epi16(spread_alpha(sl), one));
    const __m256i hi =
        mix16(_mm256_unpackhi_epi8(dv, z), sh, _mm256_add_epi16(spread_alpha(sh), one));
    store(d + i, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), dv, alpha_mask()));
  }
  for (; i + 4 <= n; i += 4) {
    const int k = s[i + 3] + 1;
    for (int c = 0; c < 3; ++c)
      d[i + c] = static_cast<uint8_t>(d[i + c] + (((s[i + c] - d[i + c]) * k) >> 8));
  }
}

void avx2_blend_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
  a = std::clamp(a, 0, 256);
  const __m256i z = _mm256_setzero_si256(), av = _mm256_set1_epi16(static_cast<int16_t>(a));
  const __m256i full = _mm256_set1_epi16(256), one = _mm256_set1_epi16(1);
  auto half = [&](__m256i d16, __m256i s16) {
    // Example: alpha 255 and a = 128 give k = 127, then keep = d × 129 >> 8 and take = s × 128 >>
    // 8. Each term is floored on its own, exactly as in the scalar tail.
    const __m256i k = _mm256_srli_epi16(_mm256_mullo_epi16(spread_alpha(s16), av), 8);
    const __m256i keep = _mm256_srli_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(full, k)), 8);
    const __m256i take = _mm256_srli_epi16(_mm256_mullo_epi16(s16, _mm256_add_epi16(k, one)), 8);
    return _mm256_add_epi16(keep, take);
  };
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i dv = load(d + i), sv = load(s + i);
    const __m256i lo = half(_mm256_unpacklo_epi8(dv, z), _mm256_unpacklo_epi8(sv, z));
    const __m256i hi = half(_mm256_unpackhi_epi8(dv, z), _mm256_unpackhi_epi8(sv, z));
    store(d + i, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), dv, alpha_mask()));
  }
  for (; i + 4 <= n; i += 4) {
    const int k = (a * s[i + 3]) >> 8;
    for (int c = 0; c < 3; ++c)
      d[i + c] = static_cast<uint8_t>(((d[i + c] * (256 - k)) >> 8) + (((k + 1) * s[i + c]) >> 8));
  }
}

void avx2_blend_masked(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* weights,
                       size_t n) {
  const __m256i z = _mm256_setzero_si256(), bytes = _mm256_set1_epi32(0xFF);
  const __m256i one = _mm256_set1_epi32(1), cap = _mm256_set1_epi32(256);
  const __m256i full = _mm256_set1_epi16(256), round = _mm256_set1_epi16(255);
  auto half = [&](__m256i d16, __m256i s16, __m256i k) {
    // Adding 255 before the shift rounds up, giving ceil((d × (256 - k) + s × k) / 256), which
    // equals the scalar d - floor(k × (d - s) / 256). With d = 101, s = 0, k = 128 both give 51.
    // The largest possible sum is 65280 + 255 = 65535.
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(full, k)),
                                          _mm256_mullo_epi16(s16, k)),
                         round),
        8);
  };
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // The AND keeps the first byte of each 4-byte mask pixel as an index, and each gather fetches
    // 8 weights, one per pixel.
    const __m256i idx = _mm256_and_si256(load(m + i), bytes);
    __m256i k = _mm256_i32gather_epi32(weights, idx, 4);
    k = _mm256_andnot_si256(_mm256_cmpgt_epi32(one, _mm256_sub_epi32(k, one)), k);  // k <= 1: 0
    k = _mm256_min_epi32(k, cap);
    k = _mm256_max_epi32(k, _mm256_setzero_si256());
    // After narrowing to 16 bits, the two unpack steps copy each pixel's weight into four words.
    // Within each lane, klo then holds pixels 0 and 1 and khi holds pixels 2 and 3, which matches
    // the byte unpacks of d and s.
    const __m256i k16 = _mm256_unpacklo_epi16(_mm256_packus_epi32(k, k), _mm256_packus_epi32(k, k));
    const __m256i klo = _mm256_unpacklo_epi32(k16, k16), khi = _mm256_unpackhi_epi32(k16, k16);
    const __m256i dv = load(d + i), sv = load(s + i);
    const __m256i lo = half(_mm256_unpacklo_epi8(dv, z), _mm256_unpacklo_epi8(sv, z), klo);
    const __m256i hi = half(_mm256_unpackhi_epi8(dv, z), _mm256_unpackhi_epi8(sv, z), khi);
    store(d + i, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), dv, alpha_mask()));
  }
  for (; i + 4 <= n; i += 4) {
    // m[i] is the mask pixel's first byte, the same index as the vector path's AND.
    const int32_t w = weights[m[i]];
    const int k = w <= 1 ? 0 : std::min<int32_t>(w, 256);
    for (int c = 0; c < 3; ++c)
      d[i + c] = static_cast<uint8_t>(d[i + c] - ((k * (d[i + c] - s[i + c])) >> 8));
  }
}

}  // namespace zv::bench
