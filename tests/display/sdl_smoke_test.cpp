// The SDL backend under SDL's dummy video driver: a window is made, shows composed frames 1:1
// and scaled, goes full screen on the desktop and back, and closes.
#include <cstdlib>

#include "display/present.h"
#include "display/window_events.h"
#include "graphics/layers/layer_fixture.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace zv::test {
namespace {

// Runs the layer fixture on the real SDL backend, forced onto SDL's dummy video driver so no
// display is needed.
class SdlSmoke : public LayerTree {
 protected:
  void SetUp() override {
    // This is set before the backend starts, because SDL reads the driver choice when its video
    // starts; overwrite 1 replaces any value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::set_backend(platform::sdl_backend());
    // If even the dummy driver cannot start, the test is skipped rather than failed, and started
    // stays false so TearDown does not stop a backend that never ran.
    if (!platform::backend().start()) GTEST_SKIP() << "SDL video cannot start here";
    started = true;
    LayerTree::SetUp();
    reset_presenter();
  }
  void TearDown() override {
    reset_presenter();
    LayerTree::TearDown();
    if (started) platform::backend().stop();
    // Puts the headless backend back so later tests do not run on SDL.
    platform::set_backend(platform::headless_backend());
  }
  bool started = false;
};

TEST_F(SdlSmoke, ShowsScalesAndSwitchesModes) {
  ASSERT_TRUE(create_window(window_record(0), WindowSetup{"smoke"}));
  platform::backend().show_window(0, true);
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF336699);
  image(w0(), "dot", 1, 3, 3, 2, 2, 0xFFFFFFFF);
  ASSERT_EQ(compose_windows(), 0);
  EXPECT_EQ(present_windows(), 0);
  end_of_frame_reset();
  EXPECT_EQ(window_output(0).width, kW);
  DisplayGeometry& g = display_geometry();
  g.client_w = kW * 3;
  g.client_h = kH * 3;
  recompute_present_size();
  redraw_window(window_record(0));
  EXPECT_EQ(window_output(0).width, kW * 3);
  set_screen_mode(1);
  set_screen_mode(0);
  platform::Event ev;
  // Handles at most 100 queued events, so the loop ends even if the driver keeps posting them;
  // Quit events are not handed on.
  for (int i = 0; i < 100 && platform::backend().poll_event(ev); ++i) {
    if (ev.type != platform::EventType::Quit) handle_window_event(ev);
  }
  close_window(window_record(0));
  EXPECT_EQ(window_state(0), -1);
}

}  // namespace
}  // namespace zv::test
