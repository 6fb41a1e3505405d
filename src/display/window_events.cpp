/*
 * Turns platform window events into engine state. Close requests pass through each window's close
 * mode, which may ask the user, to quitting or closing a window. Resize, maximise, move and
 * fullscreen changes update the display geometry, then the present size and the window's size
 * limits. Input events and close, minimise and maximise requests fill the WindowEvents record,
 * which script threads read and clear through system variables 117 to 120, 132 and 146 under
 * g_events_lock. Dropped files build a per-frame name list guarded by engine_lock that reaches the
 * script only through take_dropped_files.
 */
#include "display/window_events.h"

#include <sys/stat.h>

#include <mutex>

#include "common/cp932.h"

#include "core/engine_state.h"
#include "display/geometry.h"
#include "display/present.h"
#include "graphics/layers/layer.h"
#include "input/timers.h"
#include "script/project_config.h"
#include "script/system_vars.h"

namespace zv {

namespace {

constexpr const char* kQuitQuestion =  // 終了します。よろしいですか？
    "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5"
    "\x82\xb7\x82\xa9\x81\x48";

WindowEvents g_events;
// Guards g_events between the main thread (events) and script threads (system variables).
std::mutex g_events_lock;
// Names of the current frame's drops, converted to CP932 with backslash separators, at most
// kMaxDroppedFiles of them.
std::vector<std::string> g_dropped;
bool g_dropped_fresh = false;  // a drop since the name list was last given the names
// True only while ask_user's message box is up; other threads read it through
// quit_confirmation_open.
std::atomic<bool> g_confirm_open{false};
// Focus of the main window and the activity pause. Atomic: in threaded-frame mode the main
// thread takes focus events while the frame thread waits in a pause.
std::atomic<bool> g_main_active{false};
// Changed only while the main window has focus (see set_background_run).
std::atomic<bool> g_background_run{true};

// The flag is set before the blocking box and cleared after it; only a Yes answer returns true.
bool ask_user(const WindowRecord& w) {
  g_confirm_open.store(true);
  // The pointer is no longer treated as inside the main window while the box shows.
  window_record(0).pointer_outside = 1;
  int answer = platform::backend().message_box(
      kQuitQuestion, w.title, platform::MessageBoxKind::YesNo, platform::MessageBoxIcon::Info, 0);
  g_confirm_open.store(false);
  return answer == platform::kAnswerYes;
}

void quit_engine() {
  request_stop();
  // Windows close from the highest index down, so the main window closes last, before the quit is
  // posted with the engine's exit code.
  for (int i = kWindowCount - 1; i >= 0; --i) close_window(window_record(i));
  platform::backend().post_quit(engine().exit_code);
}

// CloseAction::None does nothing.
void act(WindowRecord& w, CloseAction a) {
  if (a == CloseAction::Quit) quit_engine();
  if (a == CloseAction::CloseWindow) close_window(w);
}

// After the user resized the main window in window mode: keep the screen's aspect ratio.
void main_window_resized(int cw, int ch) {
  DisplayGeometry& g = display_geometry();
  WindowRecord& w = window_record(0);
  // In fullscreen the client size is the desktop's, set by set_screen_mode, so resize events
  // change nothing.
  if (g.fullscreen) return;
  if (g.maximised) {
    g.client_w = cw, g.client_h = ch;
  } else {
    // When the fitted size differs from what the user dragged to, the window is set to the fitted
    // size.
    Size2 s =
        resized_client_size(w.screen_width, w.screen_height, cw, ch, g.monitor_w, g.monitor_h);
    g.client_w = s.width, g.client_h = s.height;
    if (s.width != cw || s.height != ch) platform::backend().set_window_size(0, s.width, s.height);
  }
  recompute_present_size();
  redraw_window(w);
}

// Starts at all ones so the first drop does not match the frame count and starts a new list.
uint64_t g_drop_frame = ~0ull;

// One dropped path (UTF-8) joins the list; the first drop of a frame starts a new list.
void file_dropped(const std::string& utf8) {
  std::string name = utf8_to_cp932(utf8);
  struct stat st {};
  // Directories get a trailing backslash; stat takes the UTF-8 path while the stored name is the
  // converted one.
  if (::stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      (name.empty() || name.back() != '\\'))
    name.push_back('\\');
  for (char& c : name)
    if (c == '/') c = '\\';
  std::lock_guard lock(engine_lock());
  // Drops in one frame accumulate; a later frame replaces the list. Example: three files dropped
  // in frame 40 give three names, one more in frame 41 leaves a list of one.
  if (g_drop_frame != engine().frame_count) {
    g_dropped.clear();
    g_drop_frame = engine().frame_count;
  }
  // Names past the limit are discarded, yet the list still counts as fresh.
  if (g_dropped.size() < kMaxDroppedFiles) g_dropped.push_back(std::move(name));
  g_dropped_fresh = true;
}

// The desktop the main window is on after it moved: new limits when its size changed.
void main_window_moved() {
  DisplayGeometry& g = display_geometry();
  int dw = 0, dh = 0, refresh = 0;
  platform::backend().desktop_metrics(dw, dh, refresh);
  // Zero metrics or an unchanged desktop size leave the limits alone.
  if (dw <= 0 || dh <= 0 || (dw == g.monitor_w && dh == g.monitor_h)) return;
  g.monitor_w = dw, g.monitor_h = dh;
  update_size_limits();
}

// A pointer to member lets one locked helper write any byte field; the value is truncated to 8
// bits.
void set_event(uint8_t WindowEvents::*field, int value) {
  std::lock_guard lock(g_events_lock);
  g_events.*field = static_cast<uint8_t>(value);
}

// Maximise and restore of the main window in window mode: the frame is shown fitted inside and
// centred while maximised; the window-mode sizes come back afterwards.
void main_window_maximised(bool on) {
  DisplayGeometry& g = display_geometry();
  // Repeated maximise or restore events, and any in fullscreen, do nothing.
  if (g.fullscreen || g.maximised == on) return;
  if (on) {
    g.saved_client_w = g.client_w, g.saved_client_h = g.client_h;
    g.saved_present_w = g.present_w, g.saved_present_h = g.present_h;
    g.maximised = true;
  } else {
    g.maximised = false;
    // A saved width of 0 means nothing was saved, so the current client size stays.
    if (g.saved_client_w > 0) g.client_w = g.saved_client_w, g.client_h = g.saved_client_h;
    g.saved_client_w = g.saved_client_h = g.saved_present_w = g.saved_present_h = 0;
  }
  recompute_present_size();
  update_size_limits();
}

// A minimise or maximise the window may not have: SDL tells after the fact, so it is undone.
void min_max_event(WindowRecord& w, bool maximise) {
  // The request is recorded as index + 1 (the main window reports 1, and 0 means none), even when
  // the change is then undone.
  set_event(maximise ? &WindowEvents::maximise_requested : &WindowEvents::minimise_requested,
            w.index + 1);
  const bool permitted = maximise ? w.maximise_permitted : w.minimise_permitted;
  if (!permitted) {
    // Minimise and maximise alike are undone through set_maximised(index, false).
    platform::backend().set_maximised(w.index, false);
    return;
  }
  // Only the main window's maximise changes the display geometry.
  if (maximise && w.index == 0) main_window_maximised(true);
  redraw_window(w);
}

// Read and clear: each event value is seen by one read only.
template <typename T>
int64_t take(T& field) {
  const int64_t v = field;
  field = 0;
  return v;
}

int64_t read_event_variable(int id, int64_t) {
  std::lock_guard lock(g_events_lock);
  WindowEvents& e = g_events;
  switch (id) {
    case 117:
      return take(e.close_requested);
    case 118:
      return take(e.minimise_requested);
    case 119:
      return take(e.maximise_requested);
    case 120:
      return take(e.title_double_click);
    // Companion in the high 32 bits, command in the low. Example: companion 2, command 5 read as
    // 0x0000000200000005; both are then cleared.
    case 132: {
      const uint64_t v = (uint64_t{e.menu_companion} << 32) | e.menu_command;
      e.menu_command = e.menu_companion = 0;
      return static_cast<int64_t>(v);
    }
    case 146:
      return take(e.mouse_button);
  }
  return 0;
}

// Mirrors the reads: each value is cut to a byte except 132, whose 64-bit value is split back into
// command and companion; other ids are ignored.
void write_event_variable(int id, int64_t, int64_t value) {
  std::lock_guard lock(g_events_lock);
  WindowEvents& e = g_events;
  const auto byte = static_cast<uint8_t>(value);
  switch (id) {
    case 117:
      e.close_requested = byte;
      break;
    case 118:
      e.minimise_requested = byte;
      break;
    case 119:
      e.maximise_requested = byte;
      break;
    case 120:
      e.title_double_click = byte;
      break;
    case 132:
      e.menu_command = static_cast<uint32_t>(value);
      e.menu_companion = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
      break;
    case 146:
      e.mouse_button = byte;
      break;
  }
}

}  // namespace

WindowEvents& window_events() {
  return g_events;
}

void install_window_event_variables() {
  SystemVariableProvider p;
  p.read_int = read_event_variable;
  p.write_int = write_event_variable;
  provide_system_variables(117, 120, p);
  provide_system_variables(132, 132, p);
  provide_system_variables(146, 146, p);
}

// Copies only after a drop since the last call; g_dropped itself stays, so dropped_files still
// returns it.
void take_dropped_files() {
  std::lock_guard lock(engine_lock());
  if (!g_dropped_fresh) return;
  g_dropped_fresh = false;
  name_list() = g_dropped;
}

void update_size_limits() {
  const DisplayGeometry& g = display_geometry();
  const WindowRecord& w = window_record(0);
  // Limits apply only to an open (state 1), resizable main window.
  if (window_state(0) != 1 || !g.resizable) return;
  if (g.fullscreen || g.maximised || g.present_w <= 0 || g.present_h <= 0) {
    // All-zero limits remove any limit.
    platform::backend().set_size_limits(0, 0, 0, 0, 0);
    return;
  }
  const TrackLimits t = track_limits(w.screen_width, w.screen_height, g.monitor_w, g.monitor_h);
  // A maximum size is set only when the window may not be maximised.
  const bool with_max = !w.maximise_permitted;
  platform::backend().set_size_limits(0, t.min.width, t.min.height, with_max ? t.max.width : 0,
                                      with_max ? t.max.height : 0);
}

std::vector<std::string> dropped_files() {
  std::lock_guard lock(engine_lock());
  return g_dropped;
}

CloseAction close_action(const WindowRecord& w, bool (*ask)(const WindowRecord& w)) {
  switch (w.close_mode) {
    // RequestOnly just flags the request for the script; no window closes.
    case CloseMode::RequestOnly:
      set_event(&WindowEvents::close_requested, 1);
      return CloseAction::None;
    case CloseMode::Ask:
      return ask(w) ? CloseAction::Quit : CloseAction::None;
    case CloseMode::Quit:
      return CloseAction::Quit;
    case CloseMode::CloseWindow:
      // On the main window this becomes a quit.
      return w.index == 0 ? CloseAction::Quit : CloseAction::CloseWindow;
  }
  // Close modes outside the listed ones quit.
  return CloseAction::Quit;
}

void main_window_close() {
  WindowRecord& w = window_record(0);
  // Close mode 2 or an earlier stop request quits at once, without consulting the window's close
  // mode or asking.
  if (engine().close_mode == 2 || stop_requested()) {
    quit_engine();
    return;
  }
  act(w, close_action(w, ask_user));
}

void window_close(int index) {
  if (index == 0) return main_window_close();
  WindowRecord& w = window_record(index);
  act(w, close_action(w, ask_user));
}

bool quit_confirmation_open() {
  return g_confirm_open.load();
}

int create_main_window() {
  const ProjectConfig& c = project_config();
  WindowRecord& w = window_record(0);
  // The frame is reallocated only when the project size differs from the screen's or there is no
  // surface; 1 reports failure.
  if (w.screen_width != c.width || w.screen_height != c.height || !w.surface) {
    if (allocate_main_frame(c.width, c.height) != 0) return 1;
  }
  WindowSetup s;
  s.title = c.caption;
  s.framed = c.window_frame != 0;
  s.resizable = c.resizable;
  s.topmost = engine().screen_saver;
  return create_window(w, s) ? 0 : 1;
}

int set_screen_mode(int mode) {
  DisplayGeometry& g = display_geometry();
  // Any mode other than 1 means window mode; 1 is returned only when the mode actually changed, 0
  // when nothing changed or going fullscreen failed.
  const bool on = mode == 1;
  if (on == g.fullscreen || window_state(0) != 1) return 0;
  if (on) {
    int dw = 0, dh = 0, refresh = 0;
    platform::backend().desktop_metrics(dw, dh, refresh);
    // Limits of the window could keep it from covering the desktop.
    if (g.resizable) platform::backend().set_size_limits(0, 0, 0, 0, 0);
    if (!platform::backend().set_fullscreen(0, true)) {
      update_size_limits();
      return 0;
    }
    // While maximised the saved sizes already hold the window-mode ones from
    // main_window_maximised, so they are kept.
    if (!g.maximised) {
      g.saved_client_w = g.client_w, g.saved_client_h = g.client_h;
      g.saved_present_w = g.present_w, g.saved_present_h = g.present_h;
    }
    g.monitor_w = dw, g.monitor_h = dh;
    g.client_w = dw, g.client_h = dh;
    g.fullscreen = true;
  } else {
    platform::backend().set_fullscreen(0, false);
    g.fullscreen = false;
    // Leaving fullscreen also ends maximised, and the saved window-mode size returns.
    g.maximised = false;
    if (g.saved_client_w > 0) g.client_w = g.saved_client_w, g.client_h = g.saved_client_h;
    g.saved_client_w = g.saved_client_h = g.saved_present_w = g.saved_present_h = 0;
  }
  recompute_present_size();
  update_size_limits();
  redraw_window(window_record(0));
  return 1;
}

void show_main_window() {
  platform::backend().show_window(0, true);
}

void handle_window_event(const platform::Event& ev) {
  using platform::EventType;
  // Events for window indices outside the table are ignored.
  if (ev.window < 0 || ev.window >= kWindowCount) return;
  WindowRecord& w = window_record(ev.window);
  switch (ev.type) {
    case EventType::Close:
      window_close(ev.window);
      break;
    case EventType::FocusGained:
    case EventType::FocusLost:
      w.active = ev.type == EventType::FocusGained;
      // Only the main window's focus feeds the activity pause.
      if (ev.window == 0) g_main_active.store(w.active != 0);
      redraw_window(w);
      break;
    case EventType::Exposed:
      redraw_window(w);
      break;
    case EventType::Resized:
      if (ev.window == 0) main_window_resized(ev.x, ev.y);
      break;
    case EventType::Drop:
      file_dropped(ev.text);
      break;
    case EventType::Minimized:
      min_max_event(w, false);
      break;
    case EventType::Maximized:
      min_max_event(w, true);
      break;
    case EventType::Moved:
      if (ev.window == 0) main_window_moved();
      break;
    case EventType::Restored:
      if (ev.window == 0) main_window_maximised(false);
      redraw_window(w);
      break;
    case EventType::KeyDown: {
      std::lock_guard lock(g_events_lock);
      g_events.last_key = ev.code;
      break;
    }
    case EventType::MouseMove:
      set_event(&WindowEvents::mouse_moved, 0x80);
      break;
    case EventType::MouseDown:
      // Button code 1 reports 1, code 3 reports 2, any other code reports 4.
      set_event(&WindowEvents::mouse_button, ev.code == 1 ? 1 : (ev.code == 3 ? 2 : 4));
      break;
    case EventType::Wheel: {
      std::lock_guard lock(g_events_lock);
      // The wheel event's code is scaled by 120.
      g_events.wheel_delta = ev.code * 120;
      break;
    }
    default:
      break;
  }
}

void set_background_run(bool on) {
  // The setting is taken only while the main window has focus; otherwise the call is ignored.
  if (g_main_active.load()) g_background_run.store(on);
}

// The pause itself, with the script timers it shifts and the sounds it stops, is input's.
void update_activity_pause() {
  update_activity(g_main_active.load(), g_background_run.load(), platform::ticks());
}

bool activity_paused() {
  return engine_paused();
}

// Event fields are reset under their own lock, the drop list under the engine lock, as everywhere
// else in this file.
void reset_window_events() {
  {
    std::lock_guard lock(g_events_lock);
    g_events = WindowEvents{};
  }
  g_confirm_open.store(false);
  g_main_active.store(false);
  g_background_run.store(true);
  reset_activity_pause();
  std::lock_guard lock(engine_lock());
  g_dropped.clear();
  g_dropped_fresh = false;
}

}  // namespace zv
