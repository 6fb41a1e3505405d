// The CPU presenter on the headless backend, and the screenshot file.
#include <png.h>

#include <cstdio>
#include <functional>

#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "display/present.h"
#include "graphics/image_ops/resize_scalers.h"
#include "graphics/layers/layer_fixture.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace zv::test {
namespace {

class Present : public LayerTree {
 protected:
  void SetUp() override {
    platform::headless_reset();
    platform::set_backend(platform::headless_backend());
    LayerTree::SetUp();
    reset_presenter();
    ASSERT_TRUE(create_window(window_record(0), WindowSetup{"t"}));
  }
  void TearDown() override {
    reset_presenter();
    LayerTree::TearDown();
  }
  const platform::HeadlessFrame& shown() { return platform::headless_last_frame(0); }
  uint32_t shown_at(int x, int y) {
    return shown().pixels[static_cast<size_t>(y) * shown().width + x];
  }
  int step() {
    int r = compose_windows();
    present_windows();
    end_of_frame_reset();
    return r;
  }
};

// A headless engine run sends 1:1 frames straight from the composed picture instead of through
// the output copy; what reaches the screen must not differ.
class PresentEitherWay : public Present, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    engine().headless = GetParam();
    Present::SetUp();
  }
  void TearDown() override {
    Present::TearDown();
    engine().headless = false;
  }
};
INSTANTIATE_TEST_SUITE_P(Headless, PresentEitherWay, testing::Bool());

TEST_P(PresentEitherWay, OneToOneSendsOnlyThePaintRect) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  ASSERT_EQ(step(), 0);
  ASSERT_EQ(shown().width, kW);
  EXPECT_EQ(shown_at(0, 0), 0xFF102030u);
  // A change the layer tree does not know about is not sent; the damaged rectangle is.
  std::memset(pixel_row(frame(), 20) + 40 * 4, 0xEE, 4);
  ObjectNode* dot = image(w0(), "dot", 1, 2, 2, 1, 1, 0xFFFFFFFF);
  (void)dot;
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(shown_at(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(shown_at(40, 20), 0xFF102030u);
  std::vector<platform::PresentRect> sent = platform::headless_last_rects(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].x, 2);
  EXPECT_EQ(sent[0].y, 2);
  EXPECT_EQ(sent[0].w * sent[0].h, 1);
  // No change, no output.
  const int sends = platform::headless_present_count(0);
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(platform::headless_present_count(0), sends);
}

TEST_F(Present, HiddenWindowIsBlackEveryFrame) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  ASSERT_EQ(step(), 0);
  window_record(0).visible = 0;
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(shown_at(5, 5), 0u);
  window_record(0).visible = 1;
  ObjectNode* dot = image(w0(), "dot", 1, 2, 2, 1, 1, 0xFFFFFFFF);
  (void)dot;
  redraw_window(window_record(0));
  EXPECT_EQ(shown_at(5, 5), 0xFF102030u);
}

TEST_F(Present, WindowOfOtherSizeShowsTheScaledFrame) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF000000);
  image(w0(), "corner", 1, kW - 1, kH - 1, 1, 1, 0xFFFFFFFF);
  ASSERT_EQ(step(), 0);
  DisplayGeometry& g = display_geometry();
  g.client_w = kW * 2;
  g.client_h = kH * 2;
  recompute_present_size();
  for (uint8_t filter : {0, 1}) {
    g.filter = filter;
    redraw_window(window_record(0));
    ASSERT_EQ(shown().width, kW * 2);
    EXPECT_EQ(shown_at(kW * 2 - 1, kH * 2 - 1), 0xFFFFFFFFu);
    EXPECT_EQ(shown_at(0, 0), 0xFF000000u);
  }
}

TEST_F(Present, FullScreenWithoutScalingIsCentredOnBlack) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF336699);
  DisplayGeometry& g = display_geometry();
  g.fullscreen = true;
  g.mode = ScaleMode::None;
  g.client_w = 100;
  g.client_h = 60;
  g.monitor_w = 100;
  g.monitor_h = 60;
  recompute_present_size();
  ASSERT_EQ(step(), 0);
  ASSERT_EQ(shown().width, 100);
  const int ox = (100 - kW) / 2, oy = (60 - kH) / 2;
  EXPECT_EQ(shown_at(ox, oy), 0xFF336699u);
  EXPECT_EQ(shown_at(ox + kW - 1, oy + kH - 1), 0xFF336699u);
  EXPECT_EQ(shown_at(ox - 1, oy), 0u);
  EXPECT_EQ(shown_at(ox, oy + kH), 0u);
  // The next change sends the frame's place only; the letterbox stays as it was.
  image(w0(), "dot", 1, 0, 0, 1, 1, 0xFFFFFFFF);
  ASSERT_EQ(step(), 0);
  std::vector<platform::PresentRect> sent = platform::headless_last_rects(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].x, ox);
  EXPECT_EQ(sent[0].y, oy);
  EXPECT_EQ(sent[0].w, kW);
  EXPECT_EQ(sent[0].h, kH);
  EXPECT_EQ(shown_at(ox, oy), 0xFFFFFFFFu);
  // Fit: the frame fills the height, centred across.
  g.mode = ScaleMode::Fit;
  recompute_present_size();
  EXPECT_EQ(g.present_h, 60);
  EXPECT_EQ(g.present_w, kW * 60 / kH);
  redraw_window(window_record(0));
  EXPECT_EQ(shown_at(50, 30), 0xFF336699u);
  EXPECT_EQ(shown_at(0, 30), 0u);
  // The frame moved and grew: everything was sent, letterbox included.
  EXPECT_TRUE(platform::headless_last_rects(0).empty());
}

// The screenshot holds window 0's frame as the window shows it: its colours, and opaque however
// much of the frame was never drawn or drawn with alpha.
TEST_F(Present, ScreenshotIsTheOpaqueFrameOfWindowZero) {
  struct Case {
    const char* name;
    std::function<void()> draw;
  } cases[] = {
      {"nothing drawn", [] {}},
      {"opaque background and a translucent dot",
       [this] {
         image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
         image(w0(), "dot", 1, 3, 4, 1, 1, 0x80FFFFFF);
       }},
      {"translucent picture over an undrawn frame",
       [this] { image(w0(), "half", 0, 8, 8, 16, 8, 0x40A0B0C0); }},
  };
  const std::string path = std::string(ZV_BINARY_DIR) + "/display_screenshot_test.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw();
    ASSERT_EQ(step(), 0);
    ASSERT_TRUE(write_screenshot(path));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    EXPECT_EQ(img.format & PNG_FORMAT_FLAG_ALPHA, 0u);  // no alpha channel at all
    img.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> data(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, data.data(), 0, nullptr));
    ASSERT_EQ(img.width, static_cast<unsigned>(kW));
    ASSERT_EQ(img.height, static_cast<unsigned>(kH));
    int wrong = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
      uint32_t want = (load_u32(frame().pixels + i) & 0xFFFFFFu) | 0xFF000000u;
      wrong += load_u32(data.data() + i) != want;
    }
    EXPECT_EQ(wrong, 0);
    std::remove(path.c_str());
    destroy_object_trees();
    start(kW, kH);
    reset_presenter();
    ASSERT_TRUE(create_window(window_record(0), WindowSetup{"t"}));
  }
}

}  // namespace
}  // namespace zv::test

namespace zv::test {
namespace {

// An overlay of one colour over a rectangle, moved and changed by the test.
struct FakeOverlay {
  Rect area = kEmptyRect;
  uint32_t colour = 0xFF00FF00;
  bool changed = false;
  int draws = 0;
};
FakeOverlay g_fake_overlay;

const PresentOverlay kFakeOverlay = {
    [] { return g_fake_overlay.area; },
    [] { return g_fake_overlay.changed; },
    [](PixelBuffer& out) {
      const Rect r =
          rect_intersect(g_fake_overlay.area, Rect{0, 0, out.width - 1LL, out.height - 1LL});
      for (int64_t y = r.y1; y <= r.y2; ++y)
        for (int64_t x = r.x1; x <= r.x2; ++x)
          std::memcpy(pixel_row(out, static_cast<int>(y)) + x * 4, &g_fake_overlay.colour, 4);
      g_fake_overlay.changed = false;
      ++g_fake_overlay.draws;
    },
};

class PresentOverlayTest : public PresentEitherWay {
 protected:
  void SetUp() override {
    PresentEitherWay::SetUp();
    g_fake_overlay = FakeOverlay{};
    set_present_overlay(kFakeOverlay);
  }
  void TearDown() override {
    set_present_overlay(PresentOverlay{});
    PresentEitherWay::TearDown();
  }
};

// Drawn over the frame in one send; drawn again only when it or the frame under it changes; the
// frame comes back where it leaves, also when the view is scaled.
TEST_P(PresentOverlayTest, DrawnOverTheFrameAndTakenAwayCleanly) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  ASSERT_EQ(step(), 0);
  g_fake_overlay.area = rect_at(4, 4, 8, 8);
  g_fake_overlay.changed = true;
  int sends = platform::headless_present_count(0);
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(platform::headless_present_count(0), sends + 1);
  EXPECT_EQ(shown_at(4, 4), 0xFF00FF00u);
  EXPECT_EQ(shown_at(12, 4), 0xFF102030u);
  // Nothing new: nothing drawn or sent.
  const int draws = g_fake_overlay.draws;
  sends = platform::headless_present_count(0);
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(g_fake_overlay.draws, draws);
  EXPECT_EQ(platform::headless_present_count(0), sends);
  // A frame change under it keeps it on top.
  image(w0(), "dot", 1, 5, 5, 1, 1, 0xFFFFFFFF);
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(shown_at(5, 5), 0xFF00FF00u);
  // Moved: the old place shows the frame again.
  g_fake_overlay.area = rect_at(20, 10, 4, 4);
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(shown_at(4, 4), 0xFF102030u);
  EXPECT_EQ(shown_at(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(shown_at(20, 10), 0xFF00FF00u);
  // Scaled view: the overlay is in client pixels over the scaled frame.
  DisplayGeometry& g = display_geometry();
  g.client_w = kW * 2;
  g.client_h = kH * 2;
  recompute_present_size();
  redraw_window(window_record(0));
  ASSERT_EQ(shown().width, kW * 2);
  EXPECT_EQ(shown_at(20, 10), 0xFF00FF00u);
  EXPECT_EQ(shown_at(40, 40), 0xFF102030u);
  // Gone: all frame again.
  g_fake_overlay.area = kEmptyRect;
  ASSERT_EQ(step(), 0);
  EXPECT_EQ(shown_at(20, 10), 0xFF102030u);
}

// The overlay comes back over frames that changed while it was away: the output picture it is
// drawn into shows them too, not only the rectangle that changed last.
TEST_P(PresentOverlayTest, ComesBackOverFramesChangedWhileAway) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  g_fake_overlay.area = rect_at(4, 4, 8, 8);
  g_fake_overlay.changed = true;
  ASSERT_EQ(step(), 0);
  g_fake_overlay.area = kEmptyRect;
  ASSERT_EQ(step(), 0);
  image(w0(), "dot", 1, 30, 20, 1, 1, 0xFFFFFFFF);
  ASSERT_EQ(step(), 0);
  g_fake_overlay.area = rect_at(4, 4, 8, 8);
  g_fake_overlay.changed = true;
  image(w0(), "dot2", 2, 40, 30, 1, 1, 0xFF0000FF);
  ASSERT_EQ(step(), 0);
  const PixelBuffer& out = window_output(0);
  ASSERT_EQ(out.width, kW);
  uint32_t at_dot;
  std::memcpy(&at_dot, pixel_row(out, 20) + 30 * 4, 4);
  EXPECT_EQ(at_dot, 0xFFFFFFFFu);
  EXPECT_EQ(shown_at(30, 20), 0xFFFFFFFFu);
  EXPECT_EQ(shown_at(40, 30), 0xFF0000FFu);
  EXPECT_EQ(shown_at(4, 4), 0xFF00FF00u);
}
INSTANTIATE_TEST_SUITE_P(Headless, PresentOverlayTest, testing::Bool());

}  // namespace
}  // namespace zv::test
