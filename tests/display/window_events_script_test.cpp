// Window events as compiled scripts see them: the system variables and the dropped-file names.
#include "core/engine_state.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "platform/platform.h"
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

}  // namespace
}  // namespace zv::test
