// The AVX2 form of the PNG row work (this file alone is compiled for AVX2). Sub, Average and
// Paeth depend on the pixel to the left, so they run one pixel at a time in a vector register,
// which suits the three- and four-byte pixels of 8-bit RGB and RGBA; other pixel sizes use the
// portable loop.
#include <immintrin.h>

#include <cstring>

#include "graphics/decode/png_rows.h"

namespace zv {
namespace {

// One pixel of BPP bytes in the low lanes. A 3-byte pixel is read as four bytes and masked: the
// caller's rows have a byte after them (the next row's filter byte, or spare bytes), and a
// partial copy through memory would stall the loop on every pixel.
template <size_t BPP>
inline __m128i load_pixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if (BPP == 3) v &= 0xFFFFFFu;
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <size_t BPP>
inline void store_pixel(uint8_t* p, __m128i x) {
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(x));
  if (BPP == 4) {
    std::memcpy(p, &v, 4);
  } else {
    const uint16_t low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
}

void up(uint8_t* row, const uint8_t* prev, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_add_epi8(a, b));
  }
  for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

template <size_t BPP>
void sub(uint8_t* row, size_t n) {
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    a = _mm_add_epi8(load_pixel<BPP>(row + i), a);
    store_pixel<BPP>(row + i, a);
  }
}

// floor((a + b) / 2) per byte: the rounding-up average less the dropped low bit.
inline __m128i floor_average(__m128i a, __m128i b) {
  const __m128i one = _mm_set1_epi8(1);
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
}

template <size_t BPP>
void average(uint8_t* row, const uint8_t* prev, size_t n) {
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    a = _mm_add_epi8(load_pixel<BPP>(row + i), floor_average(a, load_pixel<BPP>(prev + i)));
    store_pixel<BPP>(row + i, a);
  }
}

// The first row of a pass: the row above counts as zeros.
template <size_t BPP>
void average_first(uint8_t* row, size_t n) {
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    a = _mm_add_epi8(load_pixel<BPP>(row + i),
                     _mm_srli_epi16(_mm_and_si128(a, _mm_set1_epi8(-2)), 1));
    store_pixel<BPP>(row + i, a);
  }
}

// The predictor nearest to a + b - c, preferring a, then b, then c, on 16-bit lanes.
inline __m128i paeth_predict(__m128i a, __m128i b, __m128i c) {
  const __m128i pa_s = _mm_sub_epi16(b, c), pb_s = _mm_sub_epi16(a, c);
  const __m128i pa = _mm_abs_epi16(pa_s), pb = _mm_abs_epi16(pb_s);
  const __m128i pc = _mm_abs_epi16(_mm_add_epi16(pa_s, pb_s));
  const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  const __m128i b_or_c = _mm_blendv_epi8(c, b, _mm_cmpeq_epi16(least, pb));
  return _mm_blendv_epi8(b_or_c, a, _mm_cmpeq_epi16(least, pa));
}

template <size_t BPP>
void paeth(uint8_t* row, const uint8_t* prev, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (size_t i = 0; i < n; i += BPP) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel<BPP>(prev + i), zero);
    const __m128i pred = _mm_packus_epi16(paeth_predict(a, b, c), zero);
    const __m128i x = _mm_add_epi8(load_pixel<BPP>(row + i), pred);
    store_pixel<BPP>(row + i, x);
    a = _mm_unpacklo_epi8(x, zero);
    c = b;
  }
}

template <size_t BPP>
void unfilter_pixels(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
  switch (filter) {
    case kPngSub:
      return sub<BPP>(row, n);
    case kPngAvg:
      return prev ? average<BPP>(row, prev, n) : average_first<BPP>(row, n);
    case kPngPaeth:
      // Without a row above the predictor is always the left pixel.
      return prev ? paeth<BPP>(row, prev, n) : sub<BPP>(row, n);
    default:
      return;
  }
}

void unfilter_avx2(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  if (filter == kPngUp) {
    if (prev) up(row, prev, n);
  } else if (bpp == 3) {
    unfilter_pixels<3>(filter, row, prev, n);
  } else if (bpp == 4) {
    unfilter_pixels<4>(filter, row, prev, n);
  } else {
    png_row_ops_portable().unfilter(filter, row, prev, n, bpp);
  }
}

void rgb_to_bgra_avx2(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1,
                                         0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // Each step reads 28 bytes for 24: stop while a whole further pixel pair is left.
  for (; i + 10 <= n; i += 8) {
    const uint8_t* s = src + i * 3;
    const __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(in, order), alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), out);
  }
  png_row_ops_portable().rgb_to_bgra(src + i * 3, dst + i * 4, n - i);
}

void rgba_to_bgra_avx2(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1,
                                         0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), _mm256_shuffle_epi8(in, order));
  }
  png_row_ops_portable().rgba_to_bgra(src + i * 4, dst + i * 4, n - i);
}

}  // namespace

PngRowOps build_png_row_ops_avx2() {
  return {unfilter_avx2, rgb_to_bgra_avx2, rgba_to_bgra_avx2};
}

}  // namespace zv
