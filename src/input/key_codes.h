// The engine's key space: 1024 codes. 0 any keyboard key; 1 left, 2 right, 4 middle button;
// 5 wheel up, 6 wheel down, 7 pointer moved (this frame); 8 to 255 virtual-key codes (only the
// tracked ones change); 384 + 36 x j + n joystick j: n 0 up, 1 down, 2 left, 3 right, 4 to 35
// buttons 1 to 32.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zv {

inline constexpr int kKeyCodeCount = 1024;
inline constexpr int kKeyAny = 0;
inline constexpr int kKeyLeftButton = 1;
inline constexpr int kKeyRightButton = 2;
inline constexpr int kKeyMiddleButton = 4;
inline constexpr int kKeyWheelUp = 5;
inline constexpr int kKeyWheelDown = 6;
inline constexpr int kKeyPointerMoved = 7;

inline constexpr int kJoystickSlots = 16;
inline constexpr int kJoystickFirstCode = 384;
inline constexpr int kCodesPerJoystick = 36;
inline constexpr int kJoystickButtonCount = 32;

inline constexpr int joystick_code(int joystick, int n) {
  return kJoystickFirstCode + kCodesPerJoystick * joystick + n;
}

// The 117 keyboard keys that are tracked, in the order their state machines run.
std::span<const uint8_t> tracked_keys();
// Whether a code has a state machine: 0 to 7 (3 never changes), a tracked key, a joystick code.
bool is_state_code(int code);

// Virtual-key code of a scancode (the USB usage numbers the desktop backend reports), 0 when
// the key is not one the engine tracks.
int virtual_key_of_scancode(int scancode);
// A scancode that gives the virtual-key code (the left key of a pair), 0 when none does.
int scancode_of_virtual_key(int vk);
// Engine codes that are down when their left or right twin is: 16 shift, 17 control, 18 alt.
inline constexpr std::array<std::array<uint8_t, 3>, 3> kTwinKeys = {
    {{16, 160, 161}, {17, 162, 163}, {18, 164, 165}}};

}  // namespace zv
