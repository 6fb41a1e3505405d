// Stand-ins for steps of other subsystems, each with the success/failure contract of the real
// one (see pending_steps.h). The comment on each names what replaces it; the owner deletes the
// stand-in when the real function lands.
#include "host/pending_steps.h"

#include <cstdint>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "display/window_events.h"
#include "platform/platform.h"
#include "script/project_config.h"

namespace zv {

// Replaced by the timing reset and the joysticks (input).
int prepare_timing_and_joysticks() {
  return 0;
}
// Replaced by the sound thread start (sound).
int start_sound_system() {
  return 0;
}
// Replaced by the script timers (input).
void reset_script_timers() {}

// Replaced by the input snapshot (input); the activity pause follows the main window's focus,
// which the display already tracks.
void sample_input() {}
void update_input_state() {
  update_activity_pause();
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
// Replaced by the menu commands (input).
void run_requested_popup_menu() {}
// Replaced by the renderer, movies, menus, display modes, fonts and caches.
void release_renderer() {}
void stop_movies() {}
void destroy_menus() {}
void restore_display_mode() {}
void release_fonts_and_caches() {}

}  // namespace zv
