// The input commands and system variables as compiled scripts use them.
#include "commands/input_commands.h"
#include "input/input_state.h"
#include "input/pacer.h"
#include "input/timers.h"
#include "platform/headless/headless.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

class InputScript : public test::SourceRunTest {
 protected:
  void SetUp() override {
    reset_input_state();
    pacer() = PacerState{};
    platform::headless_reset();
    test::set_extra_commands(register_input_commands);
  }
  void TearDown() override {
    test::set_extra_commands(nullptr);
    reset_input_state();
    pacer() = PacerState{};
    test::SourceRunTest::TearDown();
  }
  // One input frame with the main window active and Enter held.
  static void enter_held_frame() {
    platform::Event e;
    e.type = platform::EventType::KeyDown;
    e.code = 40;
    take_input_event(e);
    SnapshotInput in;
    in.active_window = 0;
    in.windows[0] = WindowPlacement{true, 800, 600};
    e.type = platform::EventType::MouseMove, e.x = 30, e.y = 40;
    take_input_event(e);
    input_snapshot(in);
    input_update();
  }
};

TEST_F(InputScript, FrameRateAndInputSettingsStoreTheirArguments) {
  run("label SYSTEM_START\nFRAME_RATE fps=30 frame_skip=0\n"
      "INPUT_SETTINGS keyboard=0 joystick=1 mouse=0\nEND_PROGRAM\n");
  expect_ok();
  EXPECT_EQ(pacer().frames_per_second, 30);
  EXPECT_EQ(pacer().frame_skipping, 0);
  EXPECT_EQ(input_switches().keyboard, 0);
  EXPECT_EQ(input_switches().joystick, 1);
  EXPECT_EQ(input_switches().mouse, 0);
  EXPECT_EQ(take_cursor_request(), 2);
  // Absent arguments leave what was set; a rate the pacer cannot use is stored all the same.
  run("label SYSTEM_START\nFRAME_RATE fps=0\nINPUT_SETTINGS mouse=1\nEND_PROGRAM\n");
  EXPECT_EQ(pacer().frames_per_second, 0);
  EXPECT_EQ(pacer().frame_skipping, 0);
  EXPECT_EQ(input_switches().keyboard, 0);
  EXPECT_EQ(take_cursor_request(), 1);
}

TEST_F(InputScript, KeysPointerAndTimersReadFromInput) {
  enter_held_frame();
  reset_script_timers(0);
  platform::headless_backend().sleep_until(1234);
  run(R"(int enter = 0
int any = 0
int untracked = 0
int last1 = 0
int last2 = 0
int x = 0
int y = 0
int written_down = 0
int written_up = 0
int t1 = 0
int t4 = 0
label SYSTEM_START
enter = $key_counter[13]
any = $key_counter[0]
untracked = $key_counter[10]
last1 = $last_key
last2 = $last_key
x = $mouse_x
y = $mouse_y0
$key_counter[13] = -5
written_down = $key_counter[13]
$key_counter[65] = -5
written_up = $key_counter[65]
t1 = $timer1
t4 = $ticks[4]
END_PROGRAM
)");
  expect_ok();
  // Index 0 of the key counters is not the any-key code: it reads 0.
  const int64_t expected[] = {1, 0, 0, 13, 0, 30, 40, 0, -5, 1234, 1234};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(test::int_var(1000 + static_cast<int>(i)), expected[i]) << i;
}

}  // namespace
}  // namespace zv
