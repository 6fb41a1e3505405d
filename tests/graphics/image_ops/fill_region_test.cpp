// Fills of a region and the horizontal alpha fade, whose weights are worked out by hand.
#include <gtest/gtest.h>

#include <limits>

#include "filter_pictures.h"
#include "graphics/image_ops/fill_region.h"

namespace zv {
namespace {

using test::kSample;
using test::Pic;

TEST(FillRegion, FillsTouchOnlyTheRegion) {
  Pic pic(3, 2, kSample);
  fill_pixels_view(pic.view(1, 0, 2, 0), 0x11223344);
  fill_alpha_view(pic.view(0, 1, 1, 1), 0x7F);
  EXPECT_EQ(pic.words(), (std::vector<uint32_t>{0x80102030, 0x11223344, 0x11223344, 0x7F804020,
                                                0x7F808080, 0xFFC8641E}));
}

TEST(FillRegion, AlphaFade) {
  struct Case {
    const char* name;
    int64_t from, to;
    int left;                       // the view's first picture column
    std::vector<int> opaque, half;  // alpha of rows with 255 and with 128, columns 0..5
  };
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {"from < to", 1, 4, 0, {255, 255, 170, 85, 0, 0}, {128, 128, 85, 42, 0, 0}},
      {"from > to", 4, 1, 0, {0, 0, 85, 170, 255, 255}, {0, 0, 42, 85, 128, 128}},
      {"from = to", 2, 2, 0, {255, 255, 255, 0, 0, 0}, {128, 128, 128, 0, 0, 0}},
      {"columns counted in the picture",
       1,
       4,
       2,
       {255, 255, 170, 85, 0, 0},
       {128, 128, 85, 42, 0, 0}},
      // (x - lo) * 255 / (hi - lo) is 127 for small x: weight 128.
      {"bounds at the ends of the range",
       kMin,
       kMax,
       0,
       {128, 128, 128, 128, 128, 128},
       {64, 64, 64, 64, 64, 64}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> px(12);
    for (int x = 0; x < 6; ++x) {
      px[x] = 0xFF123456;
      px[6 + x] = 0x80654321;
    }
    Pic pic(6, 2, px);
    fill_alpha_fade(pic.view(c.left, 0, 5, 1), c.left, c.from, c.to);
    const std::vector<uint32_t> got = pic.words();
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(got[x], uint32_t(c.opaque[x]) << 24 | 0x123456) << c.name << " column " << x;
      EXPECT_EQ(got[6 + x], uint32_t(c.half[x]) << 24 | 0x654321) << c.name << " column " << x;
    }
  }
}

}  // namespace
}  // namespace zv
