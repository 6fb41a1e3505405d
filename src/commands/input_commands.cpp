/*
 * Binds the FRAME_RATE and INPUT_SETTINGS handlers and serves the input system variables. One read
 * function and one write function cover every provided id range, switching on the id.
 * register_input_commands binds both handlers, then installs the variable providers.
 */
#include "commands/input_commands.h"

#include "common/command_codes.h"
#include "common/wrap.h"
#include "input/input_state.h"
#include "input/pacer.h"
#include "input/timers.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/system_vars.h"

namespace zv {
namespace {

int8_t cmd_frame_rate() {
  if (decode_arguments(kCmdFrameRate)) return -1;
  // Stored as given; the pacer clamps what it uses.
  if (is_given(0)) pacer().frames_per_second = wrap_to_i32(arg_int(0));
  if (is_given(1)) pacer().frame_skipping = wrap_to_i32(arg_int(1));
  return 0;
}

int8_t cmd_input_settings() {
  if (decode_arguments(kCmdInputSettings)) return -1;
  // An absent argument becomes -1, and a given one keeps only its low 8 bits, so 300 becomes 44.
  auto byte = [](int id) { return is_given(id) ? static_cast<int>(arg_int(id) & 0xFF) : -1; };
  set_input_switches(byte(0), byte(1), byte(2));
  return 0;
}

// Window w's pointer: ids 133 and 134 both read window 0's x, 138 and 139 its y.
int64_t pointer_value(int id) {
  const bool y = id >= 138;
  const int first = y ? 138 : 133;
  // For example, id 135 gives 135 - 133 = 2, so window 1, and id 142 gives 142 - 138 = 4, so
  // window 3.
  const int window = id - first <= 1 ? 0 : id - first - 1;
  const PointerState p = pointer_state(window);
  return y ? p.y : p.x;
}

int64_t read_input_int(int id, int64_t element) {
  // Ticks are read once, so every timer in this read is measured against the same instant.
  const uint32_t now = platform::ticks();
  switch (id) {
    case 1:
      if (element == 0) return now;
      // Element 0 is the raw tick count; elements outside 1..kScriptTimers read 0.
      return element >= 1 && element <= kScriptTimers
                 ? read_script_timer(static_cast<int>(element), now)
                 : 0;
    case 111:
      return read_script_timer(1, now);
    case 145: {
      // Cleared when read, like the other window events.
      const int32_t k = last_key_pressed();
      set_last_key_pressed(0);
      return k;
    }
    case 147:
    case 148:
    case 149:
      // Ids 147, 148 and 149 pick field 0, 1 and 2 of the touch point named by element.
      return touch_field(element, id - 147);
  }
  if (id >= 133 && id <= 142) return pointer_value(id);
  return 0;
}

void write_input_int(int id, int64_t, int64_t value) {
  // Only the last key (145) is writable; writes to other ids are dropped.
  if (id == 145) set_last_key_pressed(wrap_to_i32(value));
}

void install_input_variables() {
  SystemVariableProvider p;
  p.read_int = read_input_int;
  p.write_int = write_input_int;
  provide_system_variables(1, 1, p);
  provide_system_variables(111, 111, p);
  provide_system_variables(133, 142, p);
  provide_system_variables(145, 145, p);
  provide_system_variables(147, 149, p);
  provide_key_state(KeyStateProvider{key_counter, key_presses, set_key_counter, set_key_presses});
}

}  // namespace

void register_input_commands() {
  bind_handler(kCmdFrameRate, cmd_frame_rate);
  bind_handler(kCmdInputSettings, cmd_input_settings);
  install_input_variables();
}

}  // namespace zv
