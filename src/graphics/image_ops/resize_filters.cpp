#include "graphics/image_ops/resize_filters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace zv {

namespace {

// One pixel's four bytes as four floats, and back with rounding and saturation to 0..255.
inline __m128 load_pixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
}
inline void store_pixel(uint8_t* p, __m128 v) {
  const __m128i i = _mm_cvtps_epi32(v);
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
  const int32_t out = _mm_cvtsi128_si32(b);
  std::memcpy(p, &out, 4);
}

// The four taps of one bicubic position along an axis (byte offsets or rows) and their weights;
// valid is false where the position lies outside the source.
struct CubicTaps {
  int32_t at[4];
  float w[4];
  bool valid;
};

void cubic_taps(std::vector<CubicTaps>& out, const SpanAxis& axis, int len, int src_len) {
  const float* t = bicubic_table();
  out.resize(static_cast<size_t>(len));
  for (int i = 0; i < len; ++i) {
    CubicTaps& c = out[static_cast<size_t>(i)];
    const int64_t p = axis.at(i);
    const int64_t base = p >> 8;
    const int f = static_cast<int>(p & 255);
    c.valid = base >= 0 && base < src_len;
    for (int k = 0; k < 4; ++k)
      c.at[k] = static_cast<int32_t>(std::clamp<int64_t>(base - 1 + k, 0, src_len - 1));
    c.w[0] = t[256 + f];
    c.w[1] = t[f];
    c.w[2] = t[256 - f];
    c.w[3] = t[512 - f];
  }
}

// Source row `row` filtered across into floats, one __m128 per destination pixel.
void cubic_across(float* out, const uint8_t* row, const std::vector<CubicTaps>& cols) {
  for (size_t i = 0; i < cols.size(); ++i) {
    const CubicTaps& c = cols[i];
    __m128 acc = _mm_mul_ps(load_pixel(row + c.at[0] * 4), _mm_set1_ps(c.w[0]));
    for (int k = 1; k < 4; ++k)
      acc = _mm_add_ps(acc, _mm_mul_ps(load_pixel(row + c.at[k] * 4), _mm_set1_ps(c.w[k])));
    _mm_storeu_ps(out + i * 4, acc);
  }
}

// Mirrors k into 0..n - 1 (..., 1, 0 | 0, 1, ..., n - 1 | n - 1, ...).
int32_t mirror(int64_t k, int64_t n) {
  int64_t m = k % (2 * n);
  if (m < 0) m += 2 * n;
  return static_cast<int32_t>(m < n ? m : 2 * n - 1 - m);
}

// Per output pixel: the first entry of its taps in `at`/`w` and their count. valid is false
// where the sample centre lies outside the source.
struct TapList {
  std::vector<uint32_t> first, count;
  std::vector<int32_t> at;
  std::vector<float> w;
  std::vector<uint8_t> valid;
};

// Lanczos-3 taps along one axis: the rectangle a1..a2 (pixel centres in 1/100 pixel) onto len
// output pixels.
void lanczos_taps(TapList& t, int64_t a1, int64_t a2, int64_t size100, int len, int src_len) {
  const double first = static_cast<double>(a1) / 100.0;
  const double scale = static_cast<double>(a2 - a1 + 100) / static_cast<double>(size100);
  // Shrinking widens the kernel by the reduction factor; past twice the picture the mirrored
  // window only repeats itself, so the width is bounded there.
  const double widen = std::min(std::max(scale, 1.0), 2.0 * src_len + 2.0);
  const double support = 3.0 * widen;
  t = TapList{};
  for (int i = 0; i < len; ++i) {
    const double centre = first + (i + 0.5) * scale - 0.5;
    const double nearest = std::floor(centre + 0.5);
    const bool valid = nearest >= 0 && nearest < src_len;
    t.valid.push_back(valid);
    t.first.push_back(static_cast<uint32_t>(t.at.size()));
    if (!valid) {  // cleared anyway; a far rectangle would otherwise ask for countless taps
      t.count.push_back(0);
      continue;
    }
    const int64_t lo = static_cast<int64_t>(std::ceil(centre - support));
    const int64_t hi = static_cast<int64_t>(std::floor(centre + support));
    double total = 0;
    const size_t from = t.w.size();
    for (int64_t k = lo; k <= hi; ++k) {
      const double weight = lanczos3((static_cast<double>(k) - centre) / widen);
      if (weight == 0) continue;
      t.at.push_back(mirror(k, src_len));
      t.w.push_back(static_cast<float>(weight));
      total += weight;
    }
    if (total != 0)
      for (size_t k = from; k < t.w.size(); ++k) t.w[k] = static_cast<float>(t.w[k] / total);
    t.count.push_back(static_cast<uint32_t>(t.w.size() - from));
  }
}

bool usable(const ScaleTarget& dst, const ScaleSource& src) {
  return dst.pixels && src.pixels && dst.width > 0 && dst.height > 0 && dst.width <= 8192 &&
         dst.height <= 8192 && src.width > 0 && src.height > 0;
}

}  // namespace

const float* bicubic_table() {
  static const auto table = [] {
    struct T {
      float v[513];
    } t{};
    for (int k = 0; k <= 512; ++k) {
      const double d = k / 256.0;
      const double w = d <= 1 ? 1 - 2 * d * d + d * d * d : 4 - 8 * d + 5 * d * d - d * d * d;
      t.v[k] = static_cast<float>(w);
    }
    return t;
  }();
  return table.v;
}

void scale_bicubic_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span) {
  if (!usable(dst, src)) return;
  std::vector<CubicTaps> cols, rows;
  cubic_taps(cols, span_axis(span.x1, span.x2, span.width100, dst.width), dst.width, src.width);
  cubic_taps(rows, span_axis(span.y1, span.y2, span.height100, dst.height), dst.height, src.height);
  // Four rows filtered across, each kept in slot (source row mod 4) while later rows use it.
  const size_t row_floats = static_cast<size_t>(dst.width) * 4;
  std::vector<float> across(row_floats * 4);
  int held[4] = {-1, -1, -1, -1};
  for (int y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.pixels + y * dst.stride;
    const CubicTaps& r = rows[static_cast<size_t>(y)];
    if (!r.valid) {
      std::memset(out, 0, row_floats);
      continue;
    }
    const float* line[4];
    for (int k = 0; k < 4; ++k) {
      const int slot = r.at[k] & 3;
      float* l = across.data() + row_floats * static_cast<size_t>(slot);
      if (held[slot] != r.at[k]) {
        cubic_across(l, src.pixels + r.at[k] * src.stride, cols);
        held[slot] = r.at[k];
      }
      line[k] = l;
    }
    const __m128 w0 = _mm_set1_ps(r.w[0]), w1 = _mm_set1_ps(r.w[1]);
    const __m128 w2 = _mm_set1_ps(r.w[2]), w3 = _mm_set1_ps(r.w[3]);
    for (int x = 0; x < dst.width; ++x) {
      const size_t o = static_cast<size_t>(x) * 4;
      if (!cols[static_cast<size_t>(x)].valid) {
        std::memset(out + o, 0, 4);
        continue;
      }
      __m128 acc = _mm_mul_ps(_mm_loadu_ps(line[0] + o), w0);
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(line[1] + o), w1));
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(line[2] + o), w2));
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(line[3] + o), w3));
      store_pixel(out + o, acc);
    }
  }
}

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

bool scale_lanczos_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span) {
  if (!usable(dst, src)) return true;
  TapList cols, rows;
  lanczos_taps(cols, std::clamp<int64_t>(span.x1, -(int64_t{1} << 36), int64_t{1} << 36),
               std::clamp<int64_t>(span.x2, -(int64_t{1} << 36), int64_t{1} << 36),
               std::max<int64_t>(span.width100, 1), dst.width, src.width);
  lanczos_taps(rows, std::clamp<int64_t>(span.y1, -(int64_t{1} << 36), int64_t{1} << 36),
               std::clamp<int64_t>(span.y2, -(int64_t{1} << 36), int64_t{1} << 36),
               std::max<int64_t>(span.height100, 1), dst.height, src.height);
  // The horizontal pass: every source row that a valid output row reads, filtered across and
  // clamped to bytes.
  const size_t row_bytes = static_cast<size_t>(dst.width) * 4;
  std::vector<uint8_t> needed(static_cast<size_t>(src.height), 0);
  for (int y = 0; y < dst.height; ++y) {
    if (!rows.valid[static_cast<size_t>(y)]) continue;
    for (uint32_t k = 0; k < rows.count[static_cast<size_t>(y)]; ++k)
      needed[static_cast<size_t>(rows.at[rows.first[static_cast<size_t>(y)] + k])] = 1;
  }
  // Up to a whole picture of rows filtered across: asked for without throwing, so that a failure
  // is told to the caller.
  std::unique_ptr<uint8_t[]> across(new (std::nothrow)
                                        uint8_t[row_bytes * static_cast<size_t>(src.height)]);
  if (!across) return false;
  for (int sy = 0; sy < src.height; ++sy) {
    if (!needed[static_cast<size_t>(sy)]) continue;
    const uint8_t* in = src.pixels + sy * src.stride;
    uint8_t* out = across.get() + row_bytes * static_cast<size_t>(sy);
    for (int x = 0; x < dst.width; ++x) {
      const uint32_t f = cols.first[static_cast<size_t>(x)];
      __m128 acc = _mm_setzero_ps();
      for (uint32_t k = 0; k < cols.count[static_cast<size_t>(x)]; ++k)
        acc = _mm_add_ps(
            acc, _mm_mul_ps(load_pixel(in + cols.at[f + k] * 4), _mm_set1_ps(cols.w[f + k])));
      store_pixel(out + x * 4, acc);
    }
  }
  // The vertical pass, row by row over the filtered rows.
  std::vector<float> acc(row_bytes);
  for (int y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.pixels + y * dst.stride;
    const size_t ry = static_cast<size_t>(y);
    if (!rows.valid[ry]) {
      std::memset(out, 0, row_bytes);
      continue;
    }
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (uint32_t k = 0; k < rows.count[ry]; ++k) {
      const uint8_t* in =
          across.get() + row_bytes * static_cast<size_t>(rows.at[rows.first[ry] + k]);
      const float w = rows.w[rows.first[ry] + k];
      for (size_t i = 0; i < row_bytes; ++i) acc[i] += w * in[i];
    }
    for (int x = 0; x < dst.width; ++x) {
      uint8_t* px = out + x * 4;
      if (!cols.valid[static_cast<size_t>(x)]) {
        std::memset(px, 0, 4);
        continue;
      }
      store_pixel(px, _mm_loadu_ps(acc.data() + x * 4));
      if (px[3] > 252) px[3] = 255;
    }
  }
  return true;
}

}  // namespace zv
