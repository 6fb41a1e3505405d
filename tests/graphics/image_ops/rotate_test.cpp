// Rotations against a straightforward double-precision reference (smooth samplers within 3 of
// it), and the exact cases: half and quarter turns, and the plain copy of the nearest sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry_pictures.h"
#include "graphics/image_ops/resize_filters.h"
#include "graphics/image_ops/rotate_ops.h"

namespace zv {
namespace {

using test::Pic;

// Where output pixel (x, y) samples the source: turned back by the angle about the centre.
void source_of(int w, int h, double degrees, int x, int y, double& sx, double& sy) {
  const double r = degrees * std::numbers::pi / 180, cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  sx = cx + (x - cx) * std::cos(r) + (y - cy) * std::sin(r);
  sy = cy - (x - cx) * std::sin(r) + (y - cy) * std::cos(r);
}

int tap(const Pic& s, int x, int y, int c) {
  return x < 0 || y < 0 || x >= s.w() || y >= s.h() ? 0 : s.byte(x, y, c);
}

double cubic(double t) {
  t = std::fabs(t);
  if (t <= 1) return 1 - 2 * t * t + t * t * t;
  if (t <= 2) return 4 - 8 * t + 5 * t * t - t * t * t;
  return 0;
}

double sample(const Pic& s, double sx, double sy, int c, RotateSampler kind) {
  const int bx = static_cast<int>(std::floor(sx)), by = static_cast<int>(std::floor(sy));
  const double fx = sx - bx, fy = sy - by;
  if (kind == RotateSampler::kBilinear)
    return (tap(s, bx, by, c) * (1 - fx) + tap(s, bx + 1, by, c) * fx) * (1 - fy) +
           (tap(s, bx, by + 1, c) * (1 - fx) + tap(s, bx + 1, by + 1, c) * fx) * fy;
  double sum = 0;
  for (int v = by - 1; v <= by + 2; ++v)
    for (int u = bx - 1; u <= bx + 2; ++u) sum += cubic(sx - u) * cubic(sy - v) * tap(s, u, v, c);
  return std::clamp(sum, 0.0, 255.0);
}

// Positions within this of a pixel boundary may round either way in fixed point.
bool near_boundary(double v) {
  return std::fabs(v - std::floor(v) - 0.5) < 0.01;
}

TEST(Rotate, SmoothSamplersFollowTheReference) {
  Pic src(13, 9, 21);
  for (RotateSampler kind : {RotateSampler::kBilinear, RotateSampler::kBicubic})
    for (int degrees : {30, -75, 200}) {
      Pic dst(13, 9);
      rotate_smooth(dst.target(), src.source(), degrees, kind);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
          double sx, sy;
          source_of(13, 9, degrees, x, y, sx, sy);
          if (near_boundary(sx) || near_boundary(sy)) continue;
          const bool inside = std::lround(sx) >= 0 && std::lround(sx) < 13 &&
                              std::lround(sy) >= 0 && std::lround(sy) < 9;
          for (int c = 0; c < 4; ++c) {
            const double want = inside ? sample(src, sx, sy, c, kind) : 0;
            ASSERT_NEAR(dst.byte(x, y, c), want, 3.0)
                << degrees << " deg at " << x << "," << y << " kind " << static_cast<int>(kind);
          }
        }
    }
}

TEST(Rotate, NearestTakesTheClosestSourcePixel) {
  Pic src(11, 7, 4), dst(11, 7);
  rotate_nearest(dst.target(), src.source(), 390);  // 30 degrees
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) {
      double sx, sy;
      source_of(11, 7, 30, x, y, sx, sy);
      if (near_boundary(sx) || near_boundary(sy)) continue;
      const long nx = std::lround(sx), ny = std::lround(sy);
      const bool inside = nx >= 0 && nx < 11 && ny >= 0 && ny < 7;
      EXPECT_EQ(dst.at(x, y), inside ? src.at(static_cast<int>(nx), static_cast<int>(ny)) : 0u);
    }
}

// Half turns reflect every pixel through the centre; quarter turns of a square picture move
// pixels without blending them; whole turns copy.
TEST(Rotate, ExactTurns) {
  Pic src(6, 4, 8), sq(5, 5, 9);
  auto each = [](auto&& rotate) {
    rotate(RotateSampler::kBilinear, false);
    rotate(RotateSampler::kBicubic, false);
    rotate(RotateSampler::kBilinear, true);
  };
  each([&](RotateSampler kind, bool nearest) {
    Pic half(6, 4), quarter(5, 5), back(5, 5), whole(6, 4);
    auto turn = [&](Pic& out, const Pic& in, int64_t d) {
      if (nearest)
        rotate_nearest(out.target(), in.source(), d);
      else
        rotate_smooth(out.target(), in.source(), d, kind);
    };
    turn(half, src, 180);
    turn(quarter, sq, 90);
    turn(back, sq, -270);
    turn(whole, src, 720);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(half.at(x, y), src.at(5 - x, 3 - y)) << x << "," << y;
        ASSERT_EQ(whole.at(x, y), src.at(x, y));
      }
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        ASSERT_EQ(quarter.at(x, y), sq.at(y, 4 - x)) << x << "," << y;
        ASSERT_EQ(back.at(x, y), quarter.at(x, y));
      }
  });
}

}  // namespace
}  // namespace zv
