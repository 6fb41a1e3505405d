/*
 * Shows one report per run in a modal box, using the backend's choice box when it has one and a
 * plain error message box otherwise. A static DebugWindow keeps the title and a shown flag;
 * show_debug_window raises the flag before anything else, so later calls return at once until
 * reset_debug_window. The text first passes through debug_window_text, which turns every CR or
 * CRLF into one LF while copying whole CP932 characters. The edit button, offered only in debug
 * mode with a known source, opens the file debug_source_path finds at the last report's line.
 */
#include "devtools/debug_window.h"

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "devtools/editor_jump.h"
#include "platform/platform.h"
#include "script/project_config.h"
#include "storage/paths.h"

namespace zv {
namespace {

constexpr const char* kDefaultTitle = "ZORVEX Debug Info.";
constexpr const char* kEdit = "\x95\xd2\x8f\x57(&E)";  // 編集(&E)
constexpr const char* kExit = "\x8f\x49\x97\xb9(&X)";  // 終了(&X)

struct DebugWindow {
  bool shown = false;
  std::string title = kDefaultTitle;
};

DebugWindow& window() {
  static DebugWindow w;
  return w;
}

void open_report_source() {
  const std::string path = debug_source_path(engine().game_folder, last_report_file());
  open_in_editor(path, last_report_line());
}

}  // namespace

void set_debug_window_title(std::string_view title_cp932) {
  window().title = std::string(title_cp932);
}

std::string debug_window_text(std::string_view report) {
  std::string out;
  out.reserve(report.size());
  for (size_t i = 0; i < report.size();) {
    size_t n = cp932_char_len(report, i);
    if (report[i] == '\r') {
      out.push_back('\n');
      // A CRLF pair skips its LF so it yields one line feed: "a\r\nb" becomes "a\nb", and a lone
      // "\r" also becomes "\n".
      if (i + 1 < report.size() && report[i + 1] == '\n') ++i;
    } else {
      out.append(report.substr(i, n));
    }
    i += n;
  }
  return out;
}

DebugButtons debug_window_buttons(bool debug_mode, bool source_known) {
  // A box cannot show a disabled button: without a source to open the button is left out.
  DebugButtons b;
  b.edit = debug_mode && source_known;
  // Index 0 is the edit button when it is shown and the exit button when it is not.
  b.default_button = 0;
  return b;
}

std::string debug_source_path(const std::string& game_folder, const std::string& source_cp932) {
  std::string found;
  // The case-insensitive lookup is tried first; only on failure is the path built by hand,
  // converted to UTF-8 with backslashes turned to slashes, so "scr\main.txt" becomes game_folder +
  // "scr/main.txt".
  if (resolve_game_path(game_folder, source_cp932, found, PathWant::kFile)) return found;
  std::string rel = cp932_to_utf8(source_cp932);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return game_folder + rel;
}

void show_debug_window(const std::string& text_cp932) {
  DebugWindow& w = window();
  if (w.shown) return;
  w.shown = true;
  const platform::Backend& b = platform::backend();
  const std::string text = debug_window_text(text_cp932);
  if (!b.choice_box) {
    platform::message_box(text, w.title, platform::MessageBoxIcon::Error);
    return;
  }
  const DebugButtons buttons =
      debug_window_buttons(project_config().debug_mode, !last_report_file().empty());
  const char* edit_and_exit[] = {kEdit, kExit};
  // Without the edit button the list starts one entry later, so exit is index 0 and matches
  // default_button.
  const char* const* labels = buttons.edit ? edit_and_exit : edit_and_exit + 1;
  const int count = buttons.edit ? 2 : 1;
  for (;;) {
    int chosen = b.choice_box(text, w.title, labels, count, buttons.default_button);
    if (chosen == -2) return;           // nobody to ask
    // Any other negative result asks again, so the loop ends only on exit, -2 or a choice other
    // than edit.
    if (chosen < 0) continue;           // Escape and the close button do nothing
    if (buttons.edit && chosen == 0) {  // the window stays open
      open_report_source();
      continue;
    }
    return;
  }
}

void reset_debug_window() {
  window() = DebugWindow{};
}

}  // namespace zv
