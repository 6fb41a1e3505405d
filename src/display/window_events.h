// The window procedure as a platform-independent handler: close buttons by close mode, focus,
// exposure, resizing with the aspect kept, dropped files, and the window events scripts read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "display/windows.h"
#include "platform/platform.h"

namespace zv {

// What scripts can read about the windows (each value is cleared when read). Written on the
// main thread, read by script threads: outside tests, go through the system variables.
struct WindowEvents {
  uint32_t menu_command = 0;
  uint32_t menu_companion = 0;
  uint8_t close_requested = 0;
  uint8_t minimise_requested = 0;  // window index + 1
  uint8_t maximise_requested = 0;  // window index + 1
  uint8_t title_double_click = 0;  // window index + 1
  int32_t last_key = 0;
  uint8_t mouse_button = 0;  // 1 left, 2 right, 4 middle
  uint8_t mouse_moved = 0;   // 0x80
  int32_t wheel_delta = 0;
  uint8_t drag_request = 0;  // window index + 1
  int32_t drag_x = 0, drag_y = 0;
};
// Main thread only, except the dropped-file list (engine lock).
WindowEvents& window_events();

// Start-up: the system variables scripts read the window events through (117 close requested,
// 118 minimise requested, 119 maximise requested, 120 title-bar double-click, 132 the last menu
// command with its companion word in the high half, 146 the mouse button event). Reading one
// clears it; writing sets it.
void install_window_event_variables();

inline constexpr size_t kMaxDroppedFiles = 65536;
std::vector<std::string> dropped_files();
// Frame step, on the thread that runs the scripts: files dropped since the last call become the
// name list scripts read (ids 14 and 15).
void take_dropped_files();

// Gives the platform the main window's resize limits: in window mode, when resizable and not
// maximised (none otherwise). The maximum goes to the window system only while maximising is
// not permitted (window managers refuse to maximise a window with a smaller maximum); the
// resize handler keeps it otherwise.
void update_size_limits();

// What pressing a window's close button leads to.
enum class CloseAction : uint8_t {
  None,         // the script was told (close mode 0) or the user said No
  Quit,         // the engine ends
  CloseWindow,  // this sub-window closes, the engine goes on
};
// Decides by close mode; `ask` is called for mode 1 and returns true for Yes.
CloseAction close_action(const WindowRecord& w, bool (*ask)(const WindowRecord& w));

// The close button of any window (the host calls it for window 0; request_close's close always
// quits). Mode 1 asks "終了します。よろしいですか？" with the window title as caption.
void main_window_close();
void window_close(int index);
// While the quit question is showing, frames are skipped.
bool quit_confirmation_open();

// Start-up: the main window from the project configuration. 0, or 1 on failure.
int create_main_window();
void show_main_window();

// Full screen on the desktop (mode 1) or window mode (anything else). Returns 1 when the mode
// changed, 0 when it already was that mode (or full screen could not be entered).
int set_screen_mode(int mode);

// Every platform event other than the main window's close.
void handle_window_event(const platform::Event& event);

// The activity pause: with the background-run switch off, scripts stop while the main window is
// not active. The switch starts on and is taken only while the main window is active.
void set_background_run(bool on);
// Frame step (with the input update): pauses when the main window is inactive and background
// run is off; ends the pause when the window is active again or background run is on.
void update_activity_pause();
// Whether the engine is paused; any thread.
bool activity_paused();

// Forgets events and drops (tests).
void reset_window_events();

}  // namespace zv
