// The window procedure as events: close modes with scripted answers, drops, maximise/restore
// and the aspect-keeping resize.
#include <unistd.h>

#include "core/engine_state.h"
#include "display/present.h"
#include "display/window_events.h"
#include "graphics/layers/layer_fixture.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "script/system_vars.h"

namespace zv::test {
namespace {

// Each test starts on a freshly reset headless backend, with window 0 created at the fixture's kW
// x kH screen size.
class WindowProc : public LayerTree {
 protected:
  void SetUp() override {
    platform::headless_reset();
    platform::set_backend(platform::headless_backend());
    LayerTree::SetUp();
    reset_presenter();
    reset_window_events();
    // Cleared both before and after each test, so a quit asked for by one test, as the close tests
    // do, cannot show up in the next.
    engine().stop_requested.store(false);
    window_record(0).screen_width = kW;
    window_record(0).screen_height = kH;
    ASSERT_TRUE(create_window(window_record(0), WindowSetup{"t"}));
  }
  void TearDown() override {
    engine().stop_requested.store(false);
    reset_presenter();
    LayerTree::TearDown();
  }
  static platform::Event event(platform::EventType t, int window = 0, int x = 0, int y = 0) {
    platform::Event e;
    e.type = t;
    e.window = window;
    e.x = x;
    e.y = y;
    return e;
  }
};

bool say_yes(const WindowRecord&) {
  return true;
}
bool say_no(const WindowRecord&) {
  return false;
}

TEST_F(WindowProc, CloseModesDecideWhatTheButtonDoes) {
  struct Case {
    int index;
    CloseMode mode;
    bool (*answer)(const WindowRecord&);
    CloseAction action;
    uint8_t close_requested;
  } cases[] = {
      {0, CloseMode::RequestOnly, say_yes, CloseAction::None, 1},
      {0, CloseMode::Ask, say_yes, CloseAction::Quit, 0},
      {0, CloseMode::Ask, say_no, CloseAction::None, 0},
      {0, CloseMode::Quit, say_no, CloseAction::Quit, 0},
      {0, CloseMode::CloseWindow, say_no, CloseAction::Quit, 0},  // not for the main window
      {2, CloseMode::CloseWindow, say_no, CloseAction::CloseWindow, 0},
  };
  // RequestOnly only raises close_requested. Ask quits on yes. Quit quits whatever the answer.
  // CloseWindow quits on the main window (index 0) and closes just that window on window 2.
  for (const Case& c : cases) {
    // Without this reset, the close_requested set by the first case would still read 1 in the
    // later ones.
    reset_window_events();
    WindowRecord& w = window_record(c.index);
    w.close_mode = c.mode;
    EXPECT_EQ(close_action(w, c.answer), c.action) << int(c.mode);
    EXPECT_EQ(window_events().close_requested, c.close_requested);
  }
}

TEST_F(WindowProc, AskingQuitsOnTheDefaultYesAndSkipsFramesMeanwhile) {
  window_record(0).close_mode = CloseMode::RequestOnly;
  // With RequestOnly, the close button only records the request: nothing stops, and window 0 stays
  // open (state 1).
  handle_window_event(event(platform::EventType::Close));
  EXPECT_FALSE(stop_requested());
  EXPECT_EQ(window_state(0), 1);
  window_record(0).close_mode = CloseMode::Ask;
  // Switching to Ask and closing again goes through the question box, which ends in a stop with
  // window 0 closed (state -1) and no box left open.
  main_window_close();  // the headless box answers with its default button, Yes
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(window_state(0), -1);
  EXPECT_FALSE(quit_confirmation_open());
}

TEST_F(WindowProc, DroppedFilesFormOneListPerFrame) {
  // A real folder is needed for the second drop, which comes back with a trailing backslash.
  char dir[] = "/tmp/zvdropXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string long_name(1000, 'a');  // no fixed buffer
  // Both drops land in frame 7, so they join one list, with slashes turned into backslashes.
  engine().frame_count = 7;
  platform::Event e = event(platform::EventType::Drop);
  e.text = std::string("/x/") + long_name;
  handle_window_event(e);
  e.text = dir;
  handle_window_event(e);
  std::vector<std::string> files = dropped_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "\\x\\" + long_name);
  EXPECT_EQ(files[1].back(), '\\');  // folders end in a backslash
  // A drop in a later frame starts a new list instead of adding to the old one.
  engine().frame_count = 8;
  e.text = "/y";
  handle_window_event(e);
  EXPECT_EQ(dropped_files(), std::vector<std::string>{"\\y"});
  rmdir(dir);
}

TEST_F(WindowProc, ResizeKeepsTheAspectAndMaximiseRestores) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  ASSERT_EQ(compose_windows(), 0);
  DisplayGeometry& g = display_geometry();
  g.monitor_w = 1000, g.monitor_h = 1000;
  // The window is dragged to 3kW x 2kH; keeping the 3:2 aspect, the width is cut to match the
  // height, giving 2kW x 2kH, and the backend window and its last frame follow.
  handle_window_event(event(platform::EventType::Resized, 0, kW * 3, kH * 2));
  EXPECT_EQ(g.client_w, kW * 2);  // 3:2 screen: the width follows the height
  EXPECT_EQ(g.client_h, kH * 2);
  EXPECT_EQ(platform::headless_window_desc(0).width, kW * 2);
  EXPECT_EQ(platform::headless_last_frame(0).width, kW * 2);
  handle_window_event(event(platform::EventType::Maximized));
  EXPECT_EQ(window_events().maximise_requested, 1);
  // Maximised at 400 x 200, the 3:2 picture fits by height as 300 x 200, centred with offset (400
  // - 300) / 2 = 50.
  handle_window_event(event(platform::EventType::Resized, 0, 400, 200));
  EXPECT_TRUE(g.maximised);
  EXPECT_EQ(g.present_h, 200);  // fitted inside
  EXPECT_EQ(g.present_w, 300);
  EXPECT_EQ(g.offset_x, 50);
  handle_window_event(event(platform::EventType::Restored));
  EXPECT_FALSE(g.maximised);
  EXPECT_EQ(g.client_w, kW * 2);
  EXPECT_EQ(g.present_w, kW * 2);
}

TEST_F(WindowProc, FullScreenOnTheDesktopAndBack) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF102030);
  ASSERT_EQ(compose_windows(), 0);
  DisplayGeometry& g = display_geometry();
  // Returns 1 when the mode changes and 0 when it is already set.
  EXPECT_EQ(set_screen_mode(1), 1);
  EXPECT_EQ(set_screen_mode(1), 0);
  EXPECT_TRUE(platform::headless_window_fullscreen(0));
  EXPECT_EQ(g.client_w, 1920);  // the headless desktop
  EXPECT_EQ(g.present_h, 1080);
  // With a kW x kH of 48 x 32, a height of 1080 gives 48 * 1080 / 32 = 1620 wide, which leaves
  // black side bars on the 1920-wide frame.
  EXPECT_EQ(g.present_w, kW * 1080 / kH);
  EXPECT_EQ(platform::headless_last_frame(0).width, 1920);
  EXPECT_EQ(platform::headless_last_frame(0).pixels[0], 0u);  // letterbox
  EXPECT_EQ(set_screen_mode(0), 1);
  EXPECT_FALSE(platform::headless_window_fullscreen(0));
  EXPECT_EQ(g.client_w, kW);
  EXPECT_EQ(g.present_w, kW);
}

TEST_F(WindowProc, ForbiddenMinimiseAndMaximiseAreUndoneButReported) {
  platform::backend().set_maximised(0, true);  // the window system already did it
  window_record(0).maximise_permitted = 0;
  handle_window_event(event(platform::EventType::Maximized));
  EXPECT_FALSE(platform::headless_window_maximised(0));
  EXPECT_FALSE(display_geometry().maximised);
  EXPECT_EQ(window_events().maximise_requested, 1);
  window_record(2).minimise_permitted = 1;
  handle_window_event(event(platform::EventType::Minimized, 2));
  // The minimise is reported as the window index plus one, so window 2 gives 3.
  EXPECT_EQ(window_events().minimise_requested, 3);
}

TEST_F(WindowProc, ResizeLimitsFollowTheScreenMode) {
  int min_w, min_h, max_w, max_h;
  auto limits = [&] {
    platform::headless_window_limits(0, min_w, min_h, max_w, max_h);
    return std::vector<int>{min_w, min_h, max_w, max_h};
  };
  EXPECT_EQ(limits(), (std::vector<int>{0, 0, 0, 0}));  // not resizable: none given
  WindowSetup resizable{"t", true, true};
  ASSERT_TRUE(create_window(window_record(0), resizable));
  // 3:2 screen of 48 x 32: a quarter of 32 high; no maximum, so the window may be maximised.
  EXPECT_EQ(limits(), (std::vector<int>{12, 8, 0, 0}));
  // The 4 x 4 drag is raised to the 12 x 8 minimum, a quarter of 48 x 32, in both width and
  // height.
  handle_window_event(event(platform::EventType::Resized, 0, 4, 4));
  EXPECT_EQ(display_geometry().client_w, 12);  // never below the minimum
  EXPECT_EQ(platform::headless_window_desc(0).height, 8);
  // Full screen drops the limits, and going back to a window sets them again.
  EXPECT_EQ(set_screen_mode(1), 1);
  EXPECT_EQ(limits(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(set_screen_mode(0), 1);
  EXPECT_EQ(limits(), (std::vector<int>{12, 8, 0, 0}));
  // Without maximising, the largest size is the screen's aspect fitted into the desktop.
  window_record(0).maximise_permitted = 0;
  update_size_limits();
  // Fitting the 3:2 aspect into the 1920 x 1080 desktop gives 1080 high and 1080 * 3 / 2 = 1620
  // wide.
  EXPECT_EQ(limits(), (std::vector<int>{12, 8, 1620, 1080}));
  window_record(0).maximise_permitted = 1;
  handle_window_event(event(platform::EventType::Maximized));
  EXPECT_EQ(limits(), (std::vector<int>{0, 0, 0, 0}));
  handle_window_event(event(platform::EventType::Restored));
  EXPECT_EQ(limits(), (std::vector<int>{12, 8, 0, 0}));
}

TEST_F(WindowProc, EventVariablesClearWhenReadAndTakeWrites) {
  // Cleared at both ends so that providers left by other tests cannot answer these reads.
  clear_system_variable_providers();
  install_window_event_variables();
  window_record(0).close_mode = CloseMode::RequestOnly;
  handle_window_event(event(platform::EventType::Close));
  platform::Event click = event(platform::EventType::MouseDown);
  click.code = 2;  // middle
  handle_window_event(click);
  // Variable 117 reads 1 after the close request and 0 on the next read, because a read clears it.
  EXPECT_EQ(system_int(117, 0), 1);
  EXPECT_EQ(system_int(117, 0), 0);
  // Variable 146 holds the middle-button click, reading 4 for code 2, and clears the same way.
  EXPECT_EQ(system_int(146, 0), 4);
  EXPECT_EQ(system_int(146, 0), 0);
  // Writing 132 stores the value whole, both 32-bit halves, and it too clears after one read.
  EXPECT_TRUE(write_system_int(132, 0, 1, int64_t{0x500000007}));
  EXPECT_EQ(system_int(132, 0), 0x500000007);  // the companion word in the high half
  EXPECT_EQ(system_int(132, 0), 0);
  EXPECT_TRUE(write_system_int(119, 0, 0, 3));
  EXPECT_EQ(system_int(119, 0), 3);
  clear_system_variable_providers();
}

}  // namespace
}  // namespace zv::test
