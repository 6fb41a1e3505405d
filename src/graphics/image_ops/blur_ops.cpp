/*
 * Box blurs built on SSE2 running sums. box_rows slides a window along each row, keeping one
 * 32-bit sum per channel of a pixel. box_columns keeps one 32-bit sum per byte of a row, adding
 * the row that enters the window and subtracting the one that leaves. Both turn sums into bytes
 * through a shared table of reciprocals, and blur_picture picks the box radius and pass count from
 * the kind, then alternates scratch and dst so each pass reads the previous one's output.
 */
#include "graphics/image_ops/blur_ops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zv {

namespace {

// Every entry point clamps the radius to 1..256, so a window holds at most 513 pixels and always
// indexes the reciprocal table, and its sums stay below 513 * 255 = 130815.
constexpr int kMaxRadius = 256;
constexpr int kMaxWindow = 2 * kMaxRadius + 1;

// 1 / n for every window size. floor(s / n) is computed as trunc((s + 0.5) * (1 / n)): with
// s < 2^17 and n <= 513 the float error stays far below the 0.5 / n margin, so the result is the
// exact integer average.
const float* reciprocals() {
  // Built once, on the first call; entry 0 stays 0 and is never read.
  static const auto table = [] {
    struct T {
      float v[kMaxWindow + 1];
    } t{};
    for (int n = 1; n <= kMaxWindow; ++n) t.v[n] = 1.0f / static_cast<float>(n);
    return t;
  }();
  return table.v;
}

inline __m128i widen(uint32_t p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
}
inline uint32_t average(__m128i sum, float inv) {
  const __m128 v =
      _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(0.5f)), _mm_set1_ps(inv));
  // Truncating after adding 0.5 gives the floor of the average: bytes 10, 11 and 13 sum to 34, and
  // 34.5 / 3 = 11.5 gives 11. The packs then narrow the lanes back into four bytes with
  // saturation.
  const __m128i i = _mm_cvttps_epi32(v);
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
}
inline uint32_t load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One row with the window cut at the edges: [x - r, x + r] slides along, adding the pixel that
// enters and taking off the one that leaves. Between the edges the window is whole and both
// happen at every step.
template <bool kBlurAlpha>
void box_row_cut(uint8_t* out, const uint8_t* in, int w, int r) {
  const float* inv = reciprocals();
  auto put = [&](int x, __m128i sum, float i) {
    uint32_t v = average(sum, i);
    // Without alpha blurring the output keeps the input pixel's own alpha byte.
    if (!kBlurAlpha) v = (v & 0x00FFFFFFu) | (load(in + x * 4) & 0xFF000000u);
    std::memcpy(out + x * 4, &v, 4);
  };
  __m128i sum = _mm_setzero_si128();
  // For x = 0 the window is [0, r] cut to the row, so hi starts at min(r, w - 1).
  int lo = 0, hi = std::min(r, w - 1);
  for (int k = 0; k <= hi; ++k) sum = _mm_add_epi32(sum, widen(load(in + k * 4)));
  auto edge_step = [&](int x) {
    put(x, sum, inv[hi - lo + 1]);
    if (x + r + 1 < w) sum = _mm_add_epi32(sum, widen(load(in + (++hi) * 4)));
    if (x - r >= 0) sum = _mm_sub_epi32(sum, widen(load(in + (lo++) * 4)));
  };
  int x = 0;
  // With w = 5 and r = 2, x = 0 and 1 divide by 3 and 4; the middle loop is skipped since 5 < 5
  // fails; x = 2, 3 and 4 then divide by 5, 4 and 3.
  for (; x < w && x < r; ++x) edge_step(x);
  const float whole = inv[2 * r + 1];
  for (; x + r + 1 < w; ++x) {
    put(x, sum, whole);
    sum = _mm_sub_epi32(_mm_add_epi32(sum, widen(load(in + (x + r + 1) * 4))),
                        widen(load(in + (x - r) * 4)));
  }
  // The middle loop does not move lo and hi, so they are rebuilt for the window at x before the
  // right-edge steps.
  lo = std::max(x - r, 0);
  hi = std::min(x + r, w - 1);
  for (; x < w; ++x) edge_step(x);
}

// One row whose missing neighbours beyond the edges count as the border pixel.
void box_row_border(uint8_t* out, const uint8_t* in, int w, int r, bool blur_alpha,
                    uint32_t border) {
  const uint32_t keep = blur_alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  auto at = [&](int x) -> uint32_t { return x >= 0 && x < w ? load(in + x * 4) : border; };
  __m128i sum = _mm_setzero_si128();
  // The window here is always whole, covering [-r, r] for x = 0 with border pixels outside the
  // row, so every output divides by 2r + 1.
  for (int k = -r; k <= r; ++k) sum = _mm_add_epi32(sum, widen(at(k)));
  const float i = reciprocals()[2 * r + 1];
  for (int x = 0; x < w; ++x) {
    const uint32_t v = (average(sum, i) & keep) | (load(in + x * 4) & ~keep);
    std::memcpy(out + x * 4, &v, 4);
    sum = _mm_sub_epi32(_mm_add_epi32(sum, widen(at(x + r + 1))), widen(at(x - r)));
  }
}

void box_row(uint8_t* out, const uint8_t* in, int w, int r, bool blur_alpha,
             const uint32_t* border) {
  if (border)
    box_row_border(out, in, w, r, blur_alpha, *border);
  else if (blur_alpha)
    box_row_cut<true>(out, in, w, r);
  else
    box_row_cut<false>(out, in, w, r);
}

// sums[i] += sign * row[i] for the bytes of one row (16 at a time, then the rest).
void add_row(int32_t* sums, const uint8_t* row, size_t bytes, bool subtract) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  // Sixteen bytes (four pixels) are widened to 32 bits in four groups of four and added to or
  // subtracted from the matching sums; the tail loop takes the bytes left over.
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k) {
      __m128i* s = reinterpret_cast<__m128i*>(sums + i + 4 * k);
      const __m128i cur = _mm_loadu_si128(s);
      _mm_storeu_si128(s, subtract ? _mm_sub_epi32(cur, parts[k]) : _mm_add_epi32(cur, parts[k]));
    }
  }
  for (; i < bytes; ++i) sums[i] += subtract ? -int32_t{row[i]} : int32_t{row[i]};
}

// One output row from the column sums: trunc((sum + 0.5) / n), alpha from `alpha_from` unless
// it is blurred too.
void average_row(uint8_t* out, const int32_t* sums, size_t bytes, float inv,
                 const uint8_t* alpha_from) {
  const __m128 half = _mm_set1_ps(0.5f), k = _mm_set1_ps(inv);
  auto four = [&](size_t i) {
    const __m128 v = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)));
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(v, half), k));
  };
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i a = _mm_packs_epi32(four(i), four(i + 4));
    const __m128i b = _mm_packs_epi32(four(i + 8), four(i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  for (; i < bytes; ++i) out[i] = static_cast<uint8_t>((static_cast<float>(sums[i]) + 0.5f) * inv);
  if (alpha_from)
    for (size_t a = 3; a < bytes; a += 4) out[a] = alpha_from[a];
}

}  // namespace

void box_rows(const ScaleTarget& dst, const ScaleSource& src, int radius, bool blur_alpha,
              const uint32_t* border) {
  const int r = std::clamp(radius, 1, kMaxRadius);
  for (int y = 0; y < src.height; ++y)
    box_row(dst.pixels + y * dst.stride, src.pixels + y * src.stride, src.width, r, blur_alpha,
            border);
}

void box_columns(const ScaleTarget& dst, const ScaleSource& src, int radius, bool blur_alpha,
                 const uint32_t* border) {
  const int r = std::clamp(radius, 1, kMaxRadius);
  const int h = src.height;
  const size_t bytes = static_cast<size_t>(src.width) * 4;
  std::vector<int32_t> sums(bytes, 0);
  std::vector<uint8_t> fill;
  if (border) {  // a row of the border colour stands for every row beyond the edges
    fill.resize(bytes);
    for (size_t i = 0; i < bytes; i += 4) std::memcpy(fill.data() + i, border, 4);
  }
  auto row = [&](int y) -> const uint8_t* {
    return y >= 0 && y < h ? src.pixels + y * src.stride : fill.data();
  };
  const float* inv = reciprocals();
  if (border) {
    // With a border every window is whole, so the sums start with rows -r..r, the fill row
    // standing for those outside the picture, and each row divides by 2r + 1.
    for (int k = -r; k <= r; ++k) add_row(sums.data(), row(k), bytes, false);
    for (int y = 0; y < h; ++y) {
      average_row(dst.pixels + y * dst.stride, sums.data(), bytes, inv[2 * r + 1],
                  blur_alpha ? nullptr : row(y));
      add_row(sums.data(), row(y + r + 1), bytes, false);
      add_row(sums.data(), row(y - r), bytes, true);
    }
    return;
  }
  // Without a border the window is cut as in box_row_cut, but it is checked at every row rather
  // than split into edge and middle loops.
  int hi = std::min(r, h - 1), lo = 0;
  for (int k = 0; k <= hi; ++k) add_row(sums.data(), row(k), bytes, false);
  for (int y = 0; y < h; ++y) {
    average_row(dst.pixels + y * dst.stride, sums.data(), bytes, inv[hi - lo + 1],
                blur_alpha ? nullptr : row(y));
    if (y + r + 1 < h) add_row(sums.data(), row(++hi), bytes, false);
    if (y - r >= 0) add_row(sums.data(), row(lo++), bytes, true);
  }
}

int blur_pass_count(BlurKind kind) {
  switch (kind) {
    case BlurKind::kBoxRows:
    case BlurKind::kBoxColumns:
      return 1;
    case BlurKind::kBox:
    case BlurKind::kColoured:
      return 2;
    case BlurKind::kTent:
      return 4;
    case BlurKind::kGaussian:
      return 6;
  }
  return 1;
}

void blur_picture(const ScaleTarget& dst, const ScaleSource& src, const ScaleTarget& scratch,
                  const BlurParams& p) {
  if (!dst.pixels || !src.pixels || src.width <= 0 || src.height <= 0) return;
  const int r = std::clamp(p.radius, 1, kMaxRadius);
  // The border colour is forced opaque, so with alpha blurring the edges fade towards alpha 255.
  const uint32_t colour = (p.colour & 0xFFFFFFu) | 0xFF000000u;
  const uint32_t* border = p.kind == BlurKind::kColoured ? &colour : nullptr;
  int box = r;
  // Gaussian uses half the radius and tent half rounded up, at least 1: radius 5 gives boxes of 2
  // and 3.
  if (p.kind == BlurKind::kGaussian) box = std::max(1, r / 2);
  if (p.kind == BlurKind::kTent) box = std::max(1, (r + 1) / 2);
  const int passes = blur_pass_count(p.kind);
  // Passes alternate between dst and scratch so that the last one lands in dst.
  ScaleSource from = src;
  for (int i = 0; i < passes; ++i) {
    // Pass i writes dst when passes - 1 - i is even: for two passes that is scratch, then dst. A
    // single pass writes dst directly and never touches scratch.
    const ScaleTarget& to = (passes - 1 - i) % 2 == 0 ? dst : scratch;
    // The first half of the passes run along the rows and the rest along the columns, except
    // kBoxRows and kBoxColumns, which each go only one way.
    const bool along_rows =
        p.kind == BlurKind::kBoxRows || (p.kind != BlurKind::kBoxColumns && i < passes / 2);
    if (along_rows)
      box_rows(to, from, box, p.blur_alpha, border);
    else
      box_columns(to, from, box, p.blur_alpha, border);
    from = ScaleSource{to.pixels, to.width, to.height, to.stride};
  }
}

}  // namespace zv
