/*
 * Keeps the engine's per-frame input. take_input_event folds platform events, as they arrive
 * between frames, into held and tapped flags, pointer positions, touch points and pad state.
 * input_snapshot then turns these into a per-code snapshot and places each window's pointer in
 * screen pixels. input_update steps every key's counter from that snapshot. The per-frame order is
 * events, then input_snapshot, then input_update; the getters read what the last update left. All
 * state lives in the one file-level InputState, which reset_input_state replaces whole.
 */
#include "input/input_state.h"

#include <algorithm>
#include <array>

#include "common/wrap.h"

namespace zv {
namespace {

using platform::Event;
using platform::EventType;
using platform::kMaxWindows;

// kDown is the snapshot bit that snap tests; kStateDown is the KeyRecord state of a held key.
constexpr uint8_t kDown = 0x80;
constexpr uint8_t kStateDown = 2;

struct KeyRecord {
  uint8_t state = 0;  // 0 up, 2 down
  // step_key makes this positive while the key is held, counting frames from 1, and negative while
  // it is up, counting down from -1.
  int64_t counter = 0;
  int64_t presses = 0;  // kept as the script wrote it; counts on as unsigned (wrapping)
};

struct LivePointer {
  bool known = false;
  int x = 0, y = 0;  // client pixels
};

struct TouchPoint {
  bool down = false;
  bool used = false;
  int window = 0;
  int x = 0, y = 0;  // client pixels
};

struct Pad {
  bool connected = false;
  int stick_x = 0, stick_y = 0;
  uint32_t buttons = 0;  // bit b: button b + 1
};

// SDL's d-pad buttons count as the stick's directions too; the triggers are buttons 31 and 32.
constexpr int kDpadUp = 11, kDpadDown = 12, kDpadLeft = 13, kDpadRight = 14;
constexpr int kTriggerLeftAxis = 4, kTriggerRightAxis = 5;
constexpr int kTriggerLeftButton = 30, kTriggerRightButton = 31;
constexpr int kTriggerPressed = 16384;

struct InputState {
  std::array<KeyRecord, kKeyCodeCount> keys;
  std::array<uint8_t, kKeyCodeCount> snapshot{};
  // Between frames, from events.
  std::array<bool, 256> scancode_down{};
  uint8_t buttons_down = 0;  // key-code bits: 1 left, 2 right, 4 middle
  // Pressed since the last snapshot: a tap shorter than a frame still shows for one frame.
  std::array<bool, 256> scancode_tapped{};
  uint8_t buttons_tapped = 0;
  int32_t wheel_delta = 0;
  bool moved = false;
  std::array<LivePointer, kMaxWindows> live{};
  int32_t last_key = 0;
  std::array<TouchPoint, kTouchPoints> touches{};
  // Set to 2 by a touch down. input_snapshot lowers it each call and marks the left button on the
  // call where it is 1, so a touch clicks on the second snapshot after it.
  int touch_countdown = 0;
  std::array<Pad, kJoystickSlots> pads{};
  // Pads are stepped only once some pad has been added.
  bool pads_seen = false;
  // The frame's view.
  int active_window = -1;
  std::array<PointerState, kMaxWindows> pointers{};
  std::array<std::array<int32_t, 3>, kTouchPoints> touch_table{};
  std::array<bool, kJoystickSlots> connected{};
  WindowPlacement main_placement;
  InputSwitches switches;
  int cursor_request = 0;
  bool cursor_shown = true;
  CursorAutoHide auto_hide;
};

InputState g;

// Clears only buttons and keys; pointer positions, touches and pads are kept.
void clear_held() {
  g.scancode_down.fill(false);
  g.buttons_down = 0;
  g.scancode_tapped.fill(false);
  g.buttons_tapped = 0;
}

// Platform button numbers become key-code bits. Any other number gives 0 and changes nothing.
uint8_t button_bit(int sdl_button) {
  switch (sdl_button) {
    case 1:
      return 1;  // left
    case 2:
      return 4;  // middle
    case 3:
      return 2;  // right
  }
  return 0;
}

// Events for windows outside the table are ignored.
void set_live(const Event& e) {
  if (e.window < 0 || e.window >= kMaxWindows) return;
  g.live[static_cast<size_t>(e.window)] = LivePointer{true, e.x, e.y};
}

void take_touch(const Event& e) {
  if (e.code < 0 || e.code >= kTouchPoints) return;  // beyond the table: ignored
  TouchPoint& t = g.touches[static_cast<size_t>(e.code)];
  t.used = true;
  t.down = e.type != EventType::TouchUp;
  t.window = e.window;
  t.x = e.x, t.y = e.y;
  if (e.type == EventType::TouchDown) g.touch_countdown = 2;
  // The finger is where the click it makes happens.
  if (e.type != EventType::TouchUp) set_live(e);
}

void take_pad(const Event& e) {
  if (e.code < 0 || e.code >= kJoystickSlots) return;
  Pad& p = g.pads[static_cast<size_t>(e.code)];
  switch (e.type) {
    case EventType::PadAdded:
      // A new pad is connected, with its stick centred and no buttons down.
      p = Pad{true};
      g.pads_seen = true;
      break;
    case EventType::PadRemoved:
      p = Pad{};
      break;
    case EventType::PadAxis:
      if (e.x == 0) p.stick_x = e.y;
      if (e.x == 1) p.stick_y = e.y;
      // An analog trigger acts as a button: a value of 16384 or more sets bit 30 (left) or bit 31
      // (right), and less clears it. A left trigger at 20000 sets bit 30.
      if (e.x == kTriggerLeftAxis || e.x == kTriggerRightAxis) {
        const uint32_t bit =
            1u << (e.x == kTriggerLeftAxis ? kTriggerLeftButton : kTriggerRightButton);
        p.buttons = e.y >= kTriggerPressed ? (p.buttons | bit) : (p.buttons & ~bit);
      }
      break;
    case EventType::PadButton:
      if (e.x >= 0 && e.x < kJoystickButtonCount) {
        const uint32_t bit = 1u << e.x;
        p.buttons = e.y ? (p.buttons | bit) : (p.buttons & ~bit);
      }
      break;
    default:
      break;
  }
}

// Screen pixels of a client position: the main window through the letterbox (64-bit products:
// the ratio first would be 0 whenever the frame is shown larger than the screen).
PointerState place(const WindowPlacement& w, const LivePointer& p, bool main) {
  PointerState out;
  if (!w.exists) return out;  // (0, 0), outside both
  int64_t x = p.x, y = p.y, bar_x = 0, bar_y = 0;
  if (main) {
    // Only the main window is letterboxed. Example: present_x 80, present_w 640, screen_w 320:
    // client x 400 becomes (400 - 80) * 320 / 640 = 160, and bar_x = 80 * 320 / 640 = 40.
    x -= w.present_x, y -= w.present_y;
    if (w.present_w > 0 && w.present_h > 0) {
      x = x * w.screen_w / w.present_w;
      y = y * w.screen_h / w.present_h;
      bar_x = int64_t{w.present_x} * w.screen_w / w.present_w;
      bar_y = int64_t{w.present_y} * w.screen_h / w.present_h;
    }
  }
  out.x = wrap_to_i32(x);
  out.y = wrap_to_i32(y);
  // outside is beyond the screen area; outside_view also counts the letterbox bars as inside. For
  // sub-windows the bars are 0, so the two flags match.
  out.outside = !p.known || x < 0 || y < 0 || x >= w.screen_w || y >= w.screen_h;
  out.outside_view =
      !p.known || x < -bar_x || y < -bar_y || x >= w.screen_w + bar_x || y >= w.screen_h + bar_y;
  return out;
}

// A scancode held now or tapped since the last snapshot marks its virtual key down. Clearing the
// taps here makes a quick tap show for exactly one snapshot.
void snapshot_keys() {
  for (int s = 0; s < 256; ++s) {
    if (!g.scancode_down[static_cast<size_t>(s)] && !g.scancode_tapped[static_cast<size_t>(s)])
      continue;
    const int vk = virtual_key_of_scancode(s);
    if (vk) g.snapshot[static_cast<size_t>(vk)] = kDown;
  }
  g.scancode_tapped.fill(false);
  const uint8_t buttons = g.buttons_down | g.buttons_tapped;
  g.buttons_tapped = 0;
  // The first code of each kTwinKeys entry is down whenever either of the other two is.
  for (const auto& twin : kTwinKeys) {
    if (g.snapshot[twin[1]] || g.snapshot[twin[2]]) g.snapshot[twin[0]] = kDown;
  }
  for (int code : {kKeyLeftButton, kKeyRightButton, kKeyMiddleButton}) {
    if (buttons & code) g.snapshot[static_cast<size_t>(code)] = kDown;
  }
}

void snapshot_touches() {
  for (int i = 0; i < kTouchPoints; ++i) {
    const TouchPoint& t = g.touches[static_cast<size_t>(i)];
    if (!t.used) continue;
    int32_t x = t.x, y = t.y;  // sub-windows: client pixels are screen pixels
    if (t.window == 0) {
      const PointerState p = place(g.main_placement, LivePointer{true, t.x, t.y}, true);
      x = p.x, y = p.y;
    }
    // Each row is x, y, then 1 while the finger is down or 0 after it lifts; a lifted point keeps
    // its last position.
    g.touch_table[static_cast<size_t>(i)] = {x, y, t.down ? 1 : 0};
  }
}

// Trace: a key up at -1 that is pressed goes to 1, then 2, 3 while held; on release it goes to -1,
// then -2, -3 while up. presses grows on each up-to-down change and is added through uint64_t, so
// it wraps instead of overflowing.
void step_key(int code, bool down) {
  KeyRecord& k = g.keys[static_cast<size_t>(code)];
  if (k.state == 0) {
    if (down) {
      k.counter = 1;
      k.state = kStateDown;
      k.presses = static_cast<int64_t>(static_cast<uint64_t>(k.presses) + 1);
    } else {
      k.counter = wrap_sub(k.counter, 1);
    }
  } else if (down) {
    k.counter = wrap_add(k.counter, 1);
  } else {
    k.counter = -1;
    k.state = 0;
  }
}

bool snap(int code) {
  return (g.snapshot[static_cast<size_t>(code)] & kDown) != 0;
}

void update_mouse() {
  const PointerState& p = g.pointers[static_cast<size_t>(g.active_window)];
  if (p.outside_view) {
    // A button pressed outside the picture is not seen; one held from inside keeps counting.
    for (int code : {1, 2, 4, 5, 6}) {
      if (g.keys[static_cast<size_t>(code)].counter <= 0) g.snapshot[static_cast<size_t>(code)] = 0;
    }
  } else {
    if (g.wheel_delta > 0) g.snapshot[kKeyWheelUp] = kDown;
    if (g.wheel_delta < 0) g.snapshot[kKeyWheelDown] = kDown;
    g.snapshot[kKeyPointerMoved] = g.moved ? kDown : 0;
  }
  // Codes 1 to 7 are stepped on every mouse update, inside the view or not.
  for (int code = 1; code <= 7; ++code) step_key(code, snap(code));
}

void update_keyboard() {
  bool any = false;
  for (uint8_t code : tracked_keys()) {
    const bool down = snap(code);
    any = any || down;
    step_key(code, down);
  }
  // kKeyAny is down when any tracked key is down.
  step_key(kKeyAny, any);
}

void update_joysticks() {
  for (int j = 0; j < kJoystickSlots; ++j) {
    const Pad& p = g.pads[static_cast<size_t>(j)];
    g.connected[static_cast<size_t>(j)] = p.connected;
    auto button = [&](int b) { return (p.buttons >> b & 1u) != 0; };
    const bool dirs[4] = {p.stick_y < -kStickDeadZone || button(kDpadUp),
                          p.stick_y > kStickDeadZone || button(kDpadDown),
                          p.stick_x < -kStickDeadZone || button(kDpadLeft),
                          p.stick_x > kStickDeadZone || button(kDpadRight)};
    // Directions 0 to 3 are up, down, left and right: the stick beyond the dead zone or the
    // matching d-pad button. Buttons follow at 4 + b.
    for (int d = 0; d < 4; ++d) step_key(joystick_code(j, d), dirs[d]);
    for (int b = 0; b < kJoystickButtonCount; ++b) step_key(joystick_code(j, 4 + b), button(b));
  }
}

}  // namespace

void take_input_event(const Event& e) {
  switch (e.type) {
    case EventType::KeyDown:
      if (e.code >= 0 && e.code < 256) {
        g.scancode_down[static_cast<size_t>(e.code)] = true;
        // KeyUp clears only the held flag, so a press and release between two snapshots still
        // shows through the tap.
        g.scancode_tapped[static_cast<size_t>(e.code)] = true;
        if (const int vk = virtual_key_of_scancode(e.code)) g.last_key = vk;
      }
      break;
    case EventType::KeyUp:
      if (e.code >= 0 && e.code < 256) g.scancode_down[static_cast<size_t>(e.code)] = false;
      break;
    case EventType::MouseMove:
      set_live(e);
      g.moved = true;
      break;
    case EventType::MouseDown:
    case EventType::MouseUp:
      set_live(e);
      if (e.type == EventType::MouseDown) {
        g.buttons_down |= button_bit(e.code);
        g.buttons_tapped |= button_bit(e.code);
      } else {
        g.buttons_down &= static_cast<uint8_t>(~button_bit(e.code));
      }
      break;
    case EventType::PointerLeave:
      if (e.window >= 0 && e.window < kMaxWindows)
        g.live[static_cast<size_t>(e.window)].known = false;
      break;
    case EventType::Wheel:
      // Each wheel step adds 120, clamped to the int32 range; two steps of -1 give -240.
      // update_mouse uses only the sign.
      g.wheel_delta = wrap_to_i32(std::clamp<int64_t>(
          int64_t{g.wheel_delta} + int64_t{e.code} * 120, INT32_MIN, INT32_MAX));
      break;
    case EventType::FocusLost:
      clear_held();  // keys released elsewhere would stay down otherwise
      break;
    case EventType::TouchDown:
    case EventType::TouchMove:
    case EventType::TouchUp:
      take_touch(e);
      break;
    case EventType::PadAdded:
    case EventType::PadRemoved:
    case EventType::PadAxis:
    case EventType::PadButton:
      take_pad(e);
      break;
    default:
      break;
  }
}

void input_snapshot(const SnapshotInput& in) {
  // An active window outside the table counts as none.
  g.active_window = in.active_window >= 0 && in.active_window < kMaxWindows ? in.active_window : -1;
  g.main_placement = in.windows[0];
  // The snapshot is rebuilt from zero on every call.
  g.snapshot.fill(0);
  if (g.active_window < 0) {
    clear_held();  // nothing stays stuck down while the engine is in the background
    return;
  }
  snapshot_keys();
  if (g.touch_countdown > 0) {
    if (g.touch_countdown == 1) g.snapshot[kKeyLeftButton] = kDown;
    --g.touch_countdown;
  }
  for (int i = 0; i < kMaxWindows; ++i) {
    g.pointers[static_cast<size_t>(i)] =
        place(in.windows[i], g.live[static_cast<size_t>(i)], i == 0);
  }
  snapshot_touches();
}

void input_update() {
  if (g.switches.mouse && g.active_window >= 0) update_mouse();
  // The wheel and move flags are cleared even when the mouse is off, so they last at most one
  // update.
  g.wheel_delta = 0;
  g.moved = false;
  if (g.switches.keyboard) update_keyboard();
  if (g.switches.joystick && g.pads_seen) update_joysticks();
}

int64_t key_counter(int code) {
  return is_state_code(code) ? g.keys[static_cast<size_t>(code)].counter : 0;
}

int64_t key_presses(int code) {
  return is_state_code(code) ? g.keys[static_cast<size_t>(code)].presses : 0;
}

void set_key_counter(int code, int64_t value) {
  if (!is_state_code(code)) return;
  KeyRecord& k = g.keys[static_cast<size_t>(code)];
  const bool down = k.state == kStateDown;
  // The value is kept only when its sign matches the key's state, positive for a held key and
  // negative for a released one, and otherwise it becomes 0. Setting 5 on a released key stores 0.
  k.counter = (down ? value > 0 : value < 0) ? value : 0;
}

void set_key_presses(int code, int64_t value) {
  if (is_state_code(code)) g.keys[static_cast<size_t>(code)].presses = value;
}

PointerState pointer_state(int window) {
  if (window < 0 || window >= kMaxWindows) return {};
  return g.pointers[static_cast<size_t>(window)];
}

int32_t last_key_pressed() {
  return g.last_key;
}

void set_last_key_pressed(int32_t vk) {
  g.last_key = vk;
}

int32_t touch_field(int64_t point, int field) {
  if (point < 0 || point >= kTouchPoints || field < 0 || field > 2) return 0;
  return g.touch_table[static_cast<size_t>(point)][static_cast<size_t>(field)];
}

InputSwitches input_switches() {
  return g.switches;
}

void set_input_switches(int keyboard, int joystick, int mouse) {
  if (keyboard >= 0) g.switches.keyboard = static_cast<uint8_t>(keyboard);
  if (joystick >= 0) g.switches.joystick = static_cast<uint8_t>(joystick);
  if (mouse < 0) return;
  const uint8_t before = g.switches.mouse;
  g.switches.mouse = static_cast<uint8_t>(mouse);
  // Only a change between 1 and 0 asks for the cursor: 2 hides it and 1 shows it; other values
  // leave the request alone.
  if (before == 1 && g.switches.mouse == 0) {
    g.cursor_request = 2;
    g.cursor_shown = false;
  } else if (before == 0 && g.switches.mouse == 1) {
    g.cursor_request = 1;
    g.cursor_shown = true;
  }
}

// Returns the pending request and clears it, so each request is seen once.
int take_cursor_request() {
  const int r = g.cursor_request;
  g.cursor_request = 0;
  return r;
}

bool cursor_shown() {
  return g.cursor_shown;
}

CursorAutoHide& cursor_auto_hide() {
  return g.auto_hide;
}

void update_cursor_auto_hide(uint32_t now) {
  CursorAutoHide& a = g.auto_hide;
  if (!a.enabled) return;
  if (!a.idle_running) {
    a.idle_running = true;
    a.idle_start = now;
  } else if (static_cast<int32_t>(now - a.idle_start) > static_cast<int32_t>(a.timeout_ms) &&
             g.cursor_shown) {
    g.cursor_request = 2;
    g.cursor_shown = false;
  }
  // A counter above 0 means the code was down at the last input_update.
  auto active = [](int code) { return g.keys[static_cast<size_t>(code)].counter > 0; };
  const bool wake = g.pointers[0].outside_view || (a.wake_on_move && active(kKeyPointerMoved)) ||
                    (a.wake_on_button && (active(kKeyLeftButton) || active(kKeyRightButton) ||
                                          active(kKeyMiddleButton))) ||
                    (a.wake_on_wheel && (active(kKeyWheelUp) || active(kKeyWheelDown)));
  // Any wake restarts the idle timer on the next call and shows the cursor again if it was hidden.
  if (!wake) return;
  a.idle_running = false;
  if (!g.cursor_shown) {
    g.cursor_request = 1;
    g.cursor_shown = true;
  }
}

bool joystick_connected(int slot) {
  // connected is copied only in update_joysticks, so it changes only while the joystick switch is
  // on and a pad has been seen.
  return slot >= 0 && slot < kJoystickSlots && g.connected[static_cast<size_t>(slot)];
}

void reset_input_state() {
  g = InputState{};
}

}  // namespace zv
