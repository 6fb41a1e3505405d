/*
 * Builds three tables for the engine's keyboard codes at compile time: the ascending list of
 * tracked virtual-key codes, a 256-entry membership table made from it, and a map from scancode to
 * virtual-key code where 0 marks a scancode with no code. is_state_code reads the membership table
 * for codes 8 to 255 and also treats 0 to 7 and the joystick block as tracked. The two scancode
 * functions both translate through the one map, so any change to the map changes both directions.
 */
#include "input/key_codes.h"

namespace zv {
namespace {

// The thirteen ranges below add up to exactly 117 codes (2+1+4+1+9+14+26+40+2+6+7+4+1), which is
// the array's size. Another range would write past the end, so the size and the ranges must change
// together. The codes come out in ascending order.
constexpr std::array<uint8_t, 117> make_tracked() {
  std::array<uint8_t, 117> t{};
  size_t n = 0;
  auto add = [&](int first, int last) {
    for (int c = first; c <= last; ++c) t[n++] = static_cast<uint8_t>(c);
  };
  add(8, 9);
  add(13, 13);
  add(16, 19);
  add(27, 27);
  add(32, 40);
  add(44, 57);
  add(65, 90);
  add(96, 135);
  add(144, 145);
  add(160, 165);
  add(186, 192);
  add(219, 222);
  add(226, 226);
  return t;
}
constexpr std::array<uint8_t, 117> kTracked = make_tracked();

// Marks every code in kTracked; all other entries stay false, so codes 8 to 255 outside the ranges
// never get a state machine.
constexpr std::array<bool, 256> make_tracked_set() {
  std::array<bool, 256> s{};
  for (uint8_t c : kTracked) s[c] = true;
  return s;
}
constexpr std::array<bool, 256> kTrackedSet = make_tracked_set();

// Scancodes (USB keyboard usages) to virtual-key codes. Keys the engine does not track (caps
// lock, the system keys, media keys) are left out.
constexpr int kScancodes = 256;
constexpr std::array<uint8_t, kScancodes> make_scancode_table() {
  std::array<uint8_t, kScancodes> m{};
  // Usages 4 to 29 are the letters A to Z, and 30 to 38 are the digits 1 to 9; 0 follows them at
  // 39.
  for (int i = 0; i < 26; ++i) m[4 + i] = static_cast<uint8_t>('A' + i);
  for (int i = 0; i < 9; ++i) m[30 + i] = static_cast<uint8_t>('1' + i);
  m[39] = '0';
  m[40] = 13;   // return
  m[41] = 27;   // escape
  m[42] = 8;    // backspace
  m[43] = 9;    // tab
  m[44] = 32;   // space
  m[45] = 189;  // minus
  m[46] = 187;  // equals
  m[47] = 219;  // [
  m[48] = 221;  // ]
  m[49] = 220;  // backslash
  m[50] = 220;  // the non-US hash key sits where backslash does
  m[51] = 186;  // ;
  m[52] = 222;  // '
  m[53] = 192;  // `
  m[54] = 188;  // ,
  m[55] = 190;  // .
  m[56] = 191;  // /
  for (int i = 0; i < 12; ++i) m[58 + i] = static_cast<uint8_t>(112 + i);   // F1-F12
  m[70] = 44;                                                               // print screen
  m[71] = 145;                                                              // scroll lock
  m[72] = 19;                                                               // pause
  m[73] = 45;                                                               // insert
  m[74] = 36;                                                               // home
  m[75] = 33;                                                               // page up
  m[76] = 46;                                                               // delete
  m[77] = 35;                                                               // end
  m[78] = 34;                                                               // page down
  m[79] = 39;                                                               // right
  m[80] = 37;                                                               // left
  m[81] = 40;                                                               // down
  m[82] = 38;                                                               // up
  m[83] = 144;                                                              // num lock
  m[84] = 111;                                                              // keypad /
  m[85] = 106;                                                              // keypad *
  m[86] = 109;                                                              // keypad -
  m[87] = 107;                                                              // keypad +
  m[88] = 13;                                                               // keypad enter
  for (int i = 0; i < 9; ++i) m[89 + i] = static_cast<uint8_t>(97 + i);     // keypad 1-9
  m[98] = 96;                                                               // keypad 0
  m[99] = 110;                                                              // keypad .
  m[100] = 226;                                                             // the 102nd key
  for (int i = 0; i < 12; ++i) m[104 + i] = static_cast<uint8_t>(124 + i);  // F13-F24
  m[135] = 226;                                                             // international 1
  m[137] = 220;                                                             // international 3
  m[224] = 162;                                                             // left control
  m[225] = 160;                                                             // left shift
  m[226] = 164;                                                             // left alt
  m[228] = 163;                                                             // right control
  m[229] = 161;                                                             // right shift
  m[230] = 165;                                                             // right alt
  return m;
}
constexpr std::array<uint8_t, kScancodes> kScancodeToVk = make_scancode_table();

}  // namespace

std::span<const uint8_t> tracked_keys() {
  return kTracked;
}

// Negative codes return false, as do codes 256 to 383 and codes from joystick_code(16, 0) = 960 up
// to 1023, which fall between the blocks.
bool is_state_code(int code) {
  if (code >= 0 && code <= 7) return true;
  if (code >= 8 && code < 256) return kTrackedSet[static_cast<size_t>(code)];
  return code >= kJoystickFirstCode && code < joystick_code(kJoystickSlots, 0);
}

// Out-of-range scancodes and scancodes left at 0 in the table both give 0.
int virtual_key_of_scancode(int scancode) {
  if (scancode < 0 || scancode >= kScancodes) return 0;
  return kScancodeToVk[static_cast<size_t>(scancode)];
}

int scancode_of_virtual_key(int vk) {
  if (vk <= 0 || vk >= 256) return 0;
  // The combined shift, control and alt codes appear nowhere in the table, so each is swapped for
  // its left key first: 17 becomes 162, which scancode 224 gives.
  for (const auto& twin : kTwinKeys) {
    if (twin[0] == vk) vk = twin[1];
  }
  // The scan returns the lowest scancode that has the code: 220 comes from 49, 50 and 137 and
  // returns 49, and 13 returns 40, not the keypad enter at 88.
  for (int s = 0; s < kScancodes; ++s) {
    if (kScancodeToVk[static_cast<size_t>(s)] == vk) return s;
  }
  return 0;
}

}  // namespace zv
