/*
 * Converts Y'CbCr pictures to BGRA row by row. A row routine is chosen by processor level. convert
 * clamps the size, finds each picture row's chroma row and hands the row to the scalar, SSE2 or
 * AVX2 routine. The SSE2 routine does 16 pixels a step with the same fixed-point arithmetic as
 * pixel() and leaves any shorter tail to row_scalar.
 */
#include "movie/theora_convert.h"

#include <emmintrin.h>

#include "graphics/pixels/kernels.h"
#include "movie/theora_convert_rows.h"

namespace zv {
namespace {

struct Rgb16 {
  __m128i r, g, b;
};

// Each lane holds one byte value widened to 16 bits. Offsets are removed and the value shifted
// left by 7. _mm_mulhi_epi16 then keeps the high half of the product with a 2^14-scaled constant,
// leaving 5 fraction bits, and the shift by 5 drops them. Example: Y = 235, Cb = Cr = 128 gives
// 28032 * 19077 >> 16 = 8159, then 254 in every channel. u >> 2 is blue's extra whole 1, because u
// * 2^14 >> 16 equals u >> 2.
inline Rgb16 rgb8(__m128i y16, __m128i cb16, __m128i cr16) {
  const __m128i yy = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y16, _mm_set1_epi16(16)), 7),
                                     _mm_set1_epi16(kCY));
  const __m128i u = _mm_slli_epi16(_mm_sub_epi16(cb16, _mm_set1_epi16(128)), 7);
  const __m128i v = _mm_slli_epi16(_mm_sub_epi16(cr16, _mm_set1_epi16(128)), 7);
  Rgb16 o;
  o.b = _mm_srai_epi16(_mm_add_epi16(yy, _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(kCBU)),
                                                       _mm_srai_epi16(u, 2))),
                       5);
  o.g = _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(yy, _mm_mulhi_epi16(u, _mm_set1_epi16(kCGU))),
                                     _mm_mulhi_epi16(v, _mm_set1_epi16(kCGV))),
                       5);
  o.r = _mm_srai_epi16(_mm_add_epi16(yy, _mm_mulhi_epi16(v, _mm_set1_epi16(kCRV))), 5);
  return o;
}

// 16 pixels from 16 luma values and their 16 (already widened) chroma pairs.
inline void store16(__m128i y8, __m128i cb_lo, __m128i cb_hi, __m128i cr_lo, __m128i cr_hi,
                    uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const Rgb16 lo = rgb8(_mm_unpacklo_epi8(y8, zero), cb_lo, cr_lo);
  const Rgb16 hi = rgb8(_mm_unpackhi_epi8(y8, zero), cb_hi, cr_hi);
  // The unsigned-saturating pack is the clamp to 0..255 for results outside that range.
  const __m128i b = _mm_packus_epi16(lo.b, hi.b);
  const __m128i g = _mm_packus_epi16(lo.g, hi.g);
  const __m128i r = _mm_packus_epi16(lo.r, hi.r);
  const __m128i a = _mm_set1_epi8(static_cast<char>(0xFF));
  // Bytes B,G and R,A are interleaved, then their 16-bit pairs, which gives B,G,R,A per pixel in
  // order. The four stores write 64 bytes.
  const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
  const __m128i ra_lo = _mm_unpacklo_epi8(r, a), ra_hi = _mm_unpackhi_epi8(r, a);
  __m128i* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(bg_lo, ra_lo));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg_lo, ra_lo));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg_hi, ra_hi));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg_hi, ra_hi));
}

void row_sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int32_t width,
              bool halved, int phase) {
  if (halved && phase && width > 0) {
    // The first pixel shares its chroma with the column before the picture.
    pixel(y[0], cb[0], cr[0], out);
    // With the first pixel done and the chroma pointers one sample on, sample k serves pixels 2k
    // and 2k+1 of the rest, as with phase 0.
    ++y, ++cb, ++cr, out += 4, --width;
  }
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i cb_lo, cb_hi, cr_lo, cr_hi;
    if (halved) {
      // 8 chroma bytes serve 16 pixels. Pairing each 16-bit lane with itself doubles every sample.
      const __m128i u =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)), zero);
      const __m128i v =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)), zero);
      cb_lo = _mm_unpacklo_epi16(u, u), cb_hi = _mm_unpackhi_epi16(u, u);
      cr_lo = _mm_unpacklo_epi16(v, v), cr_hi = _mm_unpackhi_epi16(v, v);
    } else {
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
      cb_lo = _mm_unpacklo_epi8(u, zero), cb_hi = _mm_unpackhi_epi8(u, zero);
      cr_lo = _mm_unpacklo_epi8(v, zero), cr_hi = _mm_unpackhi_epi8(v, zero);
    }
    store16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)), cb_lo, cb_hi, cr_lo, cr_hi,
            out + 4 * x);
  }
  if (x < width) {
    // x is a multiple of 16, so x / 2 is exactly the chroma sample of the first tail pixel.
    const int32_t c = halved ? x / 2 : x;
    row_scalar(y + x, cb + c, cr + c, out + 4 * x, width - x, halved, 0);
  }
}

void convert(RowFn row, const YCbCrView& v, uint8_t* dst, ptrdiff_t dst_stride, int32_t width,
             int32_t height) {
  // The size is clamped to the picture, so a larger request converts only the picture's own area.
  if (width > v.width) width = v.width;
  if (height > v.height) height = v.height;
  if (width <= 0 || height <= 0) return;
  const bool halved = v.layout != ChromaLayout::k444;
  const bool rows_halved = v.layout == ChromaLayout::k420;
  for (int32_t r = 0; r < height; ++r) {
    // In 4:2:0 two picture rows share a chroma row, shifted by the phase. With phase 1, rows 0, 1
    // and 2 use chroma rows 0, 1 and 1.
    const int32_t cr_row = rows_halved ? (r + v.chroma_row_phase) >> 1 : r;
    row(v.plane[0] + r * v.stride[0], v.plane[1] + cr_row * v.stride[1],
        v.plane[2] + cr_row * v.stride[2], dst + r * dst_stride, width, halved, v.chroma_phase);
  }
}

}  // namespace

ConvertLevel best_convert_level() {
  // The check runs once and is kept. It never answers kScalar, which is used only when asked for.
  static const ConvertLevel level =
      kernel_level_available(KernelLevel::avx2) ? ConvertLevel::kAvx2 : ConvertLevel::kSse2;
  return level;
}

void convert_ycbcr_to_bgra(const YCbCrView& v, uint8_t* dst, ptrdiff_t dst_stride, int32_t width,
                           int32_t height, ConvertLevel level) {
  // A level above what the processor runs falls back to the best one it does.
  if (level > best_convert_level()) level = best_convert_level();
  const RowFn row = level == ConvertLevel::kAvx2   ? convert_rows_avx2()
                    : level == ConvertLevel::kSse2 ? row_sse2
                                                   : row_scalar;
  convert(row, v, dst, dst_stride, width, height);
}

}  // namespace zv
