/*
 * Builds, once, the table of engine system variables the compiler can name or record, and looks up
 * entries by name or id. build() lists the named entries with their type code and array sizes,
 * adds nameless key-slot ids, and sorts the whole table by id. system_variables() keeps the result
 * in a function-local static, so every lookup and every returned pointer refers to that one vector
 * for the rest of the program. Both lookups are linear scans that return the first match.
 */
#include "system_variables.h"

#include <algorithm>
#include <string>

#include "script/compiled_format.h"

namespace zv::zvcom {
namespace {

// These short aliases for the cf type codes only keep the table rows narrow.
constexpr uint8_t I = cf::kTypeInt;
constexpr uint8_t R = cf::kTypeReal;
constexpr uint8_t T = cf::kTypeText;

// Sizes of the indexed system arrays. Indirect access (50 to 52, 70) is indexed by a variable
// number first, so it spans the whole u16 number space.
constexpr uint32_t kVarSpace = 65536;
constexpr uint32_t kJoysticks = 16;
// There are 512 button slots, 32 for each of the 16 joysticks.
constexpr uint32_t kJoyButtons = 32 * kJoysticks;

// Each row is name, id, type and dims. An empty dims list marks a scalar, and one element marks a
// one-dimensional array of that size.
std::vector<SystemVariable> build() {
  std::vector<SystemVariable> v = {
      {"time", 0, I, {16}},
      {"ticks", 1, I, {5}},
      {"os_version", 2, I, {}},
      {"directx_version", 3, I, {}},
      {"sound_available", 4, I, {}},
      {"memory_total", 5, I, {}},
      {"memory_load", 6, I, {}},
      {"memory_free", 7, I, {}},
      {"folder_read_only", 9, I, {}},
      {"pi", 10, R, {}},
      {"debug_mode", 11, I, {}},
      {"command_line", 12, T, {9}},
      {"command_line_count", 13, I, {}},
      {"names", 14, T, {16384}},
      {"name_count", 15, I, {}},
      {"loop_counter", 48, I, {}},
      {"const_999", 49, I, {}},
      {"indirect_int", 50, I, {kVarSpace}},
      {"indirect_real", 51, R, {kVarSpace}},
      {"indirect_text", 52, T, {kVarSpace}},
      {"arg_int", 53, I, {16}},
      {"arg_real", 54, R, {16}},
      {"arg_text", 55, T, {16}},
      {"arg_given", 56, I, {48}},
      {"arg_int_count", 57, I, {}},
      {"arg_real_count", 58, I, {}},
      {"arg_text_count", 59, I, {}},
      {"result_int", 60, I, {16}},
      {"result_real", 61, R, {16}},
      {"result_text", 62, T, {16}},
      {"result_given", 63, I, {48}},
      {"result_int_count", 64, I, {}},
      {"result_real_count", 65, I, {}},
      {"result_text_count", 66, I, {}},
      {"thread_int", 67, I, {16}},
      {"thread_real", 68, R, {16}},
      {"thread_text", 69, T, {16}},
      {"var_type", 70, I, {kVarSpace}},
      {"game_folder", 103, T, {}},
      {"resource_folder", 104, T, {}},
      {"save_folder", 105, T, {}},
      {"appdata_folder", 106, T, {}},
      {"documents_folder", 107, T, {}},
      {"version_555", 108, I, {}},
      {"frame_count", 109, I, {}},
      {"pass_count", 110, I, {}},
      {"timer1", 111, I, {}},
      {"save_folder_mode", 112, I, {}},
      {"direct3d_active", 113, I, {}},
      {"desktop_depth", 114, I, {}},
      {"desktop_width", 115, I, {}},
      {"desktop_height", 116, I, {}},
      {"close_requested", 117, I, {}},
      {"minimise_requested", 118, I, {}},
      {"maximise_requested", 119, I, {}},
      {"title_double_click", 120, I, {}},
      {"user_switch", 121, I, {}},
      {"text_buffer", 122, T, {}},
      {"text_classes", 123, T, {}},
      {"compiler_value", 124, I, {}},
      {"object_name", 125, T, {}},
      {"thread_count", 126, I, {}},
      {"char", 127, T, {256}},
      {"layer_base", 128, T, {}},
      {"sound_base", 129, T, {}},
      {"thread_base", 130, T, {}},
      {"menu_base", 131, T, {}},
      {"menu_command", 132, I, {}},
      {"mouse_x", 133, I, {}},
      {"mouse_x0", 134, I, {}},
      {"mouse_x1", 135, I, {}},
      {"mouse_x2", 136, I, {}},
      {"mouse_x3", 137, I, {}},
      {"mouse_y", 138, I, {}},
      {"mouse_y0", 139, I, {}},
      {"mouse_y1", 140, I, {}},
      {"mouse_y2", 141, I, {}},
      {"mouse_y3", 142, I, {}},
      {"key_counter", 144, I, {1024}},
      {"last_key", 145, I, {}},
      {"mouse_event", 146, I, {}},
      {"touch_a", 147, I, {16}},
      {"touch_b", 148, I, {16}},
      {"touch_c", 149, I, {16}},
      {"joy_up", 279, I, {kJoysticks}},
      {"joy_down", 280, I, {kJoysticks}},
      {"joy_left", 281, I, {kJoysticks}},
      {"joy_right", 282, I, {kJoysticks}},
      {"joy_button", 283, I, {kJoyButtons}},
      {"joy_up_presses", 413, I, {kJoysticks}},
      {"joy_down_presses", 414, I, {kJoysticks}},
      {"joy_left_presses", 415, I, {kJoysticks}},
      {"joy_right_presses", 416, I, {kJoysticks}},
      {"joy_button_presses", 417, I, {kJoyButtons}},
      {"joy_up_key", 546, I, {kJoysticks}},
      {"joy_down_key", 547, I, {kJoysticks}},
      {"joy_left_key", 548, I, {kJoysticks}},
      {"joy_right_key", 549, I, {kJoysticks}},
      {"joy_button_key", 550, I, {kJoyButtons}},
  };
  // Key-slot variables: counter, press count and key code of key-table entry i.
  for (int i = 0; i <= 128; ++i) {
    // i from 0 to 128 gives ids 150 to 278 and 284 to 412, and i below 128 gives 418 to 545. These
    // exactly fill the gaps between touch_c (149) and joy_up (279), between joy_button (283) and
    // joy_up_presses (413), and between joy_button_presses (417) and joy_up_key (546).
    v.push_back({"", 150 + i, I, {}});
    v.push_back({"", 284 + i, I, {}});
    if (i < 128) v.push_back({"", 418 + i, I, {}});
  }
  // The key slots are appended after the named rows, so this sort is what puts the table in id
  // order. Every id is distinct, so stability does not change the result.
  std::stable_sort(v.begin(), v.end(),
                   [](const SystemVariable& a, const SystemVariable& b) { return a.id < b.id; });
  return v;
}

// Compares ASCII letters without case. Every other byte, including CP932 and UTF-8 bytes, must
// match exactly, and the lengths must be equal.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const std::vector<SystemVariable>& system_variables() {
  // The table is built on the first call. C++ guarantees that a function-local static is
  // initialised only once, even when first calls race.
  static const std::vector<SystemVariable> table = build();
  return table;
}

const SystemVariable* find_system_variable(std::string_view name) {
  // Without this check, an empty name would match the first nameless key-slot row.
  if (name.empty()) return nullptr;
  for (const SystemVariable& s : system_variables())
    if (same_name(s.name, name)) return &s;
  return nullptr;
}

// Ids that are not in the table, such as 8 or 143, give nullptr.
const SystemVariable* find_system_variable(int id) {
  for (const SystemVariable& s : system_variables())
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace zv::zvcom
