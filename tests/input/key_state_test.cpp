// The key table's state machines as scripts see them, fed through platform events.
#include <gtest/gtest.h>

#include <vector>

#include "input/input_state.h"

namespace zv {
namespace {

using platform::Event;
using platform::EventType;

constexpr int kEnterScancode = 40, kLeftShiftScancode = 225, kKeyA = 4;

Event ev(EventType type, int code = 0, int x = 0, int y = 0, int window = 0) {
  Event e;
  e.type = type, e.code = code, e.x = x, e.y = y, e.window = window;
  return e;
}

// An 800x600 screen shown at 1600x1200 in a 1800x1200 client: 100-pixel bars left and right.
SnapshotInput letterboxed(int active = 0) {
  SnapshotInput in;
  in.active_window = active;
  in.windows[0] = WindowPlacement{true, 800, 600, 100, 0, 1600, 1200};
  return in;
}

void frame(const SnapshotInput& in = letterboxed()) {
  input_snapshot(in);
  input_update();
}

class KeyState : public ::testing::Test {
 protected:
  void SetUp() override { reset_input_state(); }
};

// Per frame: whether the key is held, and the counter each of its codes reads after the frame.
struct Step {
  bool down;
  int64_t counter;
};
struct KeyCase {
  const char* name;
  int scancode;
  std::vector<int> codes;  // codes that follow the key
  std::vector<Step> steps;
  int64_t presses;
};

TEST_F(KeyState, CountersFollowPressHoldReleaseAndPressAgain) {
  const std::vector<Step> kPressTwice = {{false, -1}, {true, 1},   {true, 2}, {true, 3},
                                         {false, -1}, {false, -2}, {true, 1}, {false, -1}};
  const KeyCase cases[] = {
      {"enter and any key", kEnterScancode, {13, kKeyAny}, kPressTwice, 2},
      {"left shift is shift too", kLeftShiftScancode, {160, 16, kKeyAny}, kPressTwice, 2},
      {"letter a", kKeyA, {'A'}, kPressTwice, 2},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_input_state();
    bool held = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.down != held)
        take_input_event(ev(s.down ? EventType::KeyDown : EventType::KeyUp, c.scancode));
      held = s.down;
      frame();
      for (int code : c.codes)
        EXPECT_EQ(key_counter(code), s.counter) << "frame " << i << " code " << code;
    }
    for (int code : c.codes) EXPECT_EQ(key_presses(code), c.presses) << code;
    EXPECT_EQ(key_counter(c.codes[0] == 'A' ? 'B' : 'A'), -static_cast<int64_t>(c.steps.size()));
  }
}

TEST_F(KeyState, LastKeyIsTheVirtualKeyAndUntrackedCodesReadZero) {
  take_input_event(ev(EventType::KeyDown, kEnterScancode));
  frame();
  EXPECT_EQ(last_key_pressed(), 13);
  // 10 is no tracked key, 3 never changes, 300 lies between the keyboard and the joysticks.
  for (int code : {10, 300, 1023, -1, 1024}) {
    set_key_counter(code, -7);
    EXPECT_EQ(key_counter(code), 0) << code;
  }
  // A written counter never contradicts the key's state.
  set_key_counter(13, -5);
  EXPECT_EQ(key_counter(13), 0);
  set_key_counter(13, 5);
  EXPECT_EQ(key_counter(13), 5);
  set_key_counter('Z', 5);
  EXPECT_EQ(key_counter('Z'), 0);
  set_key_counter('Z', -5);
  EXPECT_EQ(key_counter('Z'), -5);
  set_key_presses('Z', 42);
  EXPECT_EQ(key_presses('Z'), 42);
}

TEST_F(KeyState, InactiveWindowAndFocusLossLeaveNoKeyDown) {
  take_input_event(ev(EventType::KeyDown, kEnterScancode));
  frame();
  EXPECT_EQ(key_counter(13), 1);
  frame(letterboxed(-1));  // no window active: every key up, counters go on counting
  EXPECT_EQ(key_counter(13), -1);
  frame(letterboxed(-1));
  EXPECT_EQ(key_counter(13), -2);
  frame();  // active again: the key released meanwhile stays up
  EXPECT_EQ(key_counter(13), -3);

  take_input_event(ev(EventType::KeyDown, kEnterScancode));
  take_input_event(ev(EventType::FocusLost));  // its release went to another program
  frame();
  EXPECT_EQ(key_counter(13), -4);
}

TEST_F(KeyState, PointerGoesThroughTheLetterboxIn64Bits) {
  struct Case {
    int cx, cy;
    int x, y;
    bool outside, outside_view;
  };
  const Case cases[] = {
      {100, 0, 0, 0, false, false},          // the picture's top-left corner
      {1699, 1199, 799, 599, false, false},  // its bottom-right pixel
      {50, 600, -25, 300, true, false},      // on the left bar
      {1750, 10, 825, 5, true, false},       // on the right bar
      {1850, 10, 875, 5, true, true},        // beyond the client area
  };
  for (const Case& c : cases) {
    take_input_event(ev(EventType::MouseMove, 0, c.cx, c.cy));
    frame();
    const PointerState p = pointer_state(0);
    EXPECT_EQ(p.x, c.x) << c.cx;
    EXPECT_EQ(p.y, c.y) << c.cy;
    EXPECT_EQ(p.outside, c.outside) << c.cx;
    EXPECT_EQ(p.outside_view, c.outside_view) << c.cx;
  }
  // A frame shown larger than the screen: the ratio screen / present would be 0.
  SnapshotInput big;
  big.active_window = 0;
  big.windows[0] = WindowPlacement{true, 640, 480, 0, 0, 6400, 4800};
  take_input_event(ev(EventType::MouseMove, 0, 6390, 4790));
  frame(big);
  EXPECT_EQ(pointer_state(0).x, 639);
  EXPECT_EQ(pointer_state(0).y, 479);
  // Windows that do not exist read (0, 0), outside.
  EXPECT_EQ(pointer_state(2).x, 0);
  EXPECT_TRUE(pointer_state(2).outside_view);
}

TEST_F(KeyState, ButtonsOutsideTheViewAreNotSeenUnlessHeldFromInside) {
  SnapshotInput in = letterboxed();
  in.windows[0].present_x = 0;
  in.windows[0].present_w = 800, in.windows[0].present_h = 600;  // no bars
  take_input_event(ev(EventType::MouseDown, 1, 900, 10));        // left button, outside
  frame(in);
  EXPECT_EQ(key_counter(kKeyLeftButton), -1);
  take_input_event(ev(EventType::MouseUp, 1, 900, 10));
  take_input_event(ev(EventType::MouseDown, 3, 10, 10));  // right button, inside
  frame(in);
  EXPECT_EQ(key_counter(kKeyRightButton), 1);
  EXPECT_EQ(key_counter(kKeyPointerMoved), -2);  // button events place the pointer, not move it
  take_input_event(ev(EventType::MouseMove, 0, 900, 10));  // dragged out
  frame(in);
  EXPECT_EQ(key_counter(kKeyRightButton), 2);
  EXPECT_EQ(key_counter(kKeyPointerMoved), -3);  // movement outside is not seen either
  take_input_event(ev(EventType::PointerLeave));
  frame(in);
  EXPECT_TRUE(pointer_state(0).outside_view);
  EXPECT_EQ(key_counter(kKeyRightButton), 3);
}

TEST_F(KeyState, TapsWheelAndMovementLastOneFrame) {
  take_input_event(ev(EventType::MouseMove, 0, 400, 300));
  take_input_event(ev(EventType::Wheel, 1));
  // Pressed and released between two frames: still seen for one frame.
  take_input_event(ev(EventType::KeyDown, kEnterScancode));
  take_input_event(ev(EventType::KeyUp, kEnterScancode));
  take_input_event(ev(EventType::MouseDown, 1, 400, 300));
  take_input_event(ev(EventType::MouseUp, 1, 400, 300));
  frame();
  EXPECT_EQ(key_counter(13), 1);
  EXPECT_EQ(key_counter(kKeyLeftButton), 1);
  EXPECT_EQ(key_counter(kKeyWheelUp), 1);
  EXPECT_EQ(key_counter(kKeyWheelDown), -1);
  EXPECT_EQ(key_counter(kKeyPointerMoved), 1);
  frame();
  EXPECT_EQ(key_counter(kKeyWheelUp), -1);
  EXPECT_EQ(key_counter(kKeyPointerMoved), -1);
  EXPECT_EQ(key_counter(13), -1);
  EXPECT_EQ(key_counter(kKeyLeftButton), -1);
  take_input_event(ev(EventType::Wheel, -2));
  frame();
  EXPECT_EQ(key_counter(kKeyWheelDown), 1);
}

TEST_F(KeyState, SwitchesStopTheirStateMachinesAndMouseOffHidesTheCursor) {
  set_input_switches(0, -1, 0);
  EXPECT_EQ(take_cursor_request(), 2);
  EXPECT_FALSE(cursor_shown());
  take_input_event(ev(EventType::KeyDown, kEnterScancode));
  take_input_event(ev(EventType::MouseDown, 1, 400, 300));
  frame();
  EXPECT_EQ(key_counter(13), 0);
  EXPECT_EQ(key_counter(kKeyLeftButton), 0);
  set_input_switches(1, -1, 1);
  EXPECT_EQ(take_cursor_request(), 1);
  EXPECT_EQ(take_cursor_request(), 0);
  frame();
  EXPECT_EQ(key_counter(13), 1);
  EXPECT_EQ(key_counter(kKeyLeftButton), 1);
}

TEST_F(KeyState, TouchFillsItsTableAndClicksTwoFramesLater) {
  take_input_event(ev(EventType::TouchDown, 2, 500, 600));
  take_input_event(ev(EventType::TouchDown, kTouchPoints, 1, 1));  // past the table: ignored
  frame();
  EXPECT_EQ(touch_field(2, 0), 200);  // through the letterbox, like the pointer
  EXPECT_EQ(touch_field(2, 1), 300);
  EXPECT_EQ(touch_field(2, 2), 1);
  EXPECT_EQ(touch_field(kTouchPoints, 0), 0);
  EXPECT_EQ(key_counter(kKeyLeftButton), -1);
  frame();
  EXPECT_EQ(key_counter(kKeyLeftButton), 1);
  take_input_event(ev(EventType::TouchUp, 2, 500, 600));
  frame();
  EXPECT_EQ(touch_field(2, 2), 0);
}

TEST_F(KeyState, JoysticksNeedTheirSwitchAndPassTheDeadZone) {
  take_input_event(ev(EventType::PadAdded, 3));
  Event axis = ev(EventType::PadAxis, 3, 0, -kStickDeadZone);  // stick left, inside the dead zone
  take_input_event(axis);
  frame();
  EXPECT_EQ(key_counter(joystick_code(3, 2)), 0);  // joysticks are off at start
  set_input_switches(-1, 1, -1);
  frame();
  EXPECT_TRUE(joystick_connected(3));
  EXPECT_EQ(key_counter(joystick_code(3, 2)), -1);
  axis.y = -kStickDeadZone - 1;
  take_input_event(axis);
  take_input_event(ev(EventType::PadButton, 3, 31, 1));  // button 32
  frame();
  EXPECT_EQ(key_counter(joystick_code(3, 2)), 1);
  EXPECT_EQ(key_counter(joystick_code(3, 4 + 31)), 1);
  EXPECT_EQ(key_counter(joystick_code(3, 3)), -2);
  take_input_event(ev(EventType::PadRemoved, 3));
  frame();
  EXPECT_FALSE(joystick_connected(3));
  EXPECT_EQ(key_counter(joystick_code(3, 2)), -1);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(KeyState, CursorHidesWhenIdleAndMovementShowsIt) {
  take_input_event(ev(EventType::MouseMove, 0, 400, 300));
  uint32_t now = 1000;
  auto idle_frame = [&](uint32_t step) {
    now += step;
    frame();
    update_cursor_auto_hide(now);
  };
  idle_frame(16);  // moved: the timing waits
  idle_frame(16);  // the idle timing starts here
  idle_frame(2500);
  EXPECT_EQ(take_cursor_request(), 0);
  idle_frame(1);  // past 2500 ms
  EXPECT_EQ(take_cursor_request(), 2);
  EXPECT_FALSE(cursor_shown());
  idle_frame(16);
  EXPECT_EQ(take_cursor_request(), 0);
  take_input_event(ev(EventType::MouseMove, 0, 401, 300));
  idle_frame(16);
  EXPECT_EQ(take_cursor_request(), 1);
  EXPECT_TRUE(cursor_shown());
  // Without its wake flag, a click does not show a hidden cursor.
  cursor_auto_hide().wake_on_button = 0;
  idle_frame(16);
  idle_frame(2600);
  EXPECT_EQ(take_cursor_request(), 2);
  take_input_event(ev(EventType::MouseDown, 1, 401, 300));
  idle_frame(16);
  EXPECT_EQ(take_cursor_request(), 0);
}

}  // namespace
}  // namespace zv
