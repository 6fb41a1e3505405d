// The bindings of the movie and media-window commands: decoded arguments in, answers out into
// the target variable.
#include "commands/media_commands.h"

#include <string>

#include "common/command_codes.h"
#include "movie/media_state.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/variables.h"

namespace zv {
namespace {

MediaArgs read_media_args() {
  MediaArgs a;
  a.file_given = is_given(0);
  if (a.file_given) a.file = std::string(arg_text(0));
  for (int id = 1; id <= 6; ++id) {
    if (!is_given(id)) continue;
    a.arg[id].given = true;
    a.arg[id].value = arg_int(id);
    a.arg[id].op = arg_slot(id)->op;
  }
  return a;
}

// An `any` argument's text: its expression again through the text entry when it is a text.
std::string any_text(int id) {
  const ArgSlot* s = arg_slot(id);
  const uint8_t* expr = s && s->selector == 3 ? slot_expression(*s) : nullptr;
  if (!expr) return {};
  char buf[kTextBufferSize];
  const size_t n = eval_text(3, expr, s->length, buf);
  return std::string(buf, n);
}

// The first given of the answer ids 0 to last-1 into the target `target_id`.
template <typename Answer>
void store_answer(int target_id, int last, Answer answer) {
  const ArgSlot* target = arg_slot(target_id);
  if (!target || target->target_var < 0) return;
  for (int id = 0; id < last; ++id) {
    if (!is_given(id)) continue;
    store_int(target->target_var, target->target_index, answer(id));
    return;
  }
}

int8_t cmd_movie_play() {
  if (decode_arguments(kCmdMoviePlay)) return -1;
  return movie_play(read_media_args());
}

int8_t cmd_movie_stop() {
  if (decode_arguments(kCmdMovieStop)) return -1;
  movie_stop();
  return 0;
}

int8_t cmd_movie_get() {
  if (decode_arguments(kCmdMovieGet)) return -1;
  store_answer(7, 7, [](int id) { return movie_get(id, id == 6 ? any_text(6) : std::string()); });
  return 0;
}

int8_t cmd_media_window_open() {
  if (decode_arguments(kCmdMediaWindowOpen)) return -1;
  return media_window_open(read_media_args());
}

int8_t cmd_media_window_close() {
  if (decode_arguments(kCmdMediaWindowClose)) return -1;
  media_window_close();
  return 0;
}

int8_t cmd_media_window_get() {
  if (decode_arguments(kCmdMediaWindowGet)) return -1;
  store_answer(9, 9, [](int id) { return media_window_get(id); });
  return 0;
}

}  // namespace

void register_media_commands() {
  bind_handler(kCmdMoviePlay, cmd_movie_play);
  bind_handler(kCmdMovieStop, cmd_movie_stop);
  bind_handler(kCmdMovieGet, cmd_movie_get);
  bind_handler(kCmdMediaWindowOpen, cmd_media_window_open);
  bind_handler(kCmdMediaWindowClose, cmd_media_window_close);
  bind_handler(kCmdMediaWindowGet, cmd_media_window_get);
}

}  // namespace zv
