// A two-line message with an outline, drawn by a message-window thread of a game compiled by
// zvcom and run by the engine headless. The screenshot is checked by rules, not pixel goldens:
// the ink lies inside the window's box and nothing outside it changed, both lines have ink, and
// the outline's colour surrounds the glyphs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The window covers x 20..139 and y 12..51 of the 160x64 screen. Its position matches the x=20
// y=12 given to win in kScript.
constexpr int kScreenW = 160, kScreenH = 64;
constexpr int kWinX = 20, kWinY = 12, kWinW = 120, kWinH = 40;

// The main thread sets font slot 0 to white and slot 1 to red, starts the window thread, and
// writes a two-line message. The window thread redraws whenever the buffer changes. It walks the
// class string until E or its end, and draws each character first in slot 1 with v=1 and then in
// slot 0. The pen starts at (4,4) inside the window. A newline sends x back to 4 and moves y down
// by 16.
const char kScript[] = R"(label SYSTEM_START
LAYER_IMAGE path="bg" number=0 file="cg/bg"
FONT_SET size=12 height=12 colour1=0xFFFFFF gradient=0 blend=1
FONT_SET slot=1 size=12 height=12 colour1=0xFF0000 gradient=0 blend=1
THREAD_START path="window" label="window" order=1
> AB あい
> CD
loop
  wait 60
end

text shown = ""
label window
LAYER_IMAGE path="win" number=1 file="cg/win" x=20 y=12
loop
  if $text_classes != "" && $text_buffer != shown
    shown = $text_buffer
    call draw_block
  end
  wait 1
end

text block = ""
text kinds = ""
text kind = ""
text c = ""
int i = 0
int x = 0
int y = 0
int step = 0
label draw_block
block = $text_buffer
kinds = $text_classes
x = 4
y = 4
i = 1
loop
  ARRAY source=&kinds dest=&kind substring position=i count=1
  if kind == "E" || kind == ""
    break
  end
  ARRAY source=&block dest=&c substring position=i count=1
  FONT_GET char=c advance target=&step
  if c == "\n"
    x = 4
    y += 16
  else
    IMAGE_PROCESS a="win" a_number=1 font_slot v=1
    IMAGE_PROCESS a="win" a_number=1 text=c x1=x y1=y draw_text v=1
    IMAGE_PROCESS a="win" a_number=1 font_slot v=0
    IMAGE_PROCESS a="win" a_number=1 text=c x1=x y1=y draw_text
    x += step
  end
  i += 1
end
return
)";

using test::put;
using test::slurp;

// Fills w*h pixels in the order bgr's low byte, then its middle byte, then its high byte, then
// 255. make_bmp then writes them as a 24-bit BMP. For example, 0x404040 gives 0x40 in every colour
// byte.
std::vector<uint8_t> solid_bmp(int w, int h, uint32_t bgr) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = bgr & 0xFF;
    px[i + 1] = (bgr >> 8) & 0xFF;
    px[i + 2] = (bgr >> 16) & 0xFF;
    px[i + 3] = 255;
  }
  return test::make_bmp(w, h, 24, px);
}

// Starts inverted, so the first add sets all four edges. A box that never receives a point keeps
// right and bottom at -1.
struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  void add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

TEST(TextScreenshot, OutlinedMessageInTheWindowOnly) {
  // The process id in the name keeps concurrent runs apart, and remove_all clears any leftovers
  // from an earlier run.
  fs::path dir = fs::temp_directory_path() / ("zv_text_shot_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "cg");
  std::ofstream(dir / "game.zvp") << "title_id = zv-text-shot\nwidth = " << kScreenW
                                  << "\nheight = " << kScreenH
                                  << "\nsound = 0\nimage_order = bmp\nscript = main.zvs\n";
  std::ofstream(dir / "main.zvs") << kScript;
  put(dir / "cg" / "bg.bmp", solid_bmp(kScreenW, kScreenH, 0x000000));
  put(dir / "cg" / "win.bmp", solid_bmp(kWinW, kWinH, 0x404040));
  // Compiles the game and runs it for 4 frames. A nonzero status prints the engine's stderr, and
  // -1 means the compiler failed.
  ASSERT_EQ(test::compile_and_run(dir, "zv-text-shot", 4), 0) << test::slurp(dir / "stderr.txt");

  Picture shot;
  ASSERT_TRUE(test::read_screenshot(dir / "shot.png", shot));
  ASSERT_EQ(shot.width, kScreenW);
  Box white, red;
  int outside = 0, line1 = 0, line2 = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      // The screenshot's pixels are 4 bytes each, in rows of kScreenW.
      const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * kScreenW + x) * 4;
      bool in_window = x >= kWinX && x < kWinX + kWinW && y >= kWinY && y < kWinY + kWinH;
      if (!in_window) {
        // The background is black, so any nonzero colour byte outside the window counts as drawing
        // there.
        outside += (p[0] | p[1] | p[2]) != 0;
        continue;
      }
      // The first line is drawn from y 12+4 = 16 and the second from 16+16 = 32. That equals
      // kWinY+20, which is where the line count splits.
      if (p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0) {
        white.add(x, y);
        (y < kWinY + 20 ? line1 : line2)++;
      }
      // Red ink has byte 2 high and bytes 0 and 1 low.
      if (p[2] > 0xC0 && p[1] < 0x60 && p[0] < 0x60) red.add(x, y);
    }
  }
  // Freed before the checks, so a failing EXPECT does not skip it.
  picture_free(shot);
  EXPECT_EQ(outside, 0) << "nothing is drawn outside the window";
  // The first line draws four characters and the second two, hence the larger lower bound.
  EXPECT_GT(line1, 20);
  EXPECT_GT(line2, 10);
  // The outline is the glyphs stamped one pixel around: its box holds the ink's box with a
  // margin on every side.
  EXPECT_LT(red.left, white.left);
  EXPECT_LT(red.top, white.top);
  EXPECT_GT(red.right, white.right);
  EXPECT_GT(red.bottom, white.bottom);
  // The ink cannot start before the pen's 4-pixel offset inside the window.
  EXPECT_GE(white.left, kWinX + 4);
  EXPECT_GE(white.top, kWinY + 4);
  // Reached only when no ASSERT failed, so a failed run leaves its folder behind.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
