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
// Bilinear columns, padded to whole groups of four: the byte offset of the left source pixel,
// and the multipliers of the left and right pixel in the four 16-bit lanes of each.
constexpr int kPad = 4;
uint32_t g_left[kMaxSide + kPad];
alignas(16) uint16_t g_weights[kMaxSide + kPad][8];

// 8.8 fixed-point source position of destination index i: the first and the last destination
// pixel sample the first and the last source pixel exactly.
uint32_t position(int64_t i, int64_t src_len, int64_t dst_len) {
  const int64_t s = src_len * 100 - 100;
  const int64_t d = dst_len > 1 ? dst_len * 100 - 100 : 100;
  return static_cast<uint32_t>(i * 256 * s / d);
}

void register_scale_jobs() {
  static const bool done = [] {
    register_row_job(kJobScaleNearest);
    register_row_job(kJobScaleBilinear);
    return true;
  }();
  (void)done;
}

// The right neighbour is read as the pixel after the left one. Where the formula clamps it to
// the left pixel (the last source column) the position is exactly that column, so its weight is
// 0 and what lies after it (the spare bytes of the buffer) never counts.
void build_column_tables(int dst_width, int src_width, const uint8_t* sharpen) {
  int i = 0;
  for (; i < dst_width; ++i) {
    const uint32_t p = position(i, src_width, dst_width);
    const uint16_t fx = sharpen[p & 255];
    g_left[i] = (p >> 8) * 4;
    for (int c = 0; c < 4; ++c) {
      g_weights[i][c] = static_cast<uint16_t>(256 - fx);
      g_weights[i][4 + c] = fx;
    }
  }
  for (; i < dst_width + kPad; ++i) {  // padding columns: pixel 0, weight on the left only
    g_left[i] = 0;
    for (int c = 0; c < 4; ++c) {
      g_weights[i][c] = 256;
      g_weights[i][4 + c] = 0;
    }
  }
}

// One source row interpolated across: (left * (256 - fx) + right * fx) >> 8 per channel, four
// destination pixels per step (the last step may write up to three padding pixels).
void horizontal_row(uint8_t* out, const uint8_t* row, int width) {
  const __m128i zero = _mm_setzero_si128();
  auto pixel = [&](int i) {
    const __m128i pair =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + g_left[i])), zero);
    return _mm_mullo_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(g_weights[i])));
  };
  auto two = [&](int i) {
    const __m128i a = pixel(i), b = pixel(i + 1);
    return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
  };
  for (int i = 0; i < width; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(two(i), two(i + 2)));
}

// (top * (256 - fy) + bottom * fy) >> 8 per byte.
void vertical_row(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, int width) {
  const size_t bytes = static_cast<size_t>(width) * 4;
  if (fy == 0) {
    std::memcpy(out, top, bytes);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(fy));
  const __m128i wt = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
  auto block = [&](size_t i) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
    auto half = [&](__m128i t16, __m128i b16) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t16, wt), _mm_mullo_epi16(b16, wb)), 8);
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)),
                            half(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
  };
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block(i));
  if (i < bytes) {  // the interpolated rows are padded to whole blocks
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), block(i));
    std::memcpy(out + i, last, bytes - i);
  }
}

struct BilinearJob {
  ScaleTarget dst;
  const PixelBuffer* src;
  bool sharpen_rows;
};

// Each destination row blends two source rows interpolated across; the interpolated rows are
// kept while consecutive destination rows use them again.
void bilinear_rows(const void* ctx, int begin, int end) {
  const BilinearJob& j = *static_cast<const BilinearJob*>(ctx);
  const PixelBuffer& s = *j.src;
  const uint8_t* sharpen = sharpen_table();
  alignas(16) uint8_t across[2][(kMaxSide + kPad) * 4];
  int held[2] = {-1, -1};
  auto interpolated = [&](int source_row, int keep) -> const uint8_t* {
    for (int k = 0; k < 2; ++k)
      if (held[k] == source_row) return across[k];
    const int k = held[0] == keep ? 1 : 0;  // never evict the other row in use
    horizontal_row(across[k], pixel_row(s, source_row), j.dst.width);
    held[k] = source_row;
    return across[k];
  };
  for (int y = begin; y < end; ++y) {
    const uint32_t p = position(y, s.height, j.dst.height);
    const int sy = static_cast<int>(p >> 8);
    const int sy1 = sy + 1 < s.height ? sy + 1 : sy;
    const int fy = j.sharpen_rows ? sharpen[p & 255] : static_cast<int>(p & 255);
    const uint8_t* top = interpolated(sy, sy1);
    const uint8_t* bottom = fy == 0 ? top : interpolated(sy1, sy);
    vertical_row(j.dst.pixels + y * j.dst.stride, top, bottom, fy, j.dst.width);
  }
}

struct NearestJob {
  ScaleTarget dst;
  const PixelBuffer* src;
};

void nearest_rows(const void* ctx, int begin, int end) {
  const NearestJob& j = *static_cast<const NearestJob*>(ctx);
  const size_t bytes = static_cast<size_t>(j.dst.width) * 4;
  for (int y = begin; y < end; ++y) {
    uint8_t* out = j.dst.pixels + y * j.dst.stride;
    if (y > begin && g_rows[y] == g_rows[y - 1]) {  // the same source row as the one above
      std::memcpy(out, out - j.dst.stride, bytes);
      continue;
    }
    const uint8_t* row = pixel_row(*j.src, static_cast<int>(g_rows[y]));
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
  register_scale_jobs();
  build_column_tables(dst.width, src.width, sharpen_table());
  BilinearJob job{dst, &src, form == BilinearForm::Single};
  if (form == BilinearForm::Single) {
    bilinear_rows(&job, 0, dst.height);
  } else {
    run_row_job(kJobScaleBilinear, dst.height, bilinear_rows, &job, workers);
  }
}

void scale_nearest(const ScaleTarget& dst, const PixelBuffer& src, int workers) {
  if (!usable(dst, src)) return;
  register_scale_jobs();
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
