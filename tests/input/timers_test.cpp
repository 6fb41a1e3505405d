// Script timers: reads, the run switches and the activity pause that moves their bases.
#include <gtest/gtest.h>

#include "input/timers.h"

namespace zv {
namespace {

bool g_sound_paused = false;
void sound_pause(bool on) {
  g_sound_paused = on;
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_activity_pause();
    reset_script_timers(1000);
    set_sound_pause_hook(sound_pause);
  }
  void TearDown() override {
    set_sound_pause_hook(nullptr);
    reset_activity_pause();
  }
};

TEST_F(Timers, APauseInTheBackgroundLeavesNoGap) {
  update_activity(true, false, 3000);
  EXPECT_FALSE(engine_paused());
  EXPECT_EQ(read_script_timer(1, 3000), 2000u);
  update_activity(false, false, 4000);  // window inactive, background run off
  EXPECT_TRUE(engine_paused());
  EXPECT_TRUE(g_sound_paused);
  EXPECT_EQ(read_script_timer(2, 9000), 3000u);  // read while paused: its time at the pause
  update_activity(true, false, 14000);           // active again after 10 s
  EXPECT_FALSE(engine_paused());
  EXPECT_FALSE(g_sound_paused);
  for (int n = 1; n <= kScriptTimers; ++n) EXPECT_EQ(read_script_timer(n, 14500), 3500u) << n;
  // With background run on there is no pause at all.
  update_activity(false, true, 15000);
  EXPECT_FALSE(engine_paused());
  EXPECT_EQ(read_script_timer(0, 15000), 0u);
  EXPECT_EQ(read_script_timer(5, 15000), 0u);
}

TEST_F(Timers, AStoppedTimerFallsBehindByItsStop) {
  set_script_timer_running(2, false, 2000);
  EXPECT_EQ(read_script_timer(2, 6000), 1000u);
  // A pause while timer 2 is stopped does not move it.
  update_activity(false, false, 6000);
  update_activity(true, false, 6500);
  set_script_timer_running(2, true, 7000);
  EXPECT_EQ(read_script_timer(2, 8000), 2000u);
  EXPECT_EQ(read_script_timer(1, 8000), 6500u);
  // Wrap-safe: the bases are unsigned ticks.
  reset_script_timers(0xFFFFFF00u);
  EXPECT_EQ(read_script_timer(3, 0x100u), 0x200u);
}

}  // namespace
}  // namespace zv
