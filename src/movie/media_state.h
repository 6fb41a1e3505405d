// The windowed movie and the media window: their process-wide state and the work of their
// commands. The movie is decoded by media_player and drawn by the presenter over the composed
// frame, in the rectangle the main window's geometry gives it; its sound goes through the mixer.
// The media window hosts a Flash movie where the system has a control for it; Linux has none, so
// it keeps its state and says once that nothing is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_codes.h"
#include "graphics/pixels/pixel_buffer.h"
#include "movie/media_rules.h"

namespace zv {

struct MovieState {
  std::string file;  // CP932, normalised
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t volume = 256;
  uint8_t playing = 0;
  int32_t mci_open = 0;
};

struct FlashState {
  std::string file;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t open = 0;
  int32_t total_frames = 0;
  int32_t user_value = 0;
  int32_t use_count = 0;  // 1 while a control is held
};

MovieState& movie_state();
FlashState& flash_state();

// One integer argument of a command as decoded: whether given, its value and operator code.
struct MediaArg {
  bool given = false;
  int64_t value = 0;
  int op = 0;
};
struct MediaArgs {
  bool file_given = false;
  std::string file;  // CP932 as the script gave it
  MediaArg arg[7];   // ids 1 to 6 (0 unused)
};

// What the presenter's side tells the movie: the main window's geometry, read when needed.
void set_media_view_source(MediaView (*source)());
MediaView media_view();

// MOVIE_PLAY, MOVIE_STOP, MOVIE_GET (answers 0 to 5; 6 is the MPEG kind of `text`).
int8_t movie_play(const MediaArgs& a);
void movie_stop();
int64_t movie_get(int answer, std::string_view text);
// The MPEG kind of a file named by a script, under the game folder: 0 when it cannot be opened.
int mpeg_kind(std::string_view name);

// One frame of the movie at the clock's time: decodes what is due and notices its end.
void advance_windowed_movie();

// For the presenter: the rectangle the movie covers in the main window's client area (width 0
// when nothing is shown), whether its picture changed since it was last drawn, and drawing it.
MediaRect windowed_movie_rect(const MediaView& v);
bool windowed_movie_changed();
void draw_windowed_movie(PixelBuffer& out, const MediaView& v);

// The hosted Flash control; none on Linux (nullptr, the default). Tests install a fake one.
struct FlashControl {
  bool (*open)(const MediaRect& r, const std::string& utf8_path, int32_t& total_frames);
  void (*close)();
  bool (*playing)();
  int32_t (*current_frame)();
  bool (*root_variable)(int64_t& value);  // the movie's root variable "zorvex" as an integer
};
void set_flash_control(const FlashControl* control);

// MEDIA_WINDOW_OPEN, MEDIA_WINDOW_CLOSE, MEDIA_WINDOW_GET (answers 0 to 8).
int8_t media_window_open(const MediaArgs& a);
void media_window_close();
int64_t media_window_get(int answer);

// Shutdown and tests: the movie torn down, the control released, every field initial.
void stop_windowed_media();

}  // namespace zv
