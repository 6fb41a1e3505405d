// The object family's pixel operations on tiny pictures: placement and clipping of stamps, the
// comparison stamps, the cross-fade overlap, region copies, crop to content and margins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/image_ops/crop_content.h"
#include "graphics/image_ops/margins_canvas.h"
#include "graphics/image_ops/stamp_ops.h"
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"

namespace zv {
namespace {

// A picture filled from a list of 32-bit pixels (0xAARRGGBB), row by row.
struct Pic {
  PixelBuffer buf;
  // The list is taken by copy and padded with zero pixels to w * h, so an empty list gives an
  // all-zero picture.
  Pic(int w, int h, std::vector<uint32_t> px = {}) {
    EXPECT_TRUE(alloc_pixels(buf, w, h));
    px.resize(static_cast<size_t>(w) * h, 0);
    std::memcpy(buf.pixels, px.data(), px.size() * 4);
  }
  ~Pic() { free_pixels(buf); }
  uint32_t at(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, pixel_row(buf, y) + x * 4, 4);
    return v;
  }
  std::vector<uint32_t> all() const {
    std::vector<uint32_t> v;
    for (int y = 0; y < buf.height; ++y)
      for (int x = 0; x < buf.width; ++x) v.push_back(at(x, y));
    return v;
  }
};

class ObjectOps : public ::testing::Test {
 protected:
  // Runs once before any test of the suite, so every test here has the blend tables built and the
  // scalar kernels installed.
  static void SetUpTestSuite() {
    build_blend_tables();
    install_kernel_level(KernelLevel::scalar);
  }
};

// A 2 x 2 stamp on a 4 x 2 picture. At (3, 1) only 4 - 3 = 1 column and 2 - 1 = 1 row fit. At (-1,
// -1) the first source row and column fall off, so the span starts at source (1, 1) and
// destination (0, 0).
TEST_F(ObjectOps, StampClipKeepsEveryPlacementInsideBothPictures) {
  struct Case {
    int64_t x, y;
    StampSpan want;
  } cases[] = {
      {0, 0, {0, 0, 0, 0, 2, 2}},
      {3, 1, {0, 0, 3, 1, 1, 1}},    // cut at the right and bottom
      {-1, -1, {1, 1, 0, 0, 1, 1}},  // cut at the left and top
      {4, 0, {}},                    // wholly outside
      {INT64_MIN, INT64_MAX, {}},    // script extremes do not overflow
  };
  for (const Case& c : cases) {
    StampSpan s = stamp_clip(c.x, c.y, 2, 2, 4, 2);
    // When the expected span is empty, only emptiness is checked and the offsets are not compared.
    if (c.want.empty()) {
      EXPECT_TRUE(s.empty()) << c.x;
      continue;
    }
    EXPECT_EQ(s.src_x, c.want.src_x) << c.x;
    EXPECT_EQ(s.src_y, c.want.src_y) << c.x;
    EXPECT_EQ(s.dst_x, c.want.dst_x) << c.x;
    EXPECT_EQ(s.dst_y, c.want.dst_y) << c.x;
    EXPECT_EQ(s.width, c.want.width) << c.x;
    EXPECT_EQ(s.height, c.want.height) << c.x;
  }
}

TEST_F(ObjectOps, OpaqueSourceOverReplacesOnlyWhereItLands) {
  Pic dst(3, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
  Pic src(2, 1, {0xFF112233, 0xFF445566});
  // Placed at (2, 1), the first source pixel lands on the bottom-right corner and the second falls
  // past the right edge.
  stamp_over(dst.buf, src.buf, 2, 1, 256);
  EXPECT_EQ(dst.all(), (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                              0xFF000000, 0xFF112233}));
  stamp_over(dst.buf, src.buf, 0, 0, 0);  // opacity 0 draws nothing
  EXPECT_EQ(dst.at(0, 0), 0xFF000000u);
}

TEST_F(ObjectOps, DifferenceAndMatchStampsSplitEqualFromChanged) {
  const std::vector<uint32_t> before = {0xFF102030, 0x80102030, 0xFF000000, 0x00808080};
  const std::vector<uint32_t> after = {0xFF102030, 0x80102031, 0xFF000003, 0x00808080};
  Pic diff(2, 2, before), same(2, 2, before), near(2, 2, before);
  Pic src(2, 2, after);
  // Difference keeps the source pixel where it differs from the destination and writes 0 where
  // they are equal. Match keeps the destination pixel where the two agree within the tolerance and
  // writes 0 elsewhere. The blue bytes differ by 1 and by 3, so tolerance 1 admits only the first.
  stamp_difference(diff.buf, src.buf, 0, 0);
  EXPECT_EQ(diff.all(), (std::vector<uint32_t>{0, 0x80102031, 0xFF000003, 0}));
  stamp_match(same.buf, src.buf, 0, 0, 0);
  EXPECT_EQ(same.all(), (std::vector<uint32_t>{0xFF102030, 0, 0, 0x00808080}));
  stamp_match(near.buf, src.buf, 0, 0, 1);  // one step apart counts as the same
  EXPECT_EQ(near.all(), (std::vector<uint32_t>{0xFF102030, 0x80102031, 0, 0x00808080}));
}

TEST_F(ObjectOps, CrossFadeWritesOnlyWhereAllThreeOverlap) {
  Pic dst(3, 3, std::vector<uint32_t>(9, 0xFFFFFFFF));
  Pic first(2, 2, std::vector<uint32_t>(4, 0x00000000));
  Pic second(3, 1, std::vector<uint32_t>(3, 0x80808080));
  // Weight 128 goes halfway from 0x00 to 0x80 in every byte, alpha included, giving 0x40; the
  // white destination does not enter the result.
  stamp_cross_fade(dst.buf, first.buf, second.buf, 1, 1, 128);
  // Only (1,1) and (2,1): the second source has one row, the first two columns.
  const uint32_t w = 0xFFFFFFFF, mid = 0x40404040;
  EXPECT_EQ(dst.all(), (std::vector<uint32_t>{w, w, w, w, mid, mid, w, w, w}));
}

TEST_F(ObjectOps, RegionCopyIsClippedToBothPictures) {
  Pic src(3, 2, {1, 2, 3, 4, 5, 6});
  Pic dst(2, 3);
  // Pixels keep their coordinates: only column 1, rows 0 to 1, lies in the rectangle and in both
  // pictures, so 2 and 5 land at (1, 0) and (1, 1) and the rest stays 0.
  stamp_copy_region(dst.buf, src.buf, PixelRect{1, 0, 9, 9});
  EXPECT_EQ(dst.all(), (std::vector<uint32_t>{0, 2, 0, 5, 0, 0}));
}

TEST_F(ObjectOps, CropBoxFollowsTheSelectedEdgesOnly) {
  // Alpha above 0x40 at (1,1) and (2,2) of a 4 x 4 picture.
  std::vector<uint32_t> px(16, 0x40000000);
  px[5] = 0xFF000001;
  px[10] = 0x41000002;
  Pic pic(4, 4, px);
  // Only alpha strictly above the threshold counts, and the box bounds are inclusive. 0x40 finds
  // (1, 1) and (2, 2), 0x41 finds only (1, 1), and 0xFF finds none, which returns false with the
  // whole picture. With only top and left selected, right and bottom stay at 3.
  struct Case {
    int64_t threshold;
    int edges;
    bool found;
    PixelRect want;
  } cases[] = {
      {0x40, 15, true, {1, 1, 2, 2}},  {0x40, kCropTop | kCropLeft, true, {1, 1, 3, 3}},
      {0x41, 15, true, {1, 1, 1, 1}},  {-5, 15, true, {0, 0, 3, 3}},  // every pixel counts
      {0xFF, 15, false, {0, 0, 3, 3}},                                // none: the whole picture
      {1000, 15, false, {0, 0, 3, 3}},
  };
  for (const Case& c : cases) {
    PixelRect box;
    EXPECT_EQ(crop_content_box(pic.buf, c.threshold, c.edges, box), c.found) << c.threshold;
    EXPECT_EQ(box.left, c.want.left) << c.threshold;
    EXPECT_EQ(box.top, c.want.top) << c.threshold;
    EXPECT_EQ(box.right, c.want.right) << c.threshold;
    EXPECT_EQ(box.bottom, c.want.bottom) << c.threshold;
  }
  Pic out(2, 2);
  // The rectangle is inclusive, so {1, 1, 2, 2} copies px[5], px[6], px[9] and px[10].
  crop_copy(out.buf, pic.buf, PixelRect{1, 1, 2, 2});
  EXPECT_EQ(out.all(), (std::vector<uint32_t>{0xFF000001, 0x40000000, 0x40000000, 0x41000002}));
}

// Each side is 3 plus its two margins: left and right for width, top and bottom for height. So {1,
// 2, 3, 4} gives 3 + 1 + 3 = 7 by 3 + 2 + 4 = 9. A side of 8192 is accepted, while 8193 and 0
// fail.
TEST_F(ObjectOps, MarginSizesAreCheckedInSixtyFourBits) {
  struct Case {
    Margins m;
    bool ok;
    int64_t w, h;
  } cases[] = {
      {{1, 2, 3, 4}, true, 7, 9},
      {{-1, 0, -1, -1}, true, 1, 2},
      {{-3, 0, 0, 0}, false, 0, 3},  // nothing left
      {{0, 0, 8189, 0}, true, 8192, 3},
      {{0, 0, 8190, 0}, false, 8193, 3},
      {{0, 8190, 0, 0}, false, 3, 8193},
      // 2^32 + 3 would narrow to 3 in 32 bits; int64 extremes must not overflow.
      {{int64_t{1} << 32, 0, 0, 0}, false, 0, 0},
      {{INT64_MAX, 0, INT64_MAX, 0}, false, 0, 0},
      {{INT64_MIN, 0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t w = 0, h = 0;
    EXPECT_EQ(margins_size(c.m, 3, 3, w, h), c.ok) << c.m.left << " " << c.m.right;
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

TEST_F(ObjectOps, MarginsFillWithTransparentGreyAndCutWhenNegative) {
  Pic src(2, 2, {1, 2, 3, 4});
  Pic grown(4, 3);
  // Left, top and right grow by one and bottom by none, so the source sits at (1, 1) of a 4 x 3
  // picture with kTransparentPixel on three sides.
  margins_copy(grown.buf, src.buf, Margins{1, 1, 1, 0});
  const uint32_t g = kTransparentPixel;
  EXPECT_EQ(grown.all(), (std::vector<uint32_t>{g, g, g, g, g, 1, 2, g, g, 3, 4, g}));
  Pic cut(1, 2);
  // A left margin of -1 drops the first column.
  margins_copy(cut.buf, src.buf, Margins{-1, 0, 0, 0});
  EXPECT_EQ(cut.all(), (std::vector<uint32_t>{2, 4}));
}

}  // namespace
}  // namespace zv
