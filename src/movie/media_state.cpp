/*
 * Keeps the process-wide state of the windowed movie and the media window, and carries out their
 * script commands. movie_play updates g_movie and, on command 1, replaces the MediaPlayer held in
 * g_run. The frame thread then calls advance_windowed_movie, and the presenter uses
 * windowed_movie_changed, windowed_movie_rect and draw_windowed_movie to paint the picture. Every
 * function that touches g_run takes the recursive g_run_lock, so a locked function may call
 * another that locks again. The media window keeps g_flash and holds an installed FlashControl
 * through use_count.
 */
#include "movie/media_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/cp932.h"
#include "common/format.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "graphics/layers/rect.h"
#include "movie/media_player.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "storage/paths.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

MovieState g_movie;
FlashState g_flash;
// Set by set_media_view_source; while it is null, media_view answers a default-constructed
// MediaView.
MediaView (*g_view_source)() = nullptr;
// Set by set_flash_control; while it is null, media_window_open only prints its one notice.
const FlashControl* g_control = nullptr;

// The movie being shown. It exists from a successful play until the movie is torn down; while
// it is stopped (command 0, or its end in presentation mode 0) its last picture stays in place.
struct MovieRun {
  MediaPlayer* player = nullptr;
  bool running = false;
  bool area_rule = false;  // presentation mode 0: positions unscaled, the area rule
  // platform::ticks() at start_movie; advance_windowed_movie measures elapsed milliseconds from
  // it.
  uint32_t start = 0;
  // Set when the player reports a new picture, cleared by draw_windowed_movie.
  bool changed = false;
};
MovieRun g_run;
// The frame thread plays and steers the movie; the main thread may draw it when a window needs
// showing again (threaded frames).
std::recursive_mutex g_run_lock;
using RunLock = std::lock_guard<std::recursive_mutex>;

// Presentation mode 0 only when the settings file says so; without one the default is 1.
bool area_mode() {
  const UserSettings& s = user_settings();
  return s.engine_file && s.engine[0] == 0;
}

// A name that stands for a plain file under the game folder (a pack entry does not count).
bool plain_file(std::string_view name, std::string& path) {
  // Existence is proved by opening the file, which is closed again at once; the resolved path
  // stays with the caller.
  if (name.empty() || !resolve_game_path(engine().game_folder, name, path)) return false;
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return false;
  platform::close_read_file(f);
  return true;
}

void update(const MediaArg& a, int32_t& field) {
  // An argument not given leaves the field alone; otherwise apply_operator combines the old field
  // with the value by the operator code, and the result is brought into 32 bits.
  if (a.given) field = wrap_to_i32(apply_operator(a.op, field, a.value));
}

// The script's name in its one normal form, and the rectangle a new name resets.
std::string take_name(const MediaArgs& a, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  std::string name = a.file;
  cp932_normalise_name(name);
  const MediaView v = media_view();
  // The caller has already applied arguments 2 to 5, so only the fields not given fall back:
  // origin 0,0 and the full screen size from media_view.
  if (!a.arg[2].given) x = 0;
  if (!a.arg[3].given) y = 0;
  if (!a.arg[4].given) w = wrap_to_i32(v.screen_w);
  if (!a.arg[5].given) h = wrap_to_i32(v.screen_h);
  return name;
}

void teardown_movie() {
  // Every run field returns to its initial value, so player is null and windowed_movie_rect
  // answers an empty rectangle.
  media_player_close(g_run.player);
  g_run = MovieRun{};
}

bool start_movie(bool area_rule) {
  std::string path;
  if (!plain_file(g_movie.file, path)) return false;
  g_run.player = media_player_open(path, sound::sound_enabled());
  if (!g_run.player) return false;
  g_run.area_rule = area_rule;
  g_run.running = true;
  g_run.start = platform::ticks();
  g_run.changed = true;
  // The player is advanced to elapsed time 0 right after opening, before the first call to
  // advance_windowed_movie.
  media_player_set_volume(*g_run.player, movie_volume_hundredths(g_movie.volume));
  media_player_advance(*g_run.player, 0);
  return true;
}

// Copies pic into out with its top-left at (left, top), 4 bytes a pixel, and cuts off what falls
// outside out. Example: out 640 wide, pic 100 wide, left -30: x1 = 0 and x2 = min(640, 70) = 70,
// so each row copies 70 pixels starting 30 pixels into the picture row.
void copy_clipped(PixelBuffer& out, const PixelBuffer& pic, int64_t left, int64_t top) {
  const int64_t x1 = left < 0 ? 0 : left, y1 = top < 0 ? 0 : top;
  const int64_t x2 = std::min<int64_t>(out.width, sat_add(left, pic.width));
  const int64_t y2 = std::min<int64_t>(out.height, sat_add(top, pic.height));
  // The picture lies wholly outside out, so nothing is copied.
  if (x1 >= x2 || y1 >= y2) return;
  for (int64_t y = y1; y < y2; ++y)
    std::memcpy(pixel_row(out, static_cast<int>(y)) + x1 * 4,
                pixel_row(pic, static_cast<int>(y - top)) + (x1 - left) * 4,
                static_cast<size_t>(x2 - x1) * 4);
}

void release_control() {
  // use_count never drops below 0, so a second release without a new open does nothing and does
  // not call close again.
  if (g_flash.use_count > 0) {
    --g_flash.use_count;
    if (g_control && g_control->close) g_control->close();
  }
}

bool holds_control() {
  return g_control && g_flash.use_count > 0;
}

void say_no_flash_once() {
  // Static flag: the notice goes to stderr once per process.
  static bool said = false;
  if (said) return;
  said = true;
  std::fputs(
      "zorvex: Flash movies have no player on Linux; the media window keeps its state and shows "
      "nothing\n",
      stderr);
}

// The message shown when the movie's root variable is missing or not an integer.
constexpr const char* kRootVariableMissing =
    "\x95\xcf\x90\x94 %s \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd\x81"
    "B\x0d\x0a\x83\x8b\x81[\x83g\x82\xcc\x95\xcf\x90\x94\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa2"
    "\x82\xe9\x82\xa9\x81"
    "A\x82\xdc\x82\xbd\x90\xae\x90\x94\x82\xaa\x8ai\x94[\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9"
    "\x82\xa9\x81"
    "A\x0d\x0a\x8am\x94"
    "F\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";

}  // namespace

MovieState& movie_state() {
  return g_movie;
}
FlashState& flash_state() {
  return g_flash;
}

void set_media_view_source(MediaView (*source)()) {
  g_view_source = source;
}

MediaView media_view() {
  return g_view_source ? g_view_source() : MediaView{};
}

// Returns -1 only for command 1 in presentation mode 1 when the name is empty or the open fails;
// every other path returns 0. Argument 1 is the command: 0 stops in place, 1 plays, and any other
// value changes only the settings.
int8_t movie_play(const MediaArgs& a) {
  RunLock lock(g_run_lock);
  MovieState& m = g_movie;
  update(a.arg[2], m.x);
  update(a.arg[3], m.y);
  update(a.arg[4], m.width);
  update(a.arg[5], m.height);
  if (a.file_given) {
    std::string name = take_name(a, m.x, m.y, m.width, m.height);
    std::string path;
    // A name that is not a plain file keeps the old name and ends the command here, so volume and
    // command are skipped.
    if (!plain_file(name, path)) return 0;
    m.file = name;
    // A new name marks the movie as not playing, but a player already in g_run is left as it is.
    m.playing = 0;
  }
  if (a.arg[6].given) {
    m.volume = wrap_to_i32(a.arg[6].value);
    // The new volume reaches a running or stopped player at once.
    if (g_run.player) media_player_set_volume(*g_run.player, movie_volume_hundredths(m.volume));
  }
  if (!a.arg[1].given) return 0;
  if (a.arg[1].value == 0) {
    // Stopped where it is: the picture stays, the clock and the sound do not go on.
    if (g_run.player) {
      g_run.running = false;
      media_player_stop_sound(*g_run.player);
    }
    m.playing = 0;
    return 0;
  }
  if (a.arg[1].value != 1) return 0;
  // Mode 0 never reports. A failed open leaves mci_open 0 and the command still returns 0.
  if (area_mode()) {
    teardown_movie();
    m.mci_open = start_movie(true) ? 1 : 0;
    if (m.mci_open) m.playing = 1;
    return 0;
  }
  // The empty-name check comes before the teardown, so a failing command 1 leaves the current
  // movie in place.
  if (m.file.empty()) {
    report(kErrMovieEmptyName, false);
    return -1;
  }
  teardown_movie();
  if (!start_movie(false)) {
    teardown_movie();
    report(kErrMovieOpen, false);
    return -1;
  }
  m.playing = 1;
  return 0;
}

// Unlike command 0, this closes the player and forgets the name; the volume goes back to 256, its
// initial value.
void movie_stop() {
  RunLock lock(g_run_lock);
  teardown_movie();
  g_movie.file.clear();
  g_movie.playing = 0;
  g_movie.volume = 256;
  g_movie.mci_open = 0;
}

int mpeg_kind(std::string_view name) {
  std::string normal(name);
  cp932_normalise_name(normal);
  std::string path;
  platform::ReadFile f;
  if (normal.empty() || !resolve_game_path(engine().game_folder, normal, path) ||
      !platform::open_read_file(path, f))
    return 0;
  // At most the first 5 bytes are read and passed with their count. For example, a 3-byte file
  // gives n = 3, and an empty file skips the read with n = 0. A failed open or read answers 0.
  uint8_t head[5] = {};
  const size_t n = f.size < 5 ? static_cast<size_t>(f.size) : 5;
  const bool read = n == 0 || platform::read_file_at(f, 0, head, n);
  platform::close_read_file(f);
  return read ? mpeg_kind_of(head, n) : 0;
}

int64_t movie_get(int answer, std::string_view text) {
  RunLock lock(g_run_lock);
  const MovieState& m = g_movie;
  switch (answer) {
    case 0:
      return m.playing;
    case 1:
      return m.x;
    case 2:
      return m.y;
    case 3:
      return m.width;
    case 4:
      return m.height;
    case 5:
      return m.volume;
    case 6:
      return mpeg_kind(text);
    default:
      return 0;
  }
}

void advance_windowed_movie() {
  RunLock lock(g_run_lock);
  if (!g_run.player || !g_run.running) return;
  // The tick difference is taken as uint32_t, so a counter that wrapped still gives the right
  // time. Example: start 0xFFFFFF00, now 0x100 gives 512 ms.
  const int64_t elapsed = static_cast<uint32_t>(platform::ticks() - g_run.start);
  if (media_player_advance(*g_run.player, elapsed)) g_run.changed = true;
  if (!media_player_finished(*g_run.player, elapsed)) return;
  // The end clears playing in both modes. Mode 1 closes the player, so the rectangle becomes empty
  // and nothing more is drawn.
  g_movie.playing = 0;
  if (g_run.area_rule) {
    // Mode 0 keeps the device open at the end: the last picture stays until the next play or
    // stop.
    g_run.running = false;
    media_player_stop_sound(*g_run.player);
  } else {
    teardown_movie();
  }
}

MediaRect windowed_movie_rect(const MediaView& v) {
  RunLock lock(g_run_lock);
  if (!g_run.player) return MediaRect{};
  const MovieState& m = g_movie;
  // The rectangle is computed from g_movie on every call, so a move by movie_play shows on the
  // next draw.
  return g_run.area_rule ? movie_rect_area(v, m.x, m.y, m.width, m.height)
                         : movie_rect_scaled(v, m.x, m.y, m.width, m.height);
}

bool windowed_movie_changed() {
  RunLock lock(g_run_lock);
  return g_run.player && g_run.changed;
}

void draw_windowed_movie(PixelBuffer& out, const MediaView& v) {
  RunLock lock(g_run_lock);
  // changed is cleared before the checks, so an undrawable rectangle does not keep asking for
  // redraws. The nested windowed_movie_rect call locks again through the recursive mutex.
  g_run.changed = false;
  const MediaRect r = windowed_movie_rect(v);
  // Nothing is drawn when the rectangle is empty or wider or taller than 8192.
  if (!g_run.player || r.width <= 0 || r.height <= 0 || r.width > 8192 || r.height > 8192) return;
  const PixelBuffer* pic =
      media_player_picture(*g_run.player, static_cast<int>(r.width), static_cast<int>(r.height));
  if (pic) copy_clipped(out, *pic, r.left, r.top);
}

void set_flash_control(const FlashControl* control) {
  g_control = control;
}

int8_t media_window_open(const MediaArgs& a) {
  FlashState& f = g_flash;
  update(a.arg[2], f.x);
  update(a.arg[3], f.y);
  update(a.arg[4], f.width);
  update(a.arg[5], f.height);
  // Unlike the rectangle, the user value goes back to 0 when argument 6 is not given.
  f.user_value = a.arg[6].given ? wrap_to_i32(a.arg[6].value) : 0;
  if (a.file_given) {
    std::string name = take_name(a, f.x, f.y, f.width, f.height);
    std::string path;
    // Unlike movie_play, a name that is not a plain file is reported and fails with -1.
    if (!plain_file(name, path)) {
      report(kErrMissingFile, true, {std::string_view(name)});
      return -1;
    }
    f.file = name;
    f.open = 0;
  }
  // Only command 1 opens; any other value keeps just the settings.
  if (!a.arg[1].given || a.arg[1].value != 1) return 0;
  // A second open replaces the first: the control it holds goes before a new one is made.
  release_control();
  f.total_frames = 0;
  // With no control, or one without open, the window still counts as open with 0 frames.
  if (!g_control || !g_control->open) {
    say_no_flash_once();
  } else {
    const MediaRect r = media_window_rect(media_view(), f.x, f.y, f.width, f.height);
    std::string path;
    int32_t frames = 0;
    if (plain_file(f.file, path) && g_control->open(r, path, frames)) {
      // use_count rises only on a successful open, so release_control closes only a control that
      // was really opened.
      ++f.use_count;
      f.total_frames = frames;
    }
  }
  f.open = 1;
  return 0;
}

// The rectangle is kept; only the name, open flag, user value and frame count are cleared.
void media_window_close() {
  release_control();
  g_flash.file.clear();
  g_flash.open = 0;
  g_flash.user_value = 0;
  g_flash.total_frames = 0;
}

int64_t media_window_get(int answer) {
  const FlashState& f = g_flash;
  switch (answer) {
    case 0:
      // Each answer that needs the control gives 0 when none is held or its function pointer is
      // null.
      return holds_control() && g_control->playing && g_control->playing() ? 1 : 0;
    case 1: {
      int64_t value = 0;
      if (!holds_control() || !g_control->root_variable) return 0;
      if (g_control->root_variable(value)) return value;
      // A failed read of the root variable shows a message box naming the variable and answers 0.
      platform::message_box(format_text(kRootVariableMissing, {"zorvex"}), {});
      return 0;
    }
    case 2:
      return f.x;
    case 3:
      return f.y;
    case 4:
      return f.width;
    case 5:
      return f.height;
    case 6:
      // Answers 6 to 8 give 0 while the window is not open.
      return f.open && holds_control() && g_control->current_frame ? g_control->current_frame() : 0;
    case 7:
      return f.open ? f.user_value : 0;
    case 8:
      return f.open ? f.total_frames : 0;
    default:
      return 0;
  }
}

void stop_windowed_media() {
  RunLock lock(g_run_lock);
  // movie_stop locks the same recursive mutex again. Both states are then replaced whole,
  // including the rectangles that movie_stop leaves.
  movie_stop();
  release_control();
  g_flash = FlashState{};
  g_movie = MovieState{};
}

}  // namespace zv
