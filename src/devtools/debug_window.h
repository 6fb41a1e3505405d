// The debug window: the first report of a run (or a notice) in a modal box, with a button that
// opens the failing script line in the author's editor when the project is in debug mode.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The window's title (CP932); "ZORVEX Debug Info." until set.
void set_debug_window_title(std::string_view title_cp932);

// Shows the text (CP932) and returns when the author closes the window. Only the first call of a
// run shows anything. "編集(&E)" opens the source of the last report at its line and leaves the
// window open; "終了(&X)" closes it; Escape and the close button do nothing.
void show_debug_window(const std::string& text_cp932);

// The text as the window shows it: every line ending made a line feed, nothing cut, however
// long the report.
std::string debug_window_text(std::string_view report_cp932);

// The buttons the window offers: edit (when shown) then exit, and the default one.
struct DebugButtons {
  bool edit = false;
  int default_button = 0;  // index into the buttons shown
};
DebugButtons debug_window_buttons(bool debug_mode, bool source_known);

// The file the edit button opens: the report's source (CP932, relative to the game folder)
// found under the game folder, any case; the plain joined path when it is not there.
std::string debug_source_path(const std::string& game_folder, const std::string& source_cp932);

// Back to the start of a run (tests).
void reset_debug_window();

}  // namespace zv
