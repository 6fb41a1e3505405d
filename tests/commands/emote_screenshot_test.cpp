// A character drawn by the test driver through the software renderer, in a game compiled by
// zvcom and run by the engine headless with the driver named in the player's settings. The
// screenshot is compared with a reference worked out here: the canvas shows the character's
// 2 x 2 texture stretched to 4 x 4 by bilinear sampling, with value1 from EMOTE in green and the
// advanced-time mark in blue, and black everywhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/decode/picture.h"
#include "test_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 128, kScreenH = 24;
constexpr int kCharX = 10, kCharY = 6;

const char kScript[] = R"(label SYSTEM_START
LAYER_IMAGE path="canvas" number=0 file="" width=128 height=24 gpu_canvas=1
LAYER_IMAGE path="chara" number=1 file="chara.psb" x=10 y=6
EMOTE path="chara" number=1 value1=10000
loop
  wait 1
end
)";

// Red of the four texels, left to right and top to bottom.
constexpr uint8_t kRed[2][2] = {{0x00, 0xF0}, {0x80, 0x20}};

std::string character_file() {
  std::string bytes = "FAKE";
  bytes += '\x02';
  bytes += '\x02';
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      bytes += std::string{'\0', '\0', static_cast<char>(kRed[y][x]), '\xFF'};
  return bytes;
}

// The red of pixel (px, py) of the 4 x 4 stretch: bilinear between texel centres, clamped.
double stretched_red(int px, int py) {
  auto coord = [](int p) { return std::clamp((p + 0.5) / 2.0 - 0.5, 0.0, 1.0); };
  const double tx = coord(px), ty = coord(py);
  const double top = kRed[0][0] * (1 - tx) + kRed[0][1] * tx;
  const double bottom = kRed[1][0] * (1 - tx) + kRed[1][1] * tx;
  return top * (1 - ty) + bottom * ty;
}

TEST(EmoteScreenshot, TheDriverDrawsThroughTheSoftwareRendererIntoTheCanvas) {
  fs::path dir = fs::temp_directory_path() / ("zv_emote_shot_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "game.zvp") << "title_id = zv-emote-shot\nwidth = " << kScreenW
                                  << "\nheight = " << kScreenH
                                  << "\nsound = 0\nscript = main.zvs\n";
  std::ofstream(dir / "main.zvs") << kScript;
  std::ofstream(dir / "zvemote.txt") << ZV_FAKE_EMOTE << "\n";
  test::put(dir / "chara.psb", character_file());
  ASSERT_EQ(test::compile_and_run(dir, "zv-emote-shot", 5), 0) << test::slurp(dir / "stderr.txt");

  Picture shot;
  ASSERT_TRUE(test::read_screenshot(dir / "shot.png", shot));
  ASSERT_EQ(shot.width, kScreenW);
  ASSERT_EQ(shot.height, kScreenH);
  int differing = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * kScreenW + x) * 4;
      const bool in = x >= kCharX && x < kCharX + 4 && y >= kCharY && y < kCharY + 4;
      const double want[3] = {in ? 255.0 : 0.0, in ? 255.0 : 0.0,
                              in ? stretched_red(x - kCharX, y - kCharY) : 0.0};
      for (int k = 0; k < 3; ++k) {
        if (std::abs(p[k] - want[k]) > 1.0) {
          ++differing;
          ADD_FAILURE() << "pixel " << x << "," << y << " byte " << k << " is " << int(p[k])
                        << ", want " << want[k];
        }
      }
      if (differing > 8) break;
    }
  }
  picture_free(shot);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
