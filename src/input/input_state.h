// The input state scripts read: a key table (state, frame counter and press count per key code)
// run once per frame from a snapshot of the keyboard, the mouse buttons, the wheel and the
// joysticks; the pointer per window through the letterbox; the last key pressed; touch points.
//
// Events arrive between frames on the main thread (take_input_event); the snapshot and the
// update run first in every frame, on the thread that runs the frame, and scripts read the
// results on that same thread.
#pragma once

#include <cstdint>

#include "input/key_codes.h"
#include "platform/platform.h"

namespace zv {

// ---------------------------------------------------------------------------------------------
// Events

// Takes one platform event: keys, buttons, pointer, wheel, focus, touch and joysticks. Other
// events are left alone.
void take_input_event(const platform::Event& e);

// ---------------------------------------------------------------------------------------------
// One frame

// What the display knows about a window, for placing the pointer.
struct WindowPlacement {
  bool exists = false;
  int screen_w = 0, screen_h = 0;  // the logical screen
  // Main window only: where the frame is shown inside the client area (the letterbox). A
  // present size of 0 leaves client pixels as they are.
  int present_x = 0, present_y = 0, present_w = 0, present_h = 0;
};
struct SnapshotInput {
  int active_window = -1;  // the first window (by index) that is active, or -1
  WindowPlacement windows[platform::kMaxWindows];
};

struct PointerState {
  int32_t x = 0, y = 0;      // screen pixels of the window
  bool outside = true;       // outside the logical screen
  bool outside_view = true;  // outside the letterbox area as well
};

// Frame step 1: the active window, the key snapshot and the pointers.
void input_snapshot(const SnapshotInput& in);
// Frame step 2: the state machines of the mouse codes, the keyboard and the joysticks.
void input_update();

// ---------------------------------------------------------------------------------------------
// What scripts read and write

// Frame counter and press count of a key code; 0 for codes without a state machine.
int64_t key_counter(int code);
int64_t key_presses(int code);
// A written counter never contradicts the key: while it is down only a value above 0 is kept,
// while it is up only a value below 0; anything else stores 0. Codes without a state machine
// ignore writes.
void set_key_counter(int code, int64_t value);
void set_key_presses(int code, int64_t value);

PointerState pointer_state(int window);
int32_t last_key_pressed();
void set_last_key_pressed(int32_t vk);

// Touch points, three fields each: x and y in screen pixels of the main window, and 1 while the
// finger is down (0 once it was lifted). A point or field outside the table reads 0.
inline constexpr int kTouchPoints = 16;
int32_t touch_field(int64_t point, int field);

// The input switches (INPUT_SETTINGS): keyboard on, mouse on, joysticks off at start. Turning the
// mouse off hides the cursor, turning it on again shows it (a request the cursor code takes).
struct InputSwitches {
  uint8_t keyboard = 1;
  uint8_t mouse = 1;
  uint8_t joystick = 0;
};
InputSwitches input_switches();
void set_input_switches(int keyboard, int joystick, int mouse);  // -1: leave as it is
// The pending cursor request: 0 none, 1 show, 2 hide; taking it clears it.
int take_cursor_request();
bool cursor_shown();

// Cursor auto-hide over the main window: after `timeout_ms` without pointer movement, button or
// wheel (each as its wake flag allows) the cursor is hidden; any of them, or the pointer leaving
// the view, shows it again. On at start with 2500 ms and every wake flag set; the cursor
// commands change it.
struct CursorAutoHide {
  uint8_t enabled = 1;
  uint32_t timeout_ms = 2500;
  uint8_t wake_on_move = 1, wake_on_button = 1, wake_on_wheel = 1;
  bool idle_running = false;
  uint32_t idle_start = 0;
};
CursorAutoHide& cursor_auto_hide();
// Frame step, after input_update: `now` is the frame time stamp of the pacer.
void update_cursor_auto_hide(uint32_t now);

// Joysticks: connected this frame.
bool joystick_connected(int slot);
// Stick travel (of 32767) a stick must pass before it counts as a direction.
inline constexpr int kStickDeadZone = 8000;

// Forgets everything (start-up, tests).
void reset_input_state();

}  // namespace zv
