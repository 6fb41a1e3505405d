// The AVX2 rows of the Y'CbCr converter: 32 pixels a step, the same integers as the plain rows.
#include <immintrin.h>

#include "movie/theora_convert_rows.h"

namespace zv {
namespace {

struct Rgb16 {
  __m256i r, g, b;
};

inline Rgb16 rgb16(__m256i y16, __m256i cb16, __m256i cr16) {
  const __m256i yy = _mm256_mulhi_epi16(
      _mm256_slli_epi16(_mm256_sub_epi16(y16, _mm256_set1_epi16(16)), 7), _mm256_set1_epi16(kCY));
  const __m256i u = _mm256_slli_epi16(_mm256_sub_epi16(cb16, _mm256_set1_epi16(128)), 7);
  const __m256i v = _mm256_slli_epi16(_mm256_sub_epi16(cr16, _mm256_set1_epi16(128)), 7);
  Rgb16 o;
  o.b = _mm256_srai_epi16(
      _mm256_add_epi16(yy, _mm256_add_epi16(_mm256_mulhi_epi16(u, _mm256_set1_epi16(kCBU)),
                                            _mm256_srai_epi16(u, 2))),
      5);
  o.g = _mm256_srai_epi16(
      _mm256_sub_epi16(_mm256_sub_epi16(yy, _mm256_mulhi_epi16(u, _mm256_set1_epi16(kCGU))),
                       _mm256_mulhi_epi16(v, _mm256_set1_epi16(kCGV))),
      5);
  o.r = _mm256_srai_epi16(_mm256_add_epi16(yy, _mm256_mulhi_epi16(v, _mm256_set1_epi16(kCRV))), 5);
  return o;
}

inline __m256i clamp255(__m256i x) {
  return _mm256_min_epi16(_mm256_max_epi16(x, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// 16 pixels (in order in the 16-bit lanes) written as 64 bytes of BGRA.
inline void store16(__m256i y16, __m256i cb16, __m256i cr16, uint8_t* out) {
  const Rgb16 c = rgb16(y16, cb16, cr16);
  const __m256i bg = _mm256_or_si256(clamp255(c.b), _mm256_slli_epi16(clamp255(c.g), 8));
  const __m256i ra = _mm256_or_si256(clamp255(c.r), _mm256_set1_epi16(static_cast<short>(0xFF00)));
  const __m256i lo = _mm256_unpacklo_epi16(bg, ra);  // pixels 0-3 and 8-11
  const __m256i hi = _mm256_unpackhi_epi16(bg, ra);  // pixels 4-7 and 12-15
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
}

inline __m256i widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

void row_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int32_t width,
              bool halved, int phase) {
  if (halved && phase && width > 0) {
    // The first pixel shares its chroma with the column before the picture.
    pixel(y[0], cb[0], cr[0], out);
    ++y, ++cb, ++cr, out += 4, --width;
  }
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i u0, u1, v0, v1;
    if (halved) {
      // Each chroma sample serves two pixels: doubled in place, then the halves put in order.
      const __m256i u = widen(cb + x / 2), v = widen(cr + x / 2);
      const __m256i ul = _mm256_unpacklo_epi16(u, u), uh = _mm256_unpackhi_epi16(u, u);
      const __m256i vl = _mm256_unpacklo_epi16(v, v), vh = _mm256_unpackhi_epi16(v, v);
      u0 = _mm256_permute2x128_si256(ul, uh, 0x20), u1 = _mm256_permute2x128_si256(ul, uh, 0x31);
      v0 = _mm256_permute2x128_si256(vl, vh, 0x20), v1 = _mm256_permute2x128_si256(vl, vh, 0x31);
    } else {
      u0 = widen(cb + x), u1 = widen(cb + x + 16);
      v0 = widen(cr + x), v1 = widen(cr + x + 16);
    }
    store16(widen(y + x), u0, v0, out + 4 * x);
    store16(widen(y + x + 16), u1, v1, out + 4 * x + 64);
  }
  if (x < width) {
    const int32_t c = halved ? x / 2 : x;
    row_scalar(y + x, cb + c, cr + c, out + 4 * x, width - x, halved, 0);
  }
}

}  // namespace

RowFn convert_rows_avx2() {
  return row_avx2;
}

}  // namespace zv
