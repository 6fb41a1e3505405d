// Window events as compiled scripts see them: the system variables and the dropped-file names.
#include "core/engine_state.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "script/interpreter.h"
#include "script/zvs_run.h"

namespace zv::test {
namespace {

class WindowEventScripts : public SourceRunTest {
 protected:
  void SetUp() override {
    platform::headless_reset();
    platform::set_backend(platform::headless_backend());
    reset_windows();
    reset_window_events();
  }
  void TearDown() override {
    pause_hooks() = PauseHooks{};
    reset_window_events();
    reset_windows();
    SourceRunTest::TearDown();
  }
  static void send(platform::EventType t, int window = 0, int code = 0, std::string text = {}) {
    platform::Event e;
    e.type = t;
    e.window = window;
    e.code = code;
    e.text = std::move(text);
    handle_window_event(e);
  }
};

TEST_F(WindowEventScripts, ScriptsReadEachEventOnceAndTheDroppedNames) {
  ASSERT_EQ(start_source(program_, R"zv(int closed = 0
int closed_again = 0
int mini = 0
int button = 0
int menu = 0
int count = 0
text first = ""
text second = ""
label SYSTEM_START
closed = $close_requested
closed_again = $close_requested
mini = $minimise_requested
button = $mouse_event
$menu_command = 7
menu = $menu_command * 10 + $menu_command
count = $name_count
first = $names[0]
second = $names[1]
END_PROGRAM
)zv"),
            0);
  install_window_event_variables();
  window_record(0).close_mode = CloseMode::RequestOnly;
  send(platform::EventType::Close);
  send(platform::EventType::Minimized, 1);
  send(platform::EventType::MouseDown, 0, 3);  // right
  engine().frame_count = 1;
  send(platform::EventType::Drop, 0, 0, "/games/a.png");
  send(platform::EventType::Drop, 0, 0, "/games/b.png");
  take_dropped_files();
  run_frames(2);
  EXPECT_EQ(int_var(1000), 1);
  EXPECT_EQ(int_var(1001), 0);  // cleared by the first read
  EXPECT_EQ(int_var(1002), 2);  // window 1 + 1
  EXPECT_EQ(int_var(1003), 2);
  EXPECT_EQ(int_var(1004), 70);
  EXPECT_EQ(int_var(1005), 2);
  EXPECT_EQ(text_var(1006), "\\games\\a.png");
  EXPECT_EQ(text_var(1007), "\\games\\b.png");
}

int g_pause_steps = 0;
int g_focus_back_at = 0;  // the pause step at which the main window gets the focus back
constexpr int kQuitAfter = 50;

// Stands in for the host's turn of the pause wrapper: takes the window's events, then looks at
// the pause again; false (quitting) after kQuitAfter turns.
bool pause_step() {
  if (++g_pause_steps == g_focus_back_at) {
    platform::Event e;
    e.type = platform::EventType::FocusGained;
    handle_window_event(e);
  }
  update_activity_pause();
  return g_pause_steps < kQuitAfter;
}

TEST_F(WindowEventScripts, AnInactiveMainWindowPausesScriptsWithBackgroundRunOff) {
  struct Case {
    const char* name;
    bool off_while_active;    // background run switched off while the window has the focus
    bool off_while_inactive;  // ... or after it lost it (not taken)
    int focus_back_at;
    int64_t a;
    int steps;
  } cases[] = {
      {"background run on", false, false, 0, 2, 0},
      {"switched off while inactive", false, true, 0, 2, 0},
      {"paused until the focus is back", true, false, 3, 2, 3},
      {"paused until the program quits", true, false, 0, 0, kQuitAfter},
  };
  for (const Case& c : cases) {
    reset_window_events();
    ASSERT_EQ(start_source(program_,
                           "int a = 0\nlabel SYSTEM_START\na = 1\na = a + 1\n"
                           "END_PROGRAM\n"),
              0);
    pause_hooks() = PauseHooks{activity_paused, pause_step};
    g_pause_steps = 0;
    g_focus_back_at = c.focus_back_at;
    send(platform::EventType::FocusGained);
    if (c.off_while_active) set_background_run(false);
    send(platform::EventType::FocusLost);
    if (c.off_while_inactive) set_background_run(false);
    update_activity_pause();
    run_frames(1);
    EXPECT_EQ(int_var(1000), c.a) << c.name;
    EXPECT_EQ(g_pause_steps, c.steps) << c.name;
    reset_all();
  }
}

}  // namespace
}  // namespace zv::test
