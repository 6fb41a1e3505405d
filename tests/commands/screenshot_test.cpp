// Scripts compiled by zvcom and run by the engine headless. A small scene's screenshot is checked
// pixel by pixel against the drawing rules worked out here: an opaque background, a panel at half
// opacity, an opaque square moved onto the panel (drawn only where it ended), a picture with
// per-pixel alpha hanging over the corner of the screen, and a hidden layer that draws nothing.
// Scripts that draw before any window was composed run on the kernels chosen at start-up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/picture_files.h"
#include "storage/codecs.h"
#include "test_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 128, kScreenH = 32;

struct Bgra {
  int b, g, r, a;
};

Bgra background(int x, int y) {
  return {x * 2, y * 8, 0x40, 255};
}
Bgra sprite(int x, int y) {
  return {255 - x * 3, 0x20, y * 10, (x * 13 + y * 7) & 0xFF};
}
constexpr Bgra kPanel{0x10, 0xF0, 0x90, 255};
constexpr Bgra kRed{0, 0, 0xFF, 255};

// Where each picture lands on the screen.
struct Placement {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr Placement kSprite{100, 20, 40, 20}, kPanelAt{8, 4, 16, 8}, kRedAt{20, 8, 4, 4};

std::vector<uint8_t> picture_file(int w, int h, int bpp, Bgra (*colour)(int, int)) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Bgra c = colour(x, y);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
      p[3] = static_cast<uint8_t>(c.a);
    }
  }
  return test::make_bmp(w, h, bpp, px);
}

// d + floor((s - d) * k / 256) on each colour byte.
void blend(Bgra& d, const Bgra& s, int k) {
  int* dc[3] = {&d.b, &d.g, &d.r};
  const int sc[3] = {s.b, s.g, s.r};
  for (int i = 0; i < 3; ++i) *dc[i] += ((sc[i] - *dc[i]) * k) >> 8;
}

Bgra expected(int x, int y) {
  Bgra d = background(x, y);
  if (kPanelAt.contains(x, y)) blend(d, kPanel, 128);  // layer opacity 128 of 256
  if (kRedAt.contains(x, y)) d = kRed;
  if (kSprite.contains(x, y)) {
    Bgra s = sprite(x - kSprite.x, y - kSprite.y);
    if (s.a == 0) s = {0x80, 0x80, 0x80, 0};  // transparent pixels are normalised on loading
    blend(d, s, s.a + 1);
  }
  return d;
}

using test::put;
using test::slurp;

// A fresh game folder <tmp>/zv_layer_image_<tag>_<pid> of a 128 x 32 screen running main.zvs.
fs::path game_folder(const std::string& tag, const std::string& script) {
  fs::path dir =
      fs::temp_directory_path() / ("zv_layer_image_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "cg");
  put(dir / "game.zvp", "title_id = zv-layer-image-" + tag +
                            "\ncaption = \"shot\"\nwidth = 128\nheight = 32\n"
                            "show_window = 1\nsound = 0\nwindow_frame = 1\nimage_order = bmp png\n"
                            "sound_order = ogg wav\nscript = main.zvs\n");
  put(dir / "main.zvs", script);
  return dir;
}

// Compiles the folder made by game_folder(tag) and runs it headless for `frames` frames with a
// screenshot and a dump; returns the engine's exit status (-1 when zvcom failed).
int compile_and_run(const fs::path& dir, const std::string& tag, int frames) {
  return test::compile_and_run(dir, "zv-layer-image-" + tag, frames, true);
}

TEST(LayerImageScreenshot, SmallSceneMatchesPixelByPixel) {
  fs::path dir =
      game_folder("shot",
                  "label SYSTEM_START\n"
                  "LAYER_IMAGE path=\"bg\" number=0 file=\"cg/bg\"\n"
                  "LAYER_IMAGE path=\"sprite\" number=1 file=\"cg/sprite\" x=100 y=20\n"
                  "LAYER_IMAGE path=\"panel\" number=2 file=\"cg/panel\" x=8 y=4 alpha=128\n"
                  "LAYER_IMAGE path=\"red\" number=3 file=\"cg/red\" x=60 y=0\n"
                  "LAYER_IMAGE path=\"hidden\" number=4 file=\"cg/panel\" visible=0\n"
                  "LAYER_IMAGE path=\"red\" number=3 x=20 y=8\n"
                  "loop\n  wait 60\nend\n");
  put(dir / "cg" / "bg.bmp", picture_file(kScreenW, kScreenH, 24, background));
  put(dir / "cg" / "sprite.bmp", picture_file(kSprite.w, kSprite.h, 32, sprite));
  put(dir / "cg" / "panel.bmp",
      picture_file(kPanelAt.w, kPanelAt.h, 24, [](int, int) { return kPanel; }));
  put(dir / "cg" / "red.bmp", picture_file(kRedAt.w, kRedAt.h, 24, [](int, int) { return kRed; }));
  ASSERT_EQ(compile_and_run(dir, "shot", 2), 0) << slurp(dir / "stderr.txt");

  Picture shot;
  ASSERT_TRUE(test::read_screenshot(dir / "shot.png", shot));
  ASSERT_EQ(shot.width, kScreenW);
  ASSERT_EQ(shot.height, kScreenH);
  int wrong = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * kScreenW + x) * 4;
      Bgra e = expected(x, y);
      if (p[0] == e.b && p[1] == e.g && p[2] == e.r) continue;
      if (++wrong <= 10)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " "
                      << int(p[2]) << ", expected " << e.b << " " << e.g << " " << e.r;
    }
  }
  EXPECT_EQ(wrong, 0);
  picture_free(shot);
  fs::remove_all(dir);
}

// Group canvases made, resized and drawn into in the first frame, before any window was composed.
TEST(LayerImageEngineRun, GroupsSizedInTheFirstFrameRunCleanly) {
  const char* scripts[] = {
      "LAYER_IMAGE path=\"g/\" order=2 width=60 height=30\nwait 1\n",
      "LAYER_IMAGE path=\"g/\" order=2 width=60 height=30\n"
      "LAYER_IMAGE path=\"g/\" width=20 height=90\nwait 1\n",
      "LAYER_IMAGE path=\"g/\" order=2 width=60 height=30\n"
      "LAYER_IMAGE path=\"g/h/\" order=1 width=8 height=8\n"
      "LAYER_IMAGE path=\"g/\" width=10 height=10\nwait 1\n",
  };
  for (const char* lines : scripts) {
    SCOPED_TRACE(lines);
    fs::path dir = game_folder(
        "first_frame", std::string("label SYSTEM_START\n") + lines + "loop\n  wait 60\nend\n");
    ASSERT_EQ(compile_and_run(dir, "first_frame", 2), 0) << slurp(dir / "stderr.txt");
    EXPECT_EQ(slurp(dir / "vars.json").rfind("{\"frames\": 2, \"error\": null", 0), 0u)
        << slurp(dir / "vars.json");
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace zv
