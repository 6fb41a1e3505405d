#include "display/scalers.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/layers/layer_jobs.h"

namespace zv {

namespace {

// Position tables cover the largest present size; rebuilt by every call on the submitting
// thread, read by the workers while the job runs.
constexpr int kMaxSide = 8192;
uint32_t g_columns[kMaxSide];
uint32_t g_rows[kMaxSide];

// 8.8 fixed-point source position of destination index i: the first and the last destination
// pixel sample the first and the last source pixel exactly.
uint32_t position(int64_t i, int64_t src_len, int64_t dst_len) {
  const int64_t s = src_len * 100 - 100;
  const int64_t d = dst_len > 1 ? dst_len * 100 - 100 : 100;
  return static_cast<uint32_t>(i * 256 * s / d);
}

struct BilinearJob {
  ScaleTarget dst;
  const PixelBuffer* src;
  bool sharpen_rows;
};

inline uint32_t load_px(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One destination row: rows r0 and r1 of the source weighted by fy (0..255 after the table).
void bilinear_row_sse2(uint8_t* out, const uint8_t* r0, const uint8_t* r1, int fy, int width,
                       int src_width, const uint8_t* sharpen) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(fy));
  const __m128i wy0 = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
  for (int i = 0; i < width; ++i) {
    const uint32_t p = g_columns[i];
    const int x = static_cast<int>(p >> 8);
    const int x1 = x + 1 < src_width ? x + 1 : x;
    const int fx = sharpen[p & 255];
    // Low half: the left pixel, high half: the right one, 16 bits per channel.
    __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(load_px(r0 + x * 4))),
                           _mm_cvtsi32_si128(static_cast<int>(load_px(r0 + x1 * 4)))),
        zero);
    __m128i bot = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(load_px(r1 + x * 4))),
                           _mm_cvtsi32_si128(static_cast<int>(load_px(r1 + x1 * 4)))),
        zero);
    const __m128i wx = _mm_set_epi16(
        static_cast<int16_t>(fx), static_cast<int16_t>(fx), static_cast<int16_t>(fx),
        static_cast<int16_t>(fx), static_cast<int16_t>(256 - fx), static_cast<int16_t>(256 - fx),
        static_cast<int16_t>(256 - fx), static_cast<int16_t>(256 - fx));
    top = _mm_mullo_epi16(top, wx);
    bot = _mm_mullo_epi16(bot, wx);
    // left * (256 - fx) + right * fx, then >> 8 (fits 16 bits unsigned).
    __m128i t = _mm_srli_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), 8);
    __m128i b = _mm_srli_epi16(_mm_add_epi16(bot, _mm_srli_si128(bot, 8)), 8);
    __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wy0), _mm_mullo_epi16(b, wy)), 8);
    const int r = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
    std::memcpy(out + i * 4, &r, 4);
  }
}

void bilinear_rows(const void* ctx, int begin, int end) {
  const BilinearJob& j = *static_cast<const BilinearJob*>(ctx);
  const PixelBuffer& s = *j.src;
  const uint8_t* sharpen = sharpen_table();
  for (int y = begin; y < end; ++y) {
    const uint32_t p = position(y, s.height, j.dst.height);
    const int sy = static_cast<int>(p >> 8);
    const int sy1 = sy + 1 < s.height ? sy + 1 : sy;
    const int fy = j.sharpen_rows ? sharpen[p & 255] : static_cast<int>(p & 255);
    bilinear_row_sse2(j.dst.pixels + y * j.dst.stride, pixel_row(s, sy), pixel_row(s, sy1), fy,
                      j.dst.width, s.width, sharpen);
  }
}

struct NearestJob {
  ScaleTarget dst;
  const PixelBuffer* src;
};

void nearest_rows(const void* ctx, int begin, int end) {
  const NearestJob& j = *static_cast<const NearestJob*>(ctx);
  for (int y = begin; y < end; ++y) {
    const uint8_t* row = pixel_row(*j.src, static_cast<int>(g_rows[y]));
    uint8_t* out = j.dst.pixels + y * j.dst.stride;
    for (int i = 0; i < j.dst.width; ++i) std::memcpy(out + i * 4, row + g_columns[i] * 4, 4);
  }
}

bool usable(const ScaleTarget& dst, const PixelBuffer& src) {
  return dst.pixels && src.pixels && dst.width > 0 && dst.height > 0 && dst.width <= kMaxSide &&
         dst.height <= kMaxSide && src.width > 0 && src.height > 0 &&
         dst.stride >= static_cast<ptrdiff_t>(dst.width) * 4;
}

}  // namespace

const uint8_t* sharpen_table() {
  static const auto table = [] {
    struct T {
      uint8_t v[256];
    } t{};
    for (int k = 0; k < 256; ++k) {
      const int s = static_cast<int>(1.25 * (k - 128) + 128);
      t.v[k] = static_cast<uint8_t>(std::clamp(s, 0, 255));
    }
    return t;
  }();
  return table.v;
}

void scale_bilinear(const ScaleTarget& dst, const PixelBuffer& src, BilinearForm form,
                    int workers) {
  if (!usable(dst, src)) return;
  for (int i = 0; i < dst.width; ++i) g_columns[i] = position(i, src.width, dst.width);
  BilinearJob job{dst, &src, form == BilinearForm::Single};
  if (form == BilinearForm::Single) {
    bilinear_rows(&job, 0, dst.height);
  } else {
    run_row_job(kJobScaleBilinear, dst.height, bilinear_rows, &job, workers);
  }
}

void scale_nearest(const ScaleTarget& dst, const PixelBuffer& src, int workers) {
  if (!usable(dst, src)) return;
  const int64_t xstep = static_cast<int64_t>(src.width) * 65536 / dst.width;
  const int64_t ystep = static_cast<int64_t>(src.height) * 65536 / dst.height;
  int64_t acc = 0;
  for (int i = 0; i < dst.width; ++i, acc += xstep)
    g_columns[i] = static_cast<uint32_t>(std::min<int64_t>(acc >> 16, src.width - 1));
  acc = 0;
  for (int i = 0; i < dst.height; ++i, acc += ystep)
    g_rows[i] = static_cast<uint32_t>(std::min<int64_t>(acc >> 16, src.height - 1));
  NearestJob job{dst, &src};
  run_row_job(kJobScaleNearest, dst.height, nearest_rows, &job, workers);
}

}  // namespace zv
