// Flips, mirror and the mosaic's block grid, which is laid from the picture's centre.
#include <gtest/gtest.h>

#include "filter_pictures.h"
#include "graphics/image_ops/filter_layout.h"

namespace zv {
namespace {

using test::kSample;
using test::Pic;

TEST(FilterLayout, FlipAndMirror) {
  Pic src(3, 2, kSample), flipped(3, 2), mirrored(3, 2), part(2, 2);
  filter_flip_rows(flipped.view(), src.view());
  EXPECT_EQ(flipped.words(), (std::vector<uint32_t>{0xFF804020, 0x00808080, 0xFFC8641E, 0x80102030,
                                                    0xFF000000, 0x40FFFFFF}));
  filter_mirror_rows(mirrored.view(), src.view());
  EXPECT_EQ(mirrored.words(), (std::vector<uint32_t>{0x40FFFFFF, 0xFF000000, 0x80102030, 0xFFC8641E,
                                                     0x00808080, 0xFF804020}));
  // Columns 1..2 only.
  filter_mirror_rows(part.view(), src.view(1, 0, 2, 1));
  EXPECT_EQ(part.words(), (std::vector<uint32_t>{0x40FFFFFF, 0xFF000000, 0xFFC8641E, 0x00808080}));
}

TEST(FilterLayout, MosaicBlocksMeetAtTheCentre) {
  // 3 x 2, centre (1, 1): the borders are at column 1 and row 1, so the left column and the top
  // row are blocks of their own, whatever the block size beyond 1.
  const std::vector<uint32_t> split3x2 = {0x80102030, 0xFF7F7F7F, 0x407F7F7F,
                                          0xFF804020, 0x00A4724F, 0xFFA4724F};
  for (int block : {2, 256}) {
    Pic src(3, 2, kSample), out(3, 2);
    filter_mosaic(out.view(), src.view(), block, 1, 1);
    EXPECT_EQ(out.words(), split3x2) << block;
  }
  Pic same(3, 2, kSample), out(3, 2);
  filter_mosaic(out.view(), same.view(), 0, 1, 1);
  EXPECT_EQ(out.words(), kSample) << "block 0 counts as 1";

  // 4 x 4 with blocks of 3 centred at (2, 2): the borders at -1, 2, 5 give four 2 x 2 blocks
  // (an uncentred grid would give 3 + 1). Blue = 10x + 40y, green 0x20, red 0x40 + x, and the
  // alpha of each pixel is its own.
  std::vector<uint32_t> px(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      px[y * 4 + x] = (uint32_t(y * 4 + x) * 16) << 24 | uint32_t(0x40 + x) << 16 | 0x2000 |
                      uint32_t(10 * x + 40 * y);
  const uint32_t block_colour[2][2] = {{0x402019, 0x42202D}, {0x402069, 0x42207D}};
  Pic grid(4, 4, px), mosaic(4, 4);
  filter_mosaic(mosaic.view(), grid.view(), 3, 2, 2);
  const std::vector<uint32_t> got = mosaic.words();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(got[y * 4 + x], (px[y * 4 + x] & 0xFF000000) | block_colour[y / 2][x / 2])
          << x << "," << y;
}

}  // namespace
}  // namespace zv
