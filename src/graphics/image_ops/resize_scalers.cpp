#include "graphics/image_ops/resize_scalers.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/layers/layer_jobs.h"

namespace zv {

namespace {

// Position tables cover the largest picture side; rebuilt by every call on the submitting thread
// and read by the workers while the job runs. The presenter (main thread) and the resize
// operations (script thread, which may be the frame thread) take turns through the lock.
constexpr int kMaxSide = 8192;
std::mutex g_tables_lock;
int32_t g_columns[kMaxSide];  // nearest: source column, -1 outside the source
int32_t g_rows[kMaxSide];     // nearest: source row, -1 outside the source
// Bilinear columns, padded to whole groups of four: the byte offset of the left source pixel,
// and the multipliers of the left and right pixel in the four 16-bit lanes of each. A column
// outside the source has both multipliers 0, which clears it.
constexpr int kPad = 4;
uint32_t g_left[kMaxSide + kPad];
alignas(16) uint16_t g_weights[kMaxSide + kPad][8];

// Script values can be anything; beyond this a span is far outside any picture and every product
// below stays within 64 bits.
constexpr int64_t kSpanLimit = int64_t{1} << 36;

int64_t limit(int64_t v) {
  return std::clamp(v, -kSpanLimit, kSpanLimit);
}
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void register_scale_jobs() {
  static const bool done = [] {
    register_row_job(kJobScaleNearest);
    register_row_job(kJobScaleBilinear);
    register_row_job(kJobResizeBilinear);
    return true;
  }();
  (void)done;
}

// The right neighbour is read as the pixel after the left one; at the last source column the
// weight is forced to 0, so what lies after it (the next row or the spare bytes) never counts.
void build_column_tables(int dst_width, int src_width, const SpanAxis& axis, const uint8_t* remap) {
  int i = 0;
  for (; i < dst_width; ++i) {
    const int64_t p = axis.at(i);
    const int64_t col = p >> 8;
    uint16_t left_w = 0, right_w = 0;
    g_left[i] = 0;
    if (col >= 0 && col < src_width) {
      const uint16_t fx = col == src_width - 1 ? 0 : remap[p & 255];
      g_left[i] = static_cast<uint32_t>(col) * 4;
      left_w = static_cast<uint16_t>(256 - fx);
      right_w = fx;
    }
    for (int c = 0; c < 4; ++c) {
      g_weights[i][c] = left_w;
      g_weights[i][4 + c] = right_w;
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
  ScaleSource src;
  SpanAxis rows;
  const uint8_t* remap_y;
  int first;  // target row of the job's row 0
};

// Each destination row blends two source rows interpolated across; the interpolated rows are
// kept while consecutive destination rows use them again. Rows outside the source are cleared.
void bilinear_rows(const void* ctx, int begin, int end) {
  const BilinearJob& j = *static_cast<const BilinearJob*>(ctx);
  const ScaleSource& s = j.src;
  alignas(16) uint8_t across[2][(kMaxSide + kPad) * 4];
  int held[2] = {-1, -1};
  auto interpolated = [&](int source_row, int keep) -> const uint8_t* {
    for (int k = 0; k < 2; ++k)
      if (held[k] == source_row) return across[k];
    const int k = held[0] == keep ? 1 : 0;  // never evict the other row in use
    horizontal_row(across[k], s.pixels + source_row * s.stride, j.dst.width);
    held[k] = source_row;
    return across[k];
  };
  for (int y = begin + j.first; y < end + j.first; ++y) {
    uint8_t* out = j.dst.pixels + y * j.dst.stride;
    const int64_t p = j.rows.at(y);
    const int64_t sy = p >> 8;
    if (sy < 0 || sy >= s.height) {
      std::memset(out, 0, static_cast<size_t>(j.dst.width) * 4);
      continue;
    }
    const int row = static_cast<int>(sy);
    const int row1 = row + 1 < s.height ? row + 1 : row;
    const int fy = row1 == row ? 0 : j.remap_y[p & 255];
    const uint8_t* top = interpolated(row, row1);
    const uint8_t* bottom = fy == 0 ? top : interpolated(row1, row);
    vertical_row(out, top, bottom, fy, j.dst.width);
  }
}

struct NearestJob {
  ScaleTarget dst;
  ScaleSource src;
};

void nearest_rows(const void* ctx, int begin, int end) {
  const NearestJob& j = *static_cast<const NearestJob*>(ctx);
  const size_t bytes = static_cast<size_t>(j.dst.width) * 4;
  for (int y = begin; y < end; ++y) {
    uint8_t* out = j.dst.pixels + y * j.dst.stride;
    if (g_rows[y] < 0) {
      std::memset(out, 0, bytes);
      continue;
    }
    if (y > begin && g_rows[y] == g_rows[y - 1]) {  // the same source row as the one above
      std::memcpy(out, out - j.dst.stride, bytes);
      continue;
    }
    const uint8_t* row = j.src.pixels + g_rows[y] * j.src.stride;
    for (int i = 0; i < j.dst.width; ++i) {
      if (g_columns[i] < 0)
        std::memset(out + i * 4, 0, 4);
      else
        std::memcpy(out + i * 4, row + g_columns[i] * 4, 4);
    }
  }
}

// Nearest indices along one axis: (start + i * step) >> 16, -1 outside 0..src_len - 1.
void nearest_axis(int32_t* out, int len, int src_len, int64_t a1, int64_t a2, int64_t size100) {
  a1 = limit(a1);
  a2 = limit(a2);
  const int64_t step = (a2 - a1 + 100) * 65536 / std::max<int64_t>(limit(size100), 1);
  const int64_t start = floor_div(a1 * 65536, 100);
  for (int i = 0; i < len; ++i) {
    const int64_t k = (start + i * step) >> 16;
    out[i] = k >= 0 && k < src_len ? static_cast<int32_t>(k) : -1;
  }
}

bool usable(const ScaleTarget& dst, const ScaleSource& src) {
  return dst.pixels && src.pixels && dst.width > 0 && dst.height > 0 && dst.width <= kMaxSide &&
         dst.height <= kMaxSide && src.width > 0 && src.height > 0 &&
         dst.stride >= static_cast<ptrdiff_t>(dst.width) * 4 &&
         src.stride >= static_cast<ptrdiff_t>(src.width) * 4;
}

const uint8_t* identity_table() {
  static const auto table = [] {
    struct T {
      uint8_t v[256];
    } t{};
    for (int k = 0; k < 256; ++k) t.v[k] = static_cast<uint8_t>(k);
    return t;
  }();
  return table.v;
}

}  // namespace

SpanAxis span_axis(int64_t a1, int64_t a2, int64_t size100, int len) {
  a1 = limit(a1);
  a2 = limit(a2);
  SpanAxis a;
  a.start = floor_div(a1, 100) * 256 + (a1 - floor_div(a1, 100) * 100) * 256 / 100;
  a.span = a2 - a1;
  a.dspan = len > 1 ? std::max<int64_t>(limit(size100) - 100, 1) : 100;
  return a;
}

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

ScaleSource scale_source(const PixelBuffer& b) {
  return ScaleSource{b.pixels, b.width, b.height, static_cast<ptrdiff_t>(b.width) * 4};
}

ScaleSpan whole_span(const ScaleSource& src, const ScaleTarget& dst) {
  return ScaleSpan{0,
                   0,
                   (int64_t{src.width} - 1) * 100,
                   (int64_t{src.height} - 1) * 100,
                   int64_t{dst.width} * 100,
                   int64_t{dst.height} * 100};
}

void scale_bilinear_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span,
                         const BilinearOptions& options) {
  if (!usable(dst, src)) return;
  register_scale_jobs();
  std::lock_guard<std::mutex> hold(g_tables_lock);
  const uint8_t* sharpen = sharpen_table();
  build_column_tables(dst.width, src.width, span_axis(span.x1, span.x2, span.width100, dst.width),
                      options.sharpen_x ? sharpen : identity_table());
  BilinearJob job{dst, src, span_axis(span.y1, span.y2, span.height100, dst.height),
                  options.sharpen_y ? sharpen : identity_table(), 0};
  if (options.job_code == 0) {
    bilinear_rows(&job, 0, dst.height);
    return;
  }
  // Rows outside the source are cleared here; the valid ones are split over the workers.
  int first = 0, last = dst.height;
  while (first < last && (job.rows.at(first) >> 8) < 0) ++first;
  while (last > first && (job.rows.at(last - 1) >> 8) >= src.height) --last;
  for (int y = 0; y < dst.height; ++y)
    if (y < first || y >= last)
      std::memset(dst.pixels + y * dst.stride, 0, static_cast<size_t>(dst.width) * 4);
  job.first = first;
  if (last > first)
    run_row_job(options.job_code, last - first, bilinear_rows, &job, options.workers);
}

void scale_nearest_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span,
                        int workers) {
  if (!usable(dst, src)) return;
  register_scale_jobs();
  std::lock_guard<std::mutex> hold(g_tables_lock);
  nearest_axis(g_columns, dst.width, src.width, span.x1, span.x2, span.width100);
  nearest_axis(g_rows, dst.height, src.height, span.y1, span.y2, span.height100);
  NearestJob job{dst, src};
  run_row_job(kJobScaleNearest, dst.height, nearest_rows, &job, workers);
}

void scale_bilinear(const ScaleTarget& dst, const PixelBuffer& src, BilinearForm form,
                    int workers) {
  const ScaleSource s = scale_source(src);
  BilinearOptions o;
  if (form == BilinearForm::Pooled) {
    o.sharpen_y = false;
    o.job_code = kJobScaleBilinear;
    o.workers = workers;
  }
  scale_bilinear_span(dst, s, whole_span(s, dst), o);
}

void scale_nearest(const ScaleTarget& dst, const PixelBuffer& src, int workers) {
  const ScaleSource s = scale_source(src);
  scale_nearest_span(dst, s, whole_span(s, dst), workers);
}

}  // namespace zv
