// The debug window's buttons and rules, through a backend whose box answers as a test says, and
// the jump to a stand-in editor that records its argument vector.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/engine_state.h"
#include "core/errors.h"
#include "devtools/debug_window.h"
#include "platform/platform.h"
#include "script/project_config.h"

namespace zv {
namespace {

// One recorded box request: its text, title, button labels and default button index.
struct BoxCall {
  std::string text, title;
  std::vector<std::string> labels;
  int default_button;
};
std::vector<BoxCall> g_calls;
std::vector<int> g_answers;

// Replaces the backend's choice box. It records each call and returns queued answers in order, or
// -2 once the queue is empty.
int scripted_box(std::string_view text, std::string_view title, const char* const* labels,
                 int count, int default_button) {
  BoxCall c{std::string(text), std::string(title), {}, default_button};
  for (int i = 0; i < count; ++i) c.labels.push_back(labels[i]);
  g_calls.push_back(c);
  if (g_answers.empty()) return -2;
  int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

// Exact label bytes, compared with the labels the window passes to the box.
const std::string kEdit = "\x95\xd2\x8f\x57(&E)";
const std::string kExit = "\x8f\x49\x97\xb9(&X)";

std::string g_source;
// Position source for reports. It has no position when g_source is empty, and the line is always
// 12, which the edit test expects as "+12".
bool report_position(std::string& file, uint32_t& line) {
  if (g_source.empty()) return false;
  file = g_source;
  line = 12;
  return true;
}

class DebugWindow : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(ZV_BINARY_DIR) + "/devtools_games/window_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "bin");
    std::filesystem::create_directories(dir_ + "Scenes");
    // The file on disk is spelled "Scenes/Day 1.zvs", which differs in case and separator from the
    // reported "scenes\\day 1.zvs".
    std::ofstream(dir_ + "Scenes/Day 1.zvs") << "label SYSTEM_START\n";
    engine().game_folder = dir_;
    backend_ = platform::headless_backend();
    backend_.choice_box = scripted_box;
    platform::set_backend(backend_);
    // A presenter that does nothing, so report raises no display of its own.
    set_error_presenter([](int, const std::string&) {});
    set_script_position_source(report_position);
    g_calls.clear();
    g_answers.clear();
    // The window shows only its first report, so it is reset to make the first show_debug_window
    // count.
    reset_debug_window();
  }
  void TearDown() override {
    platform::set_backend(platform::headless_backend());
    set_script_position_source(nullptr);
    set_error_presenter(nullptr);
    reset_error_state();
    project_config().debug_mode = false;
    unsetenv("VISUAL");
  }
  // A report made while the script `source` runs (none when empty).
  void report_in(const std::string& source) {
    g_source = source;
    reset_error_state();
    report(101020, false);
  }

  std::string dir_;
  platform::Backend backend_;
};

// The edit button appears only in debug mode with a known source. Each case answers with the last
// label's index, which is the exit button.
TEST_F(DebugWindow, ButtonsFollowDebugModeAndTheKnownSource) {
  struct Case {
    const char* name;
    bool debug;
    std::string source;
    std::vector<std::string> labels;
  } cases[] = {
      {"debug mode with a source", true, "scenes\\day 1.zvs", {kEdit, kExit}},
      {"debug mode without a source", true, "", {kExit}},
      {"outside debug mode", false, "scenes\\day 1.zvs", {kExit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_config().debug_mode = c.debug;
    report_in(c.source);
    // Reset after the report, so each case is the window's first show.
    reset_debug_window();
    g_calls.clear();
    g_answers = {static_cast<int>(c.labels.size()) - 1};
    show_debug_window("report");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].labels, c.labels);
    EXPECT_EQ(g_calls[0].default_button, 0);
    EXPECT_EQ(g_calls[0].title, "ZORVEX Debug Info.");
  }
}

// The two -1 answers leave the window open and the box is shown again. Answer 0 is the exit
// button, the only label outside debug mode, so three calls are made. The second report gets no
// box.
TEST_F(DebugWindow, EscapeAndCloseDoNothingAndOnlyTheFirstReportShows) {
  project_config().debug_mode = false;
  report_in("");
  set_debug_window_title("License Information");
  g_answers = {-1, -1, 0};
  show_debug_window("first");
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].title, "License Information");
  show_debug_window("second");
  EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(DebugWindow, ALongReportIsShownWhole) {
  std::string report;
  for (int i = 0; i < 400; ++i) report += "line \x95\xd2\x8f\x57 " + std::to_string(i) + "\r\n";
  ASSERT_GT(report.size(), 2048u);
  g_answers = {0};
  show_debug_window(report);
  ASSERT_EQ(g_calls.size(), 1u);
  // Each of the 400 CRLF pairs loses its CR, so the text is 400 bytes shorter.
  EXPECT_EQ(g_calls[0].text.size(), report.size() - 400);
  EXPECT_EQ(g_calls[0].text.find('\r'), std::string::npos);
  EXPECT_EQ(g_calls[0].text.substr(g_calls[0].text.size() - 14), "line \x95\xd2\x8f\x57 399\n");
  // A lone CR is a line end too; a CR-like second byte is left alone.
  EXPECT_EQ(debug_window_text("a\rb\x81\r"), "a\nb\x81\r");
}

// "編集(&E)" starts the author's editor on the report's source at its line, the path one
// argument however it is spelled, and the window stays open until "終了(&X)".
TEST_F(DebugWindow, EditOpensTheEditorAtTheFailingLine) {
  const std::string record = dir_ + "argv.txt";
  const std::string editor = dir_ + "bin/gedit";
  // The script writes each argument on its own line to a temporary file and then renames it, so
  // the record appears whole.
  std::ofstream(editor) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << record
                        << ".tmp' && mv '" << record << ".tmp' '" << record << "'\n";
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  setenv("VISUAL", editor.c_str(), 1);
  project_config().debug_mode = true;
  report_in("scenes\\day 1.zvs");
  // 0 presses edit and the window stays open; 1 then exits, giving two box calls.
  g_answers = {0, 1};
  show_debug_window("report");
  EXPECT_EQ(g_calls.size(), 2u);
  // Waits up to 500 turns of 10 ms for the editor to finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  // The reported name is matched to the file on disk and passed as one argument after the line
  // option.
  EXPECT_EQ(got.str(), "+12\n" + dir_ + "Scenes/Day 1.zvs\n");
}

}  // namespace
}  // namespace zv
