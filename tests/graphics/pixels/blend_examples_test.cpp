#include <gtest/gtest.h>

#include <vector>

#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "pixel_test_util.h"

namespace zv {
namespace {

struct ModeCase {
  int mode, s, d, expected;
};

TEST(BlendExamples, TableValues) {
  const ModeCase cases[] = {
      // soft light
      {15, 0, 255, 191},
      {15, 255, 0, 15},
      {15, 64, 64, 32},
      {15, 200, 200, 217},
      // subtract: the source minus the destination
      {2, 0, 255, 0},
      {2, 255, 0, 255},
      {2, 100, 30, 70},
      // divide under a black destination
      {4, 1, 0, 255},
      {4, 255, 0, 255},
      {4, 0, 0, 0},
      {4, 100, 200, 127},
      // a few of every family
      {1, 200, 100, 255},
      {3, 255, 128, 128},
      {5, 128, 128, 192},
      {8, 10, 250, 240},
      {9, 255, 255, 0},
      {10, 255, 255, 255},
      {10, 77, 128, 77},
      {11, 255, 1, 255},
      {12, 0, 254, 0},
      {13, 100, 100, 0},
      {14, 128, 77, 77},
      {16, 0, 200, 0},
      {16, 255, 3, 255},
      {17, 255, 0, 254},
      {17, 0, 255, 0},
      {18, 10, 100, 20},
      {18, 200, 100, 145},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(blend_value(c.mode, c.s, c.d), c.expected)
        << "mode " << c.mode << " s " << c.s << " d " << c.d;
  }
}

TEST(BlendExamples, TablesHoldTheFormulaForEveryPair) {
  for (int m = 0; m < kBlendModeCount; ++m) {
    for (int s = 0; s < 256; ++s) {
      for (int d = 0; d < 256; ++d) {
        const int f = blend_formula(m, s, d);
        ASSERT_EQ(blend_value(m, s, d), f < 0 ? 0 : (f > 255 ? 255 : f))
            << m << " " << s << " " << d;
      }
    }
  }
}

TEST(BlendExamples, OutOfRangeModeAndOpacityAreClamped) {
  EXPECT_EQ(blend_value(-3, 10, 20), blend_value(0, 10, 20));
  EXPECT_EQ(blend_value(99, 10, 200), blend_value(18, 10, 200));
  install_kernel_level(KernelLevel::scalar);
  EXPECT_EQ(draw_kernel(DrawVariant::opaque, 40, 9999), draw_kernel(DrawVariant::opaque, 18, 256));
  EXPECT_EQ(draw_kernel(DrawVariant::opaque, -1, -7), draw_kernel(DrawVariant::opaque, 0, 0));
  uint8_t d[4] = {0, 0, 0, 0};
  const uint8_t s[4] = {200, 200, 200, 200};
  row_ops.blend_const(d, s, 1000, 4);  // treated as 256: a copy
  EXPECT_EQ(d[0], 200);
  row_ops.add_const(d, s, -5, 4);  // treated as 0: unchanged
  EXPECT_EQ(d[1], 200);
  select_row_ops();
}

struct MaskCase {
  int level, softness, alpha;
  int v, expected;
};

TEST(BlendExamples, RuleMaskEdges) {
  const MaskCase cases[] = {
      {0, 256, 256, 255, 0},                                 // hard edge, level 0: hidden
      {256, 256, 256, 0, 256},                               // level 256: shown
      {128, 256, 256, 127, 0},                               // level 128: mask values 128 and up
      {128, 256, 256, 128, 256}, {128, 256, 128, 200, 128},  // opacity folded in
      {128, 0, 256, 0, 129},                                 // softness 0: uniform
      {128, 0, 256, 255, 129},   {128, 0, 128, 77, 64},
      {0, 0, 256, 50, 1},        // level 0 without softness: skipped by the kernels
      {0, 128, 256, 0, -16383},  // softer edges start far below zero
  };
  int32_t w[256];
  for (const MaskCase& c : cases) {
    build_mask_table(w, c.level, c.softness, c.alpha);
    EXPECT_EQ(w[c.v], c.expected) << c.level << " " << c.softness << " " << c.alpha << " " << c.v;
  }
  // An opacity outside 0..256 counts as its nearest end.
  int32_t clamped[256];
  build_mask_table(w, 128, 256, 900);
  build_mask_table(clamped, 128, 256, 256);
  EXPECT_EQ(std::vector<int32_t>(w, w + 256), std::vector<int32_t>(clamped, clamped + 256));
}

// Row operation 23 used to overshoot 255; the weight is now capped at one.
TEST(BlendExamples, OverAlphaConstStaysInRange) {
  for (KernelLevel level : {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2}) {
    if (!kernel_level_available(level)) continue;
    const RowOps& ops = kernel_set(level).ops;
    uint8_t d[4] = {0, 0, 0, 0};
    const uint8_t s[4] = {255, 255, 255, 255};
    ops.over_alpha_const(d, s, 100, 4);
    EXPECT_EQ(d[0], 255) << test::level_name(level);
    EXPECT_EQ(d[3], 99);
    // Sweep every (a, sa, da) for s = 255 over d = 0 and the reverse: nothing wraps.
    for (int a = 0; a <= 256; a += 4) {
      for (int sa = 0; sa < 256; ++sa) {
        for (int da = 0; da < 256; da += 5) {
          uint8_t up[4] = {0, 0, 0, static_cast<uint8_t>(da)};
          const uint8_t white[4] = {255, 255, 255, static_cast<uint8_t>(sa)};
          ops.over_alpha_const(up, white, a, 4);
          ASSERT_TRUE(up[0] == 0 || da == 0 || sa > 0);
          uint8_t down[4] = {255, 255, 255, static_cast<uint8_t>(da)};
          const uint8_t black[4] = {0, 0, 0, static_cast<uint8_t>(sa)};
          ops.over_alpha_const(down, black, a, 4);
          ASSERT_TRUE(down[0] == 255 || sa > 0);
        }
      }
    }
  }
}

// The drawing variants against hand-worked bytes (the installed level is whatever start-up
// chose; the equivalence tests cover the others).
TEST(BlendExamples, DrawVariantExamples) {
  select_row_ops();
  uint8_t d[4] = {100, 100, 100, 100};
  const uint8_t s[4] = {200, 0, 100, 127};
  // source alpha, normal mode, full opacity: k = 128
  draw_row(DrawVariant::src_alpha, 0, 256, d, s, nullptr, nullptr, 4);
  EXPECT_EQ(d[0], 150);
  EXPECT_EQ(d[1], 50);
  EXPECT_EQ(d[2], 100);
  EXPECT_EQ(d[3], 100);  // the destination's alpha stays
  // opaque difference below full opacity rounds towards zero: 100 + trunc(-100 * 3 / 256) = 99
  uint8_t e[4] = {100, 100, 100, 100};
  const uint8_t same[4] = {100, 100, 100, 100};
  const uint8_t z[4] = {0, 0, 0, 0};
  draw_row(DrawVariant::opaque, 8, 3, e, same, nullptr, nullptr, 4);
  EXPECT_EQ(e[0], 99);
  // ... where the normal mode floors: 100 + floor(-300 / 256) = 98
  uint8_t f[4] = {100, 100, 100, 100};
  draw_row(DrawVariant::opaque, 0, 3, f, z, nullptr, nullptr, 4);
  EXPECT_EQ(f[0], 98);
  // rule mask: weight 1 or less leaves the pixel; the full-opacity normal kernel rounds up
  int32_t w[256] = {};
  w[7] = 1;
  w[9] = 2;
  const uint8_t mask[8] = {7, 0, 0, 0, 9, 0, 0, 0};
  uint8_t g[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  const uint8_t s2[8] = {0, 0, 0, 0, 0, 200, 0, 0};
  draw_row(DrawVariant::masked, 0, 256, g, s2, mask, w, 8);
  EXPECT_EQ(g[0], 100);
  EXPECT_EQ(g[4], 100);  // 100 - floor(2 * 100 / 256)
  EXPECT_EQ(g[5], 101);  // 100 - floor(2 * -100 / 256)
  uint8_t h[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  draw_row(DrawVariant::masked, 0, 255, h, s2, mask, w, 8);
  EXPECT_EQ(h[4], 99);  // 100 + floor(-200 / 256)
  EXPECT_EQ(h[5], 100);
}

}  // namespace
}  // namespace zv
