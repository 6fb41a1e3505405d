/*
 * Rotates a picture about its centre into a target of the same size. For each output row, row_walk
 * gives the 16.16 source position of column 0 and a step per column, built from the cosine and
 * sine that turn produces. inside_run finds the single run of columns whose nearest source pixel
 * is in bounds. rotate_with clears the columns outside that run and fills the run with a sampler.
 * The smooth samplers read edge taps through tap, while the nearest sampler relies on the run
 * already being checked.
 */
#include "graphics/image_ops/rotate_ops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/image_ops/resize_filters.h"

namespace zv {

namespace {

// Cosine and sine of the angle in 16.16, exact at multiples of 90 degrees.
void turn(int64_t degrees, int64_t& c, int64_t& s) {
  // Brings any angle, negative ones included, into 0..359; e.g. -90 gives (-90 + 360) % 360 = 270,
  // so cos 0 and sin -65536.
  const int64_t d = ((degrees % 360) + 360) % 360;
  if (d % 90 == 0) {
    static constexpr int64_t kCos[4] = {65536, 0, -65536, 0};
    static constexpr int64_t kSin[4] = {0, 65536, 0, -65536};
    c = kCos[d / 90];
    s = kSin[d / 90];
    return;
  }
  const double r = static_cast<double>(d) * std::numbers::pi / 180.0;
  c = std::llround(std::cos(r) * 65536.0);
  s = std::llround(std::sin(r) * 65536.0);
}

// The source position of output pixel (0, y) in 16.16 and its step per output column.
struct RowWalk {
  int64_t x, y, dx, dy;
};
// cx, cy is the picture centre, (size - 1) / 2 in 16.16, and ox, oy is the offset of output pixel
// (0, y) from it; the offset is turned and added back to the centre. For a 3 x 3 picture at 90
// degrees (c 0, s 65536), row 0 starts at source (0, 2) and steps (0, -1) per column, so the top
// output row is the left source column read upwards.
RowWalk row_walk(int w, int h, int y, int64_t c, int64_t s) {
  const int64_t cx = (int64_t{w} - 1) * 32768, cy = (int64_t{h} - 1) * 32768;
  const int64_t ox = -cx, oy = int64_t{y} * 65536 - cy;
  // Both products fit: |o| < 2^29 and |c|, |s| <= 2^16.
  return RowWalk{cx + ((ox * c + oy * s) >> 16), cy + ((-ox * s + oy * c) >> 16), c, -s};
}

bool nearest_inside(int64_t x, int64_t y, int w, int h) {
  // Adding 32768 before the arithmetic shift rounds to the nearest pixel, for negative positions
  // too; rotate_nearest's sampler rounds the same way.
  const int64_t nx = (x + 32768) >> 16, ny = (y + 32768) >> 16;
  return nx >= 0 && nx < w && ny >= 0 && ny < h;
}

uint32_t tap(const ScaleSource& src, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 0;
  uint32_t v;
  std::memcpy(&v, src.pixels + y * src.stride + x * 4, 4);
  return v;
}

// Bilinear blend of the 2 x 2 pixels a b / c d with 8-bit weights.
uint32_t blend4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int fx, int fy) {
  // Each 16-bit lane holds one widened byte: a in lanes 0..3 and b in lanes 4..7, with c and d
  // placed the same way. Every weighted sum is at most 255 * 256 = 65280, so it fits in 16 bits
  // and the logical shift reads it as unsigned.
  const __m128i zero = _mm_setzero_si128();
  const __m128i top =
      _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(b), static_cast<int>(a)), zero);
  const __m128i bot =
      _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(d), static_cast<int>(c)), zero);
  const __m128i v = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<int16_t>(256 - fy))),
                    _mm_mullo_epi16(bot, _mm_set1_epi16(static_cast<int16_t>(fy)))),
      8);
  // _mm_set_epi16 lists lanes from 7 down to 0, so the left column gets 256 - fx and the right
  // column gets fx; adding the high half onto the low half leaves the blend in lanes 0..3.
  const __m128i wx = _mm_set_epi16(static_cast<int16_t>(fx), static_cast<int16_t>(fx),
                                   static_cast<int16_t>(fx), static_cast<int16_t>(fx),
                                   static_cast<int16_t>(256 - fx), static_cast<int16_t>(256 - fx),
                                   static_cast<int16_t>(256 - fx), static_cast<int16_t>(256 - fx));
  const __m128i m = _mm_mullo_epi16(v, wx);
  const __m128i h = _mm_srli_epi16(_mm_add_epi16(m, _mm_unpackhi_epi64(m, m)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, zero)));
}

uint32_t sample_bilinear(const ScaleSource& src, int64_t x, int64_t y) {
  const int64_t x0 = x >> 16, y0 = y >> 16;
  const int fx = static_cast<int>((x >> 8) & 255), fy = static_cast<int>((y >> 8) & 255);
  // The unsigned cast turns a negative x0 into a huge value, so one compare checks 0 <= x0 < width
  // - 1, which is the case where all four taps lie inside; a source one pixel wide or high always
  // takes the tap path.
  if (static_cast<uint64_t>(x0) < static_cast<uint64_t>(src.width - 1) &&
      static_cast<uint64_t>(y0) < static_cast<uint64_t>(src.height - 1)) {
    const uint8_t* p = src.pixels + y0 * src.stride + x0 * 4;
    uint32_t a, b, c, d;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    std::memcpy(&c, p + src.stride, 4);
    std::memcpy(&d, p + src.stride + 4, 4);
    return blend4(a, b, c, d, fx, fy);
  }
  return blend4(tap(src, x0, y0), tap(src, x0 + 1, y0), tap(src, x0, y0 + 1),
                tap(src, x0 + 1, y0 + 1), fx, fy);
}

uint32_t sample_bicubic(const ScaleSource& src, int64_t x, int64_t y) {
  const float* t = bicubic_table();
  const int64_t x0 = x >> 16, y0 = y >> 16;
  const int fx = static_cast<int>((x >> 8) & 255), fy = static_cast<int>((y >> 8) & 255);
  // Taps x0 - 1 .. x0 + 2 lie at distances 1 + f, f, 1 - f and 2 - f from the position, with f in
  // 1/256; at fx 0 this reads t[256], t[0], t[256], t[512].
  const float wx[4] = {t[256 + fx], t[fx], t[256 - fx], t[512 - fx]};
  const float wy[4] = {t[256 + fy], t[fy], t[256 - fy], t[512 - fy]};
  const __m128i zero = _mm_setzero_si128();
  __m128 acc = _mm_setzero_ps();
  for (int j = 0; j < 4; ++j) {
    __m128 row = _mm_setzero_ps();
    for (int i = 0; i < 4; ++i) {
      const uint32_t p = tap(src, x0 - 1 + i, y0 - 1 + j);
      const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero));
      row = _mm_add_ps(row, _mm_mul_ps(v, _mm_set1_ps(wx[i])));
    }
    acc = _mm_add_ps(acc, _mm_mul_ps(row, _mm_set1_ps(wy[j])));
  }
  // Rounding, then the signed 32-to-16 pack, then the unsigned 16-to-8 pack clamps each channel to
  // 0..255 where the weights overshoot.
  const __m128i i = _mm_cvtps_epi32(acc);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), zero)));
}

// The output columns [begin, end) of a row whose nearest source pixel lies inside the source.
// Along a row the positions move on a straight line, so these columns are one run: found in
// floating point, then settled with the exact test at both ends.
void inside_run(const RowWalk& r, int width, int w, int h, int& begin, int& end) {
  auto inside = [&](int t) { return nearest_inside(r.x + t * r.dx, r.y + t * r.dy, w, h); };
  // Each clip narrows lo..hi to the columns where one coordinate lies in [-32768, size * 65536 -
  // 32768), the range that rounds to 0..size - 1; a zero step either keeps every column or none.
  double lo = 0, hi = width;
  auto clip = [&](double start, double step, double min, double max) {
    if (step == 0) {
      if (start < min || start >= max) hi = lo;
      return;
    }
    double a = (min - start) / step, b = (max - start) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  };
  clip(static_cast<double>(r.x), static_cast<double>(r.dx), -32768.0, w * 65536.0 - 32768.0);
  clip(static_cast<double>(r.y), static_cast<double>(r.dy), -32768.0, h * 65536.0 - 32768.0);
  // Floating error can misplace either end by a column, so the exact tests below first shrink the
  // run from both ends and then grow it.
  begin = static_cast<int>(std::clamp(std::ceil(lo), 0.0, static_cast<double>(width)));
  end = static_cast<int>(std::clamp(std::ceil(hi), 0.0, static_cast<double>(width)));
  if (end < begin) end = begin;
  while (begin < end && !inside(begin)) ++begin;
  while (end > begin && !inside(end - 1)) --end;
  while (begin > 0 && inside(begin - 1)) --begin;
  while (end < width && inside(end)) ++end;
  // An empty run is moved to 0, so the second clear in rotate_with covers the whole row.
  if (begin == end) begin = end = 0;
}

template <typename Sample>
void rotate_with(const ScaleTarget& dst, const ScaleSource& src, int64_t degrees, Sample sample) {
  int64_t c, s;
  turn(degrees, c, s);
  const size_t row_bytes = static_cast<size_t>(dst.width) * 4;
  for (int y = 0; y < dst.height; ++y) {
    const RowWalk r = row_walk(src.width, src.height, y, c, s);
    uint8_t* out = dst.pixels + y * dst.stride;
    int begin = 0, end = 0;
    inside_run(r, dst.width, src.width, src.height, begin, end);
    std::memset(out, 0, static_cast<size_t>(begin) * 4);
    // Stepping by dx, dy from begin gives the same integers as r.x + i * dx, so each sampled
    // position is one that inside_run tested.
    int64_t x = r.x + begin * r.dx, yy = r.y + begin * r.dy;
    for (int i = begin; i < end; ++i, x += r.dx, yy += r.dy) {
      const uint32_t v = sample(src, x, yy);
      std::memcpy(out + i * 4, &v, 4);
    }
    std::memset(out + end * 4, 0, row_bytes - static_cast<size_t>(end) * 4);
  }
}

bool usable(const ScaleTarget& dst, const ScaleSource& src) {
  return dst.pixels && src.pixels && dst.width == src.width && dst.height == src.height &&
         src.width > 0 && src.height > 0;
}

}  // namespace

void rotate_smooth(const ScaleTarget& dst, const ScaleSource& src, int64_t degrees,
                   RotateSampler sampler) {
  if (!usable(dst, src)) return;
  if (sampler == RotateSampler::kBicubic)
    rotate_with(dst, src, degrees, sample_bicubic);
  else
    rotate_with(dst, src, degrees, sample_bilinear);
}

void rotate_nearest(const ScaleTarget& dst, const ScaleSource& src, int64_t degrees) {
  if (!usable(dst, src)) return;
  // A multiple of 360, negative ones included, copies rows; other multiples of 90 still take the
  // walk, with exact steps.
  if (degrees % 360 == 0) {
    for (int y = 0; y < dst.height; ++y)
      std::memcpy(dst.pixels + y * dst.stride, src.pixels + y * src.stride,
                  static_cast<size_t>(dst.width) * 4);
    return;
  }
  // No bounds check is made here: only columns inside_run found in bounds, using the same
  // rounding, reach this sampler.
  rotate_with(dst, src, degrees, [](const ScaleSource& s, int64_t x, int64_t y) {
    uint32_t v;
    std::memcpy(&v, s.pixels + ((y + 32768) >> 16) * s.stride + ((x + 32768) >> 16) * 4, 4);
    return v;
  });
}

}  // namespace zv
