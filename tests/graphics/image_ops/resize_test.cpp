// Resize filters against straightforward references: bicubic and the windowed filter in double
// precision (results within 3 and 2 of the reference), the bilinear and nearest scalers on
// source rectangles given in 1/100 pixel, and the clamping of overshooting kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/worker_pool.h"
#include "geometry_pictures.h"
#include "graphics/image_ops/resize_filters.h"

namespace zv {
namespace {

using test::Pic;

ScaleSpan span_of(const Pic& src, int dw, int dh) {
  return ScaleSpan{0, 0, (src.w() - 1) * 100LL, (src.h() - 1) * 100LL, dw * 100LL, dh * 100LL};
}

// Source position of destination index i: a1 at 0, a2 at the last pixel (1/100 pixel).
double corner_position(int i, double a1, double a2, int len) {
  return len > 1 ? (a1 + (a2 - a1) * i / (len - 1)) / 100.0 : a1 / 100.0;
}

double cubic(double t) {
  t = std::fabs(t);
  if (t <= 1) return 1 - 2 * t * t + t * t * t;
  if (t <= 2) return 4 - 8 * t + 5 * t * t - t * t * t;
  return 0;
}

// Unclamped bicubic value of byte c at destination (i, j); taps beyond the picture repeat it.
double bicubic_reference(const Pic& s, const ScaleSpan& sp, int dw, int dh, int i, int j, int c) {
  const double px = corner_position(i, sp.x1, sp.x2, dw), py = corner_position(j, sp.y1, sp.y2, dh);
  const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py));
  double sum = 0;
  for (int v = by - 1; v <= by + 2; ++v)
    for (int u = bx - 1; u <= bx + 2; ++u)
      sum += cubic(px - u) * cubic(py - v) *
             s.byte(std::clamp(u, 0, s.w() - 1), std::clamp(v, 0, s.h() - 1), c);
  return sum;
}

int to_byte(double v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

TEST(Resize, BicubicFollowsTheCubicKernelAndClampsItsOvershoot) {
  struct Case {
    int sw, sh, dw, dh;
    bool step;  // a hard step from 0 to 255, where the kernel overshoots both ways
  };
  for (const Case& k :
       {Case{5, 4, 13, 9, false}, Case{9, 7, 4, 3, false}, Case{8, 2, 29, 3, true}}) {
    Pic src(k.sw, k.sh, 7);
    if (k.step)
      for (int y = 0; y < k.sh; ++y)
        for (int x = 0; x < k.sw; ++x) src.set(x, y, x < k.sw / 2 ? 0xFF000000u : 0xFFFFFFFFu);
    Pic dst(k.dw, k.dh), want(k.dw, k.dh);
    const ScaleSpan sp = span_of(src, k.dw, k.dh);
    scale_bicubic_span(dst.target(), src.source(), sp);
    double lowest = 0, highest = 0;
    for (int j = 0; j < k.dh; ++j)
      for (int i = 0; i < k.dw; ++i)
        for (int c = 0; c < 4; ++c) {
          const double v = bicubic_reference(src, sp, k.dw, k.dh, i, j, c);
          lowest = std::min(lowest, v);
          highest = std::max(highest, v);
          pixel_row(want.buf, j)[i * 4 + c] = static_cast<uint8_t>(to_byte(v));
        }
    EXPECT_LE(test::max_difference(dst, want), 3) << k.sw << "x" << k.sh << " -> " << k.dw;
    if (k.step) {
      EXPECT_GT(highest, 260.0);  // the fixture does overshoot
      EXPECT_LT(lowest, -5.0);
    }
  }
}

// The windowed filter in double precision: Lanczos-3 widened when shrinking, mirrored edges,
// a horizontal pass rounded to bytes, then a vertical one.
void lanczos_reference(const Pic& s, Pic& out, double* lowest) {
  const int dw = out.w(), dh = out.h();
  auto taps = [](int i, int src_len, int dst_len, std::vector<std::pair<int, double>>& t) {
    const double scale = static_cast<double>(src_len) / dst_len, widen = std::max(scale, 1.0);
    const double centre = (i + 0.5) * scale - 0.5;
    double total = 0;
    t.clear();
    for (int k = static_cast<int>(std::ceil(centre - 3 * widen));
         k <= static_cast<int>(std::floor(centre + 3 * widen)); ++k) {
      const double w = lanczos3((k - centre) / widen);
      int m = ((k % (2 * src_len)) + 2 * src_len) % (2 * src_len);
      if (m >= src_len) m = 2 * src_len - 1 - m;
      t.emplace_back(m, w);
      total += w;
    }
    for (auto& p : t) p.second /= total;
  };
  std::vector<std::pair<int, double>> t;
  std::vector<double> across(static_cast<size_t>(s.h()) * dw * 4);
  for (int y = 0; y < s.h(); ++y)
    for (int i = 0; i < dw; ++i) {
      taps(i, s.w(), dw, t);
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (auto [x, w] : t) v += w * s.byte(x, y, c);
        *lowest = std::min(*lowest, v);
        across[(static_cast<size_t>(y) * dw + i) * 4 + c] = to_byte(v);
      }
    }
  for (int j = 0; j < dh; ++j) {
    taps(j, s.h(), dh, t);
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (auto [y, w] : t) v += w * across[(static_cast<size_t>(y) * dw + i) * 4 + c];
        *lowest = std::min(*lowest, v);
        int b = to_byte(v);
        if (c == 3 && b > 252) b = 255;
        pixel_row(out.buf, j)[i * 4 + c] = static_cast<uint8_t>(b);
      }
  }
}

TEST(Resize, WindowedFilterFollowsLanczosAndFloorsAtZero) {
  struct Case {
    int sw, sh, dw, dh;
    bool step;
  };
  for (const Case& k :
       {Case{6, 5, 15, 11, false}, Case{17, 12, 5, 4, false}, Case{12, 3, 31, 4, true}}) {
    Pic src(k.sw, k.sh, 11);
    if (k.step)
      for (int y = 0; y < k.sh; ++y)
        for (int x = 0; x < k.sw; ++x) src.set(x, y, x < k.sw / 2 ? 0xFF000000u : 0xFFFFFFFFu);
    Pic dst(k.dw, k.dh), want(k.dw, k.dh);
    double lowest = 0;
    EXPECT_TRUE(scale_lanczos_span(dst.target(), src.source(), span_of(src, k.dw, k.dh)));
    lanczos_reference(src, want, &lowest);
    EXPECT_LE(test::max_difference(dst, want), 2) << k.sw << "x" << k.sh << " -> " << k.dw;
    if (k.step) {
      EXPECT_LT(lowest, -5.0);  // the negative lobes do reach below 0
    }
  }
}

TEST(Resize, FlatPicturesStayFlat) {
  Pic src(7, 5), out(19, 13);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src.set(x, y, 0xFFFFFFFFu);
  for (bool windowed : {false, true}) {
    if (windowed)
      EXPECT_TRUE(scale_lanczos_span(out.target(), src.source(), span_of(src, 19, 13)));
    else
      scale_bicubic_span(out.target(), src.source(), span_of(src, 19, 13));
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 19; ++x) ASSERT_EQ(out.at(x, y), 0xFFFFFFFFu) << x << "," << y;
  }
}

// Source rectangles in 1/100 pixel: exact corners, a fractional start, and pixels whose source
// lies outside the picture cleared.
TEST(Resize, BilinearSpans) {
  Pic src(6, 5, 3);
  Pic dst(7, 4);
  scale_bilinear_span(dst.target(), src.source(), ScaleSpan{100, 100, 300, 200, 700, 400},
                      BilinearOptions{});
  EXPECT_EQ(dst.at(0, 0), src.at(1, 1));
  EXPECT_EQ(dst.at(6, 3), src.at(3, 2));

  // Every column at 1.5: the two neighbours averaged (weight 128 stays 128).
  Pic mid(3, 1);
  scale_bilinear_span(mid.target(), src.source(), ScaleSpan{150, 0, 150, 0, 300, 100},
                      BilinearOptions{});
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(mid.byte(i, 0, c), (src.byte(1, 0, c) * 128 + src.byte(2, 0, c) * 128) >> 8);

  // Columns -2 and -1 and rows beyond the picture come out 0.
  Pic out(8, 6);
  scale_bilinear_span(out.target(), src.source(), ScaleSpan{-200, 0, 500, 500, 800, 600},
                      BilinearOptions{});
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(out.at(0, y), 0u);
    EXPECT_EQ(out.at(1, y), 0u);
    EXPECT_EQ(out.at(2, y) == 0, y == 5) << y;
  }
  EXPECT_EQ(out.at(2, 0), src.at(0, 0));
}

TEST(Resize, NearestSpans) {
  Pic src(4, 1, 5);
  struct Case {
    int64_t x1, x2;
    int want[4];  // source columns, -1 cleared
  };
  for (const Case& k : {Case{200, 300, {2, 2, 3, 3}}, Case{-100, 200, {-1, 0, 1, 2}},
                        Case{0, 300, {0, 1, 2, 3}}, Case{300, 600, {3, -1, -1, -1}}}) {
    Pic dst(4, 1);
    scale_nearest_span(dst.target(), src.source(), ScaleSpan{k.x1, 0, k.x2, 0, 400, 100}, 1);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(dst.at(i, 0), k.want[i] < 0 ? 0u : src.at(k.want[i], 0)) << k.x1 << " " << i;
  }
}

// The pooled form uses the raw 8-bit weights both ways and gives the same rows however the pool
// splits them.
TEST(Resize, PooledBilinearUsesRawWeights) {
  Pic src(5, 4, 9);
  const int dw = 11, dh = 9;
  Pic alone(dw, dh), split(dw, dh);
  const ScaleSpan sp = span_of(src, dw, dh);
  ASSERT_EQ(create_worker_pool(2), 0);
  scale_bilinear_span(alone.target(), src.source(), sp,
                      BilinearOptions{false, false, kJobResizeBilinear, 1});
  scale_bilinear_span(split.target(), src.source(), sp,
                      BilinearOptions{false, false, kJobResizeBilinear, 2});
  stop_worker_pool();
  EXPECT_EQ(test::max_difference(alone, split), 0);
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      const int64_t px = i * 256LL * 400 / 1000, py = j * 256LL * 300 / 800;
      const int x = static_cast<int>(px >> 8), y = static_cast<int>(py >> 8);
      const int fx = x == 4 ? 0 : static_cast<int>(px & 255);
      const int fy = y == 3 ? 0 : static_cast<int>(py & 255);
      const int x1 = std::min(x + 1, 4), y1 = std::min(y + 1, 3);
      for (int c = 0; c < 4; ++c) {
        const int top = (src.byte(x, y, c) * (256 - fx) + src.byte(x1, y, c) * fx) >> 8;
        const int bot = (src.byte(x, y1, c) * (256 - fx) + src.byte(x1, y1, c) * fx) >> 8;
        ASSERT_EQ(alone.byte(i, j, c), (top * (256 - fy) + bot * fy) >> 8) << i << "," << j;
      }
    }
}

}  // namespace
}  // namespace zv
