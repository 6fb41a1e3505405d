// Start tables built once per process: the command handler table with every subsystem's
// commands, the font list and slots, the empty text buffers, and the seeded random generator. The
// generator is seeded from the clock; under the headless backend the clock is virtual, so a
// headless run draws the same numbers every time.
#include "commands/emote_commands.h"
#include "commands/input_commands.h"
#include "commands/layer_commands.h"
#include "commands/media_commands.h"
#include "commands/movie_layer_commands.h"
#include "commands/save_commands.h"
#include "commands/sound_commands.h"
#include "commands/text_commands.h"
#include "host/host_internal.h"
#include "host/media_hooks.h"
#include "platform/platform.h"
#include "script/command_table.h"
#include "script/math.h"
#include "text/glyphs.h"
#include "text/text_buffer.h"

namespace zv {

void register_commands() {
  register_script_commands();
  register_layer_commands();
  register_text_commands();
  register_input_commands();
  register_sound_commands();
  register_save_commands();
  register_movie_layer_commands();
  register_media_commands();
  register_emote_commands();
}

int build_start_tables() {
  register_commands();
  install_media_hooks();
  start_fonts();
  reset_text_record();
  seed_math_random(platform::ticks());
  return 0;
}

}  // namespace zv
