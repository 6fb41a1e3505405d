// The Theora movie player: one movie at a time, decoded into an ordinary layer and composed with
// the others. The picture follows the clock at the movie's own frame rate; a movie ends when the
// clock passes its last frame. A playing movie holds a counted reference to its layer and lets
// go of it when the layer's node is deleted or the picture is replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "movie/theora_stream.h"

namespace zv {

struct ObjectNode;

struct TheoraPlayArgs {
  bool has_path = false;
  std::string path;  // the layer path, the object number already appended
  bool has_file = false;
  std::string file;
  bool width_given = false, height_given = false;
  int64_t width = 0, height = 0;
  uint8_t width_op = 0, height_op = 0;
  int32_t screen_width = 0, screen_height = 0;  // the main window's, for the size reset
  bool debug_mode = false;                      // says on stderr what the player reserves
};

// Starts a movie (stopping the one that plays). 0 done (including the silent cases: no file
// argument, a file that is not on disk), -1 after a report.
int8_t theora_play(const TheoraPlayArgs& a, std::string_view command_name);
// Stops the movie and frees everything it holds; nothing when none plays.
void theora_stop();
// The frame loop's step: shows the frame the clock has reached, or ends the movie.
void theora_frame_step();
bool theora_playing();

// THEORA_GET's answers by selector (0 to 4); `text` is argument 4's name for selector 4.
int64_t theora_get(int selector, std::string_view text);

// The movie size settings and the answers that belong to the windowed movie player, which
// installs them. Until then the settings live here and the answers are 0.
struct WindowedMovieLink {
  int32_t* width = nullptr;
  int32_t* height = nullptr;
  bool (*playing)() = nullptr;
  int64_t (*volume)() = nullptr;
  int64_t (*mpeg_kind)(std::string_view name_cp932) = nullptr;
};
void set_windowed_movie_link(const WindowedMovieLink& link);
int64_t movie_width_setting();
int64_t movie_height_setting();

// What the player holds now (tests and the benchmark).
struct TheoraPlayerView {
  bool playing = false;
  const ObjectNode* target = nullptr;
  int64_t frame = -1;  // the frame number shown last
  int64_t total_frames = 0;
  int64_t pictures = 0;  // pictures written into the layer since the start
};
TheoraPlayerView theora_player_view();

}  // namespace zv
