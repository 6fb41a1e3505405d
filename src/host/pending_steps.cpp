// Stand-ins for steps of other subsystems, each with the success/failure contract of the real
// one (see pending_steps.h). The comment on each names what replaces it; the owner deletes the
// stand-in when the real function lands.
#include "host/pending_steps.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

#include "common/cp932.h"
#include "display/windows.h"
#include "graphics/layers/layer.h"
#include "host/engine_state.h"
#include "host/project_config.h"
#include "script/errors.h"

namespace zv {
namespace {

// Window 0's composed frame (the image of its frame layer), or nullptr before there is one.
const PixelBuffer* main_frame() {
  const WindowRecord& w = window_record(0);
  if (!w.surface || !w.surface->image.pixels || w.surface->image.width <= 0 ||
      w.surface->image.height <= 0) {
    return nullptr;
  }
  return &w.surface->image;
}

const uint32_t* frame_pixels(const PixelBuffer& b) {
  return reinterpret_cast<const uint32_t*>(b.pixels);
}

void present_main_frame() {
  if (const PixelBuffer* f = main_frame()) {
    platform::backend().present(0, frame_pixels(*f), f->width, f->height, f->width);
  }
}

void show_window_0() {
  platform::backend().show_window(0, true);
}

bool write_png(const std::string& path, const uint32_t* bgra, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t p = bgra[static_cast<size_t>(y) * width + x];
        row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
        row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
        row[x * 4 + 2] = static_cast<uint8_t>(p);
        row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

// Replaced by the user settings reader (storage).
int read_user_settings() {
  return 0;
}
// Replaced by the pixel kernel selection (graphics).
int choose_pixel_routines() {
  return 0;
}
// Replaced by the pack reader's permutation table and the script key (storage, script).
int build_pack_tables() {
  return 0;
}
// Replaced by the start tables of the script, graphics and text subsystems.
int build_start_tables() {
  return 0;
}
// Replaced by the main window (display): the configured caption and frame; half the size when
// the configured size does not fit the desktop.
int create_main_window() {
  const ProjectConfig& c = project_config();
  const EngineState& e = engine();
  platform::WindowDesc desc;
  desc.caption = c.caption;
  desc.width = c.width;
  desc.height = c.height;
  if (c.width > e.desktop_width || c.height > e.desktop_height) {
    desc.width = c.width / 2;
    desc.height = c.height / 2;
  }
  desc.resizable = c.resizable;
  desc.framed = c.window_frame != 0;
  desc.topmost = e.screen_saver;
  return platform::backend().create_window(0, desc) ? 0 : 1;
}
// Replaced by the timing reset (input), the object tree roots (script) and joysticks (input).
int prepare_timing_and_roots() {
  return 0;
}
// Replaced by the sound thread start (sound).
int start_sound_system() {
  return 0;
}
// Replaced by the script timers (input) and save images (storage).
void reset_script_timers_and_saves() {}

// Replaced by the input snapshot (input).
void sample_input() {}
void update_input_state() {}
void handle_window_event(const platform::Event&) {}
// Replaced by the main window's quit confirmation (display).
bool quit_confirmation_open() {
  return false;
}
// Replaced by the main window (display).
void show_main_window() {
  run_on_main_thread(show_window_0);
}
// Replaced by the frame pacer (input). Headless frames follow each other at once; with a display
// the frames keep to 60 per second.
bool run_frame_pacer() {
  static uint32_t next = 0;
  static uint64_t frames = 0;
  if (engine().headless) return false;
  uint32_t now = platform::ticks();
  if (next == 0 || static_cast<int32_t>(now - next) > 100) next = now;
  if (static_cast<int32_t>(next - now) > 0) platform::sleep_ms(next - now);
  next += platform::headless_frame_period(frames++);
  return false;
}
// Replaced by the presenters (display).
int present_windows() {
  run_on_main_thread(present_main_frame);
  return 0;
}
// Replaced by the menu commands (input).
void run_requested_popup_menu() {}
// Replaced by the main window's close handling (display): closes without asking.
void main_window_close() {
  request_stop();
  platform::backend().destroy_window(0);
  platform::backend().post_quit(0);
}

// Replaced by the renderer, movies, menus, display modes, fonts and caches.
void release_renderer() {}
void stop_movies() {}
void destroy_menus() {}
void restore_display_mode() {}
void release_fonts_and_caches() {}
void destroy_windows() {
  for (int i = 0; i < platform::kMaxWindows; ++i) platform::backend().destroy_window(i);
}

// Replaced by the composed frame of window 0 (display): the last frame the headless backend
// showed, else window 0's frame layer, else a black frame of the configured size.
bool write_screenshot(const std::string& path) {
  const platform::HeadlessFrame& shown = platform::headless_last_frame(0);
  if (!shown.pixels.empty()) return write_png(path, shown.pixels.data(), shown.width, shown.height);
  if (const PixelBuffer* f = main_frame()) {
    return write_png(path, frame_pixels(*f), f->width, f->height);
  }
  int w = project_config().width > 0 ? project_config().width : 640;
  int h = project_config().height > 0 ? project_config().height : 480;
  std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0xFF000000u);
  return write_png(path, black.data(), w, h);
}

}  // namespace zv
