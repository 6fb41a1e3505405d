// The frame scalers: exact corners, the sharpening table, pooled and single forms, and the
// vectorised rows against the plain formula.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/worker_pool.h"
#include "graphics/image_ops/resize_scalers.h"

namespace zv {
namespace {

// Owns a test picture whose bytes, alpha included, come from a Mersenne Twister seeded per
// picture, so each run sees the same data; seed 0 pictures are only overwritten as targets.
struct Pic {
  PixelBuffer buf;
  Pic(int w, int h, uint32_t seed) {
    EXPECT_TRUE(alloc_pixels(buf, w, h));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x) pixel_row(buf, y)[x] = static_cast<uint8_t>(rng());
  }
  // Copying is disabled because each copy's destructor would free the same pixels again.
  Pic(const Pic&) = delete;
  ~Pic() { free_pixels(buf); }
  uint32_t at(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, pixel_row(buf, y) + x * 4, 4);
    return v;
  }
  // Rows are packed, so the target's stride is the width times four bytes.
  ScaleTarget target() {
    return ScaleTarget{buf.pixels, buf.width, buf.height, static_cast<ptrdiff_t>(buf.width) * 4};
  }
};

// The formula, pixel by pixel.
uint32_t bilinear_reference(const PixelBuffer& s, int dw, int dh, int i, int j, bool sharpen_y) {
  // Returns a position in 1/256 source pixels, mapping the first and last target pixel onto the
  // first and last source pixel. For 80 to 160 at k = 159: 159 * 256 * 7900 / 15900 = 256 * 79, so
  // x = 79 with fraction 0. A one-pixel target uses dx = 100, so its only pixel maps to 0.
  auto pos = [](int64_t k, int64_t sl, int64_t dl) {
    int64_t sx = sl * 100 - 100, dx = dl > 1 ? dl * 100 - 100 : 100;
    return k * 256 * sx / dx;
  };
  // The table remaps the horizontal fraction always; the vertical one only when sharpen_y is set.
  const uint8_t* S = sharpen_table();
  int64_t px = pos(i, s.width, dw), py = pos(j, s.height, dh);
  int x = static_cast<int>(px >> 8), y = static_cast<int>(py >> 8);
  int fx = S[px & 255], fy = sharpen_y ? S[py & 255] : static_cast<int>(py & 255);
  // Neighbours past the last column or row fall back to the same pixel, so edges are repeated, not
  // read out of bounds; a 1x1 source uses one texel for all four.
  int x1 = x + 1 < s.width ? x + 1 : x, y1 = y + 1 < s.height ? y + 1 : y;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int a = pixel_row(s, y)[x * 4 + c], b = pixel_row(s, y)[x1 * 4 + c];
    int cc = pixel_row(s, y1)[x * 4 + c], d = pixel_row(s, y1)[x1 * 4 + c];
    // Each stage truncates with >> 8, as the integer scaler is expected to, so results must match
    // byte for byte.
    int top = (a * (256 - fx) + b * fx) >> 8, bot = (cc * (256 - fx) + d * fx) >> 8;
    out |= static_cast<uint32_t>((top * (256 - fy) + bot * fy) >> 8) << (8 * c);
  }
  return out;
}

TEST(Scalers, SharpeningTable) {
  const uint8_t* S = sharpen_table();
  EXPECT_EQ(S[0], 0);
  EXPECT_EQ(S[255], 255);
  EXPECT_EQ(S[128], 128);
  // By the formula above: 1.25 * 32 + 128 = 168.
  EXPECT_EQ(S[160], 168);
  EXPECT_EQ(S[100], 93);  // 1.25 * -28 + 128 = 93
}

// Corners are exact because pos lands on whole source pixels at k = 0 and k = dl - 1, with
// fraction 0.
TEST(Scalers, BilinearCornersMapExactly) {
  Pic src(80, 60, 1), dst(160, 120, 0);
  for (BilinearForm form : {BilinearForm::Single, BilinearForm::Pooled}) {
    scale_bilinear(dst.target(), src.buf, form);
    EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
    EXPECT_EQ(dst.at(159, 119), src.at(79, 59));
    EXPECT_EQ(dst.at(159, 0), src.at(79, 0));
    EXPECT_EQ(dst.at(0, 119), src.at(0, 59));
  }
}

TEST(Scalers, BilinearMatchesFormulaInBothForms) {
  // Enlarging, shrinking, down to a single pixel and up from a single pixel, each as source width,
  // height, then target width, height.
  const int sizes[][4] = {{37, 23, 101, 77}, {64, 48, 40, 30}, {5, 3, 1, 1}, {1, 1, 9, 4}};
  for (auto& s : sizes) {
    Pic src(s[0], s[1], 7), dst(s[2], s[3], 0);
    for (BilinearForm form : {BilinearForm::Single, BilinearForm::Pooled}) {
      scale_bilinear(dst.target(), src.buf, form);
      for (int j = 0; j < s[3]; ++j)
        for (int i = 0; i < s[2]; ++i)
          ASSERT_EQ(dst.at(i, j),
                    bilinear_reference(src.buf, s[2], s[3], i, j, form == BilinearForm::Single))
              << i << "," << j << " of " << s[2] << "x" << s[3];
    }
  }
}

TEST(Scalers, PooledFormsAgreeForAnyWorkerCount) {
  // Banding the rows over two workers must give the same bytes as one worker.
  Pic src(50, 40, 3), one(77, 61, 0), two(77, 61, 0), near_one(77, 61, 0), near_two(77, 61, 0);
  scale_bilinear(one.target(), src.buf, BilinearForm::Pooled, 1);
  scale_nearest(near_one.target(), src.buf, 1);
  // A running pool of two takes the rows in two bands.
  ASSERT_EQ(create_worker_pool(2), 0);
  scale_bilinear(two.target(), src.buf, BilinearForm::Pooled, 2);
  scale_nearest(near_two.target(), src.buf, 2);
  stop_worker_pool();
  EXPECT_EQ(std::memcmp(one.buf.pixels, two.buf.pixels, 77 * 61 * 4), 0);
  EXPECT_EQ(std::memcmp(near_one.buf.pixels, near_two.buf.pixels, 77 * 61 * 4), 0);
}

// The same with the pool running: the scaling jobs must be bound to it, or the workers would
// acknowledge them without drawing a row.
TEST(Scalers, PooledFormsDrawOnARunningPool) {
  Pic src(50, 40, 3), alone(77, 61, 0), pooled(77, 61, 0);
  scale_bilinear(alone.target(), src.buf, BilinearForm::Pooled, 1);
  scale_nearest(pooled.target(), src.buf, 1);
  std::vector<uint8_t> nearest(pooled.buf.pixels, pooled.buf.pixels + 77 * 61 * 4);
  ASSERT_EQ(create_worker_pool(2), 0);
  ASSERT_EQ(worker_count(), 2);
  // The target is cleared first, so any row the workers skip would differ from the reference.
  std::memset(pooled.buf.pixels, 0, 77 * 61 * 4);
  scale_bilinear(pooled.target(), src.buf, BilinearForm::Pooled, 2);
  EXPECT_EQ(std::memcmp(alone.buf.pixels, pooled.buf.pixels, 77 * 61 * 4), 0);
  std::memset(pooled.buf.pixels, 0, 77 * 61 * 4);
  scale_nearest(pooled.target(), src.buf, 2);
  EXPECT_EQ(std::memcmp(nearest.data(), pooled.buf.pixels, 77 * 61 * 4), 0);
  stop_worker_pool();
}

TEST(Scalers, NearestTakesTruncatedPositions) {
  Pic src(3, 2, 9), dst(7, 5, 0);
  scale_nearest(dst.target(), src.buf);
  // Steps in 16.16 fixed point, truncated: xs = 28086, so i = 6 gives 168516 >> 16 = 2; ys =
  // 26214, so j = 4 gives row 1.
  const int64_t xs = 3 * 65536 / 7, ys = 2 * 65536 / 5;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(dst.at(i, j),
                src.at(static_cast<int>(i * xs >> 16), static_cast<int>(j * ys >> 16)));
  EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
}

}  // namespace
}  // namespace zv
