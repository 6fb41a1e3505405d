// Start tables built once per process: the command handler table with every subsystem's
// commands, and the seeded random generator. The generator is seeded from the clock; under the
// headless backend the clock is virtual, so a headless run draws the same numbers every time.
#include "commands/layer_commands.h"
#include "commands/save_commands.h"
#include "host/host_internal.h"
#include "platform/platform.h"
#include "script/command_table.h"
#include "script/math.h"

namespace zv {

void register_commands() {
  register_script_commands();
  register_layer_commands();
  register_save_commands();
}

int build_start_tables() {
  register_commands();
  seed_math_random(platform::ticks());
  return 0;
}

}  // namespace zv
