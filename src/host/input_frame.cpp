// The frame's input step: the display's windows and letterbox go to input's snapshot, the key
// state machines run, the activity pause follows the main window, and the cursor request is
// taken.
#include "host/input_frame.h"

#include "core/engine_state.h"
#include "display/present.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "input/input_state.h"
#include "input/pacer.h"
#include "platform/platform.h"

namespace zv {
namespace {

SnapshotInput snapshot_input() {
  SnapshotInput in;
  for (int i = 0; i < platform::kMaxWindows; ++i) {
    const WindowRecord& w = window_record(i);
    WindowPlacement& p = in.windows[i];
    p.exists = w.created;
    p.screen_w = w.screen_width;
    p.screen_h = w.screen_height;
    if (in.active_window < 0 && w.created && w.active) in.active_window = i;
  }
  const DisplayGeometry& g = display_geometry();
  WindowPlacement& main = in.windows[0];
  main.present_x = g.offset_x, main.present_y = g.offset_y;
  main.present_w = g.present_w, main.present_h = g.present_h;
  return in;
}

// The window records keep the pointer for the cursor and menu code.
void copy_pointers() {
  for (int i = 0; i < platform::kMaxWindows; ++i) {
    const PointerState p = pointer_state(i);
    WindowRecord& w = window_record(i);
    w.pointer_x = p.x, w.pointer_y = p.y;
    w.pointer_outside = p.outside ? 1 : 0;
    w.pointer_outside_view = p.outside_view ? 1 : 0;
  }
}

}  // namespace

int prepare_timing_and_joysticks() {
  // Controllers present at start arrive as events like those plugged in later.
  reset_pacer();
  return 0;
}

void update_input_state() {
  input_snapshot(snapshot_input());
  copy_pointers();
  input_update();
  update_cursor_auto_hide(pacer().stamp);
  if (const int request = take_cursor_request()) platform::backend().show_cursor(request == 1);
  update_activity_pause();
}

bool run_frame_pacer() {
  return run_pacer();
}

}  // namespace zv
