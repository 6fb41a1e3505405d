// Waves, swirl and scatter: displacements worked out by hand from the sines, the swirl's fixed
// centre and corners, and the scatter keeping each block's colours and every pixel's alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "filter_pictures.h"
#include "graphics/image_ops/distort_pixels.h"

namespace zv {
namespace {

using test::Pic;

// Pixels numbered 1..w*h row by row, each with its own alpha.
std::vector<uint32_t> numbered(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(0x10 * i) << 24 | uint32_t(i + 1);
  return px;
}

TEST(DistortWaves, DisplacementsFromTheSines) {
  struct Case {
    const char* name;
    int w, h;
    WaveKind kind;
    int64_t amplitude, phase, first_column, first_row;
    std::vector<int> from;  // the number of the source pixel each output pixel shows
  };
  const Case cases[] = {
      // Row 0: 2 sin 90 = 2; row 1: 2 sin 91 = 1.9997, truncated to 1.
      {"horizontal", 4, 2, WaveKind::kHorizontal, 2, 90, 0, 0, {3, 4, 4, 4, 6, 7, 8, 8}},
      // Rows counted in the picture: 270 and 271 degrees shift left by 2 and 1.
      {"horizontal, picture rows",
       4,
       2,
       WaveKind::kHorizontal,
       2,
       90,
       0,
       180,
       {1, 1, 1, 2, 5, 5, 6, 7}},
      // Column 0: cos 0 = 1; columns 1 and 2 truncate to 0.
      {"vertical", 3, 3, WaveKind::kVertical, 1, 0, 0, 0, {4, 2, 3, 7, 5, 6, 7, 8, 9}},
      // 2 sin and 2 cos of 45..47 degrees all truncate to 1: one right and one down.
      {"both", 3, 3, WaveKind::kBoth, 2, 45, 0, 0, {5, 6, 6, 8, 9, 9, 8, 9, 9}},
      {"amplitude far outside clamps to the edges",
       3,
       1,
       WaveKind::kHorizontal,
       std::numeric_limits<int64_t>::max(),
       90,
       0,
       0,
       {3, 3, 3}},
      {"extreme phase",
       3,
       1,
       WaveKind::kBoth,
       std::numeric_limits<int64_t>::min(),
       std::numeric_limits<int64_t>::min(),
       5,
       7,
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> px = numbered(c.w, c.h);
    Pic src(c.w, c.h, px), out(c.w, c.h);
    distort_waves(out.view(), src.view(), c.kind, c.amplitude, c.phase, c.first_column,
                  c.first_row);
    const std::vector<uint32_t> got = out.words();
    for (size_t i = 0; i < got.size(); ++i) {
      if (c.from.empty()) {
        EXPECT_NE(std::find(px.begin(), px.end(), got[i]), px.end()) << c.name;
      } else {
        EXPECT_EQ(got[i], px[c.from[i] - 1]) << c.name << " pixel " << i;
      }
    }
  }
}

TEST(DistortSwirl, CentreAndCornersStayAndTheAngleFallsOutwards) {
  const std::vector<uint32_t> px = numbered(5, 5);
  Pic src(5, 5, px), out(5, 5);
  distort_swirl(out.view(), src.view(), 0);
  EXPECT_EQ(out.words(), px) << "no angle, no change";

  // 90 degrees at the centre; (2, 1) lies 1 from it of a radius of sqrt 8, so its angle is
  // 90 (1 - 1 / sqrt 8) = 58.2 degrees, table entry 41 of the 256 (57.7 degrees): it shows (1, 1).
  distort_swirl(out.view(), src.view(), 900);
  const std::vector<uint32_t> got = out.words();
  for (int i : {0, 4, 12, 20, 24}) EXPECT_EQ(got[i], px[i]) << i;
  EXPECT_EQ(got[7], px[6]);

  for (int64_t v : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    distort_swirl(out.view(), src.view(), v);
    EXPECT_EQ(out.words()[12], px[12]);
  }
}

TEST(DistortScatter, BlocksKeepTheirColoursAndPixelsTheirAlpha) {
  const std::vector<uint32_t> px = numbered(4, 4);
  Pic pic(4, 4, px);
  ScatterRandom rnd;
  rnd.seed(7);
  distort_scatter(pic.view(), 0, rnd);
  EXPECT_EQ(pic.words(), px) << "no passes";

  distort_scatter(pic.view(), 1, rnd);
  std::vector<uint32_t> got = pic.words();
  for (int by = 0; by < 4; by += 2) {
    for (int bx = 0; bx < 4; bx += 2) {
      std::vector<uint32_t> before, after;
      for (int i : {by * 4 + bx, by * 4 + bx + 1, by * 4 + bx + 4, by * 4 + bx + 5}) {
        EXPECT_EQ(got[i] >> 24, px[i] >> 24) << "alpha stays with its pixel";
        before.push_back(px[i] & 0xFFFFFF);
        after.push_back(got[i] & 0xFFFFFF);
      }
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << "block " << bx << "," << by;
    }
  }

  // The same seed shuffles the same way; many passes move colours across blocks.
  Pic a(4, 4, px), b(4, 4, px);
  ScatterRandom ra, rb;
  ra.seed(99);
  rb.seed(99);
  distort_scatter(a.view(), 40, ra);
  distort_scatter(b.view(), 40, rb);
  EXPECT_EQ(a.words(), b.words());
  EXPECT_NE(a.words(), px);
}

}  // namespace
}  // namespace zv
