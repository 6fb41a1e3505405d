// The rectangle, volume and MPEG-kind rules of the windowed movie and the media window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movie/media_rules.h"

namespace zv {
namespace {

MediaView view(int64_t sw, int64_t sh, int64_t pw, int64_t ph, int64_t ox, int64_t oy,
               int64_t dw = 0, int64_t dh = 0, bool fill = false) {
  return MediaView{sw, sh, pw, ph, ox, oy, dw, dh, fill};
}

TEST(MediaRules, Rectangles) {
  enum Rule { Scaled, Area, Window };
  struct Case {
    Rule rule;
    MediaView v;
    int64_t x, y, w, h;
    MediaRect want;
  } cases[] = {
      // 640 x 480 shown at 1280 x 960: mode 1 scales the position, mode 0 does not.
      {Scaled, view(640, 480, 1280, 960, 0, 0), 10, 20, 320, 240, {20, 40, 640, 480}},
      {Area, view(640, 480, 1280, 960, 0, 0), 10, 20, 320, 240, {10, 20, 640, 480}},
      {Window, view(640, 480, 1280, 960, 0, 0), 10, 20, 320, 240, {10, 20, 640, 480}},
      // A present offset (full screen, centred) moves every rule's rectangle.
      {Scaled, view(640, 480, 960, 720, 160, 0), 10, 10, 64, 48, {175, 15, 96, 72}},
      {Area, view(640, 480, 960, 720, 160, 0), 10, 10, 64, 48, {170, 10, 96, 72}},
      {Window, view(640, 480, 960, 720, 160, 0), 10, 10, 64, 48, {170, 10, 96, 72}},
      // Positions round towards zero; sizes divide in integers.
      {Scaled, view(3, 3, 2, 2, 0, 0), -1, 2, 2, 2, {0, 1, 1, 1}},
      // A zero screen side leaves that side unscaled.
      {Scaled, view(0, 0, 1280, 960, 5, 6), 10, 20, 320, 240, {15, 26, 320, 240}},
      {Area, view(0, 480, 1280, 960, 0, 0), 10, 20, 320, 240, {10, 20, 320, 480}},
      // Fill keeping the aspect ratio: the largest 4:3 rectangle centred in the display.
      {Area,
       view(640, 480, 1920, 1440, -320, -180, 1280, 1080, true),
       0,
       0,
       640,
       480,
       {0, 60, 1280, 960}},
      {Area,
       view(640, 480, 2000, 1500, 0, 0, 1600, 900, true),
       10,
       0,
       320,
       240,
       {210, 0, 600, 450}},
      // Script values far out of range neither overflow nor trap.
      {Scaled,
       view(1, 1, 3, 3, 0, 0),
       INT64_MAX,
       INT64_MIN,
       INT64_MAX,
       1,
       {INT64_MIN, INT64_MIN, INT64_MAX - 2, 3}},
  };
  for (const Case& c : cases) {
    MediaRect got = c.rule == Scaled ? movie_rect_scaled(c.v, c.x, c.y, c.w, c.h)
                    : c.rule == Area ? movie_rect_area(c.v, c.x, c.y, c.w, c.h)
                                     : media_window_rect(c.v, c.x, c.y, c.w, c.h);
    EXPECT_EQ(got, c.want) << "rule " << c.rule << " x " << c.x << " y " << c.y << " -> "
                           << got.left << "," << got.top << " " << got.width << "x" << got.height;
  }
}

TEST(MediaRules, VolumeIsClampedBeforeTheLogarithm) {
  struct Case {
    int64_t volume;
    int hundredths, permille;
  } cases[] = {
      {256, 0, 1000},  {128, -1204, 500},      {1, -9632, 3},  {0, -10000, 0},
      {-5, -10000, 0}, {INT64_MIN, -10000, 0}, {300, 0, 1000}, {INT64_MAX, 0, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movie_volume_hundredths(c.volume), c.hundredths) << c.volume;
    EXPECT_EQ(movie_volume_permille(c.volume), c.permille) << c.volume;
  }
}

TEST(MediaRules, MpegKindOfTheFirstBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    int kind;
  } cases[] = {
      {{0, 0, 1, 0xBA, 0x44}, 2},
      {{0, 0, 1, 0xBA, 0x21}, 1},
      {{0, 0, 1, 0xBA, 0x80}, 255},
      {{0, 0, 1, 0xBA, 0x7F}, 2},
      {{0, 0, 1, 0xB3, 0x21}, 255},
      {{0, 0, 1, 0xBA}, 255},
      {{}, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(mpeg_kind_of(c.bytes.data(), c.bytes.size()), c.kind);
}

}  // namespace
}  // namespace zv
