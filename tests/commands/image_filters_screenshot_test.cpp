// Five IMAGE_PROCESS filters chained by a game compiled by zvcom and run by the engine headless:
// brightness, mirror, a threshold over the top rows, a fill of a corner, and a flip into a second
// layer. The screenshot must match, pixel for pixel, the same steps done here on the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/decode/picture.h"
#include "graphics/decode/picture_files.h"
#include "test_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The picture sits at the screen's top-left and its flipped copy at (24, 4), the x and y that
// kScript gives layer copy; the two never overlap.
constexpr int kScreenW = 128, kScreenH = 16;
constexpr int kPicW = 16, kPicH = 8;
constexpr int kCopyX = 24, kCopyY = 4;

// A black background lies under pic, whose filters run in order. The flip writes into a new layer,
// copy, which is placed afterwards, and the closing loop keeps the game running.
const char kScript[] = R"(label SYSTEM_START
LAYER_IMAGE path="bg" file="cg/bg" order=0
LAYER_IMAGE path="pic" file="cg/pic" order=1
IMAGE_PROCESS a="pic" brightness v=160
IMAGE_PROCESS a="pic" mirror
IMAGE_PROCESS a="pic" threshold v=120 y2=3
IMAGE_PROCESS a="pic" fill_colour v=0x00FF00 x1=12 y1=4 x2=15 y2=7
IMAGE_PROCESS a="pic" b="copy" flip
LAYER_IMAGE path="copy" x=24 y=4 order=2
loop
  wait 60
end
)";

using Rgb = std::array<int, 3>;  // blue, green, red
using Grid = std::vector<std::vector<Rgb>>;

Grid source_picture() {
  Grid g(kPicH, std::vector<Rgb>(kPicW));
  // Every pixel differs: blue rises by 16 per column, red falls by 16 per column and green rises
  // by 32 per row, all within 0..255.
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) g[y][x] = {x * 16, y * 32, 255 - x * 16};
  return g;
}

// The five steps, each as plainly as its rule says.
Grid reference_steps(Grid g) {
  // brightness v=160 is modelled as adding 32 to each channel, clamped, so red 255 stays 255 and
  // blue 240 becomes 255.
  for (auto& row : g)
    for (Rgb& p : row)
      for (int& c : p) c = std::min(255, c + 32);
  for (auto& row : g) std::reverse(row.begin(), row.end());
  for (int y = 0; y <= 3; ++y)
    for (Rgb& p : g[y]) {
      // Rows 0..3 (y2=3) are thresholded on the sum of channels. For example, source column 15 of
      // row 0 (column 0 after the mirror) becomes 255, 32, 47 after brightness, which sums to 334
      // and so turns black.
      const int v = p[0] + p[1] + p[2] >= 360 ? 255 : 0;
      p = {v, v, v};
    }
  // The fill covers x1..x2 and y1..y2 inclusive, and v=0x00FF00 is pure green.
  for (int y = 4; y <= 7; ++y)
    for (int x = 12; x <= 15; ++x) g[y][x] = {0, 255, 0};
  // The flip is not applied here; instead, the comparison reads copy's rows from the bottom up.
  return g;
}

std::vector<uint8_t> bmp_of(const Grid& g, int w, int h) {
  // Four bytes per pixel in blue, green, red order, with the fourth byte left 0.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(g[y][x][c]);
  return test::make_bmp(w, h, 24, px);
}

TEST(FilterScreenshot, FiveChainedFiltersMatchTheReference) {
  fs::path dir = fs::temp_directory_path() / ("zv_filter_shot_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "cg");
  std::ofstream(dir / "game.zvp") << "title_id = zv-filter-shot\nwidth = " << kScreenW
                                  << "\nheight = " << kScreenH
                                  << "\nsound = 0\nimage_order = bmp\nscript = main.zvs\n";
  std::ofstream(dir / "main.zvs") << kScript;
  test::put(dir / "cg" / "bg.bmp",
            bmp_of(Grid(kScreenH, std::vector<Rgb>(kScreenW, Rgb{0, 0, 0})), kScreenW, kScreenH));
  test::put(dir / "cg" / "pic.bmp", bmp_of(source_picture(), kPicW, kPicH));
  ASSERT_EQ(test::compile_and_run(dir, "zv-filter-shot", 3), 0) << test::slurp(dir / "stderr.txt");

  Picture shot;
  ASSERT_TRUE(test::read_screenshot(dir / "shot.png", shot));
  ASSERT_EQ(shot.width, kScreenW);
  ASSERT_EQ(shot.height, kScreenH);
  const Grid pic = reference_steps(source_picture());
  int wrong = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      Rgb want = {0, 0, 0};
      if (x < kPicW && y < kPicH) want = pic[y][x];
      const int cx = x - kCopyX, cy = y - kCopyY;
      // Vertical flip: screen row 4 (cy = 0) shows reference row 7.
      if (cx >= 0 && cx < kPicW && cy >= 0 && cy < kPicH) want = pic[kPicH - 1 - cy][cx];
      const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * kScreenW + x) * 4;
      const Rgb got = {p[0], p[1], p[2]};
      // Only the first five mismatches are reported, but every one is counted.
      if (got != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": got " << got[0] << " " << got[1] << " "
                      << got[2] << ", want " << want[0] << " " << want[1] << " " << want[2];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  picture_free(shot);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
