// The script bindings of the movie player that draws into a layer: decoded arguments in, the
// chosen answer of THEORA_GET out into the target variable.
#include "commands/movie_layer_commands.h"

#include <string>

#include "common/command_codes.h"
#include "movie/theora_player.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/project_config.h"

namespace zv {
namespace {

// THEORA_PLAY copies the given arguments into TheoraPlayArgs, adds the project's screen size and
// debug flag, and returns whatever theora_play returns as the command's result.
int8_t cmd_theora_play() {
  if (decode_arguments(kCmdTheoraPlay)) return -1;
  TheoraPlayArgs a;
  if ((a.has_path = is_given(0))) {
    a.path = std::string(arg_text(0));
    // A given argument 1 adds a numbered suffix to the path, so path "mov" with 3 becomes "mov.3".
    if (is_given(1)) a.path += "." + std::to_string(arg_int(1));
  }
  if ((a.has_file = is_given(2))) a.file = std::string(arg_text(2));
  // Width and height also carry their argument's operator, in width_op and height_op.
  if ((a.width_given = is_given(4))) a.width = arg_int(4), a.width_op = arg_slot(4)->op;
  if ((a.height_given = is_given(5))) a.height = arg_int(5), a.height_op = arg_slot(5)->op;
  const ProjectConfig& config = project_config();
  a.screen_width = config.width;
  a.screen_height = config.height;
  a.debug_mode = config.debug_mode;
  return theora_play(a, command_name(kCmdTheoraPlay));
}

int8_t cmd_theora_stop() {
  if (decode_arguments(kCmdTheoraStop)) return -1;
  theora_stop();
  return 0;
}

int8_t cmd_theora_get() {
  if (decode_arguments(kCmdTheoraGet)) return -1;
  // Argument 5 is the target; only the first given selector among 0 to 4 is asked, and only
  // selector 4 passes its text to theora_get.
  const ArgSlot* target = arg_slot(5);
  for (int selector = 0; selector <= 4; ++selector) {
    if (!is_given(selector)) continue;
    const int64_t answer = theora_get(selector, selector == 4 ? arg_text(4) : std::string_view());
    // Without a target variable the answer is still fetched but then dropped.
    if (target && target->target_var >= 0)
      store_int(target->target_var, target->target_index, answer);
    break;
  }
  return 0;
}

}  // namespace

void register_movie_layer_commands() {
  bind_handler(kCmdTheoraPlay, cmd_theora_play);
  bind_handler(kCmdTheoraStop, cmd_theora_stop);
  bind_handler(kCmdTheoraGet, cmd_theora_get);
}

}  // namespace zv
