// The frame pacer on a clock of its own: periods, late frames, the clock's wrap, and the
// headless clock that follows it.
#include <gtest/gtest.h>

#include <vector>

#include "input/pacer.h"
#include "platform/platform.h"

namespace zv {
namespace {

uint32_t g_now = 0;
std::vector<uint32_t> g_waits;  // the ticks waited for

uint32_t fake_ticks() {
  return g_now;
}
void fake_sleep_until(uint32_t tick) {
  g_waits.push_back(tick);
  if (static_cast<int32_t>(tick - g_now) > 0) g_now = tick;
}
constexpr PacerClock kFake = {fake_ticks, fake_sleep_until};

PacerState at(uint32_t now, int fps = 60) {
  g_now = now;
  g_waits.clear();
  PacerState s;
  s.frames_per_second = fps;
  s.base = now;
  return s;
}

std::vector<uint32_t> periods(PacerState s, int frames) {
  std::vector<uint32_t> out;
  uint32_t before = g_now;
  for (int i = 0; i < frames; ++i) {
    EXPECT_FALSE(pace_frame(s, kFake));
    out.push_back(g_now - before);
    before = g_now;
  }
  return out;
}

TEST(Pacer, PeriodsFromAZeroAccumulator) {
  EXPECT_EQ(periods(at(1000, 60), 12),
            (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(g_now, 1000u + 199);
  EXPECT_EQ(periods(at(0, 30), 7), (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34}));
  // Rates the period computation cannot use are clamped: below 1 is 1, above 1000 is 1000.
  EXPECT_EQ(periods(at(0, 0), 1), std::vector<uint32_t>{1000});
  EXPECT_EQ(periods(at(0, -5), 1), std::vector<uint32_t>{1000});
  EXPECT_EQ(periods(at(0, 5000), 3), (std::vector<uint32_t>{1, 1, 1}));
  // The headless clock advances by the same periods when no pacer waits.
  for (uint64_t n = 0; n < 600; ++n) {
    static PacerState s;
    EXPECT_EQ(platform::headless_frame_period(n), next_period(s)) << n;
  }
}

TEST(Pacer, LateFramesSkipOrStartAgain) {
  struct Case {
    const char* name;
    uint32_t late;  // ms past the frame's period when the pacer runs
    int skipping;
    bool skip;
    uint32_t base_after;  // relative to the pacer's call
  };
  const Case cases[] = {
      {"60 ms late skips the next drawing", 60, 1, true, 60},
      {"unless skipping is off", 60, 0, false, 60},
      {"30 ms late does not skip", 30, 1, false, 30},
      {"300 ms late is forgotten", 300, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacerState s = at(5000);
    s.frame_skipping = c.skipping;
    g_now = 5000 + 16 + c.late;  // the first period is 16 ms
    const uint32_t called = g_now;
    EXPECT_EQ(pace_frame(s, kFake), c.skip);
    EXPECT_TRUE(g_waits.empty());
    EXPECT_EQ(s.base, called + c.base_after);
    EXPECT_EQ(s.stamp, s.base);
  }
}

TEST(Pacer, BaseAheadAfterALateFrameAndTheClockWrap) {
  // After 60 ms late the base lies 60 ms ahead; the next frame ending 5 ms later finds E
  // wrapped to a huge value: no wait, no skip, and the base becomes that frame's tick.
  PacerState s = at(5000);
  g_now = 5076;
  EXPECT_TRUE(pace_frame(s, kFake));
  g_now += 5;
  EXPECT_FALSE(pace_frame(s, kFake));
  EXPECT_TRUE(g_waits.empty());
  EXPECT_EQ(s.base, 5081u);

  // The u32 clock wraps after 49.7 days; frames across it keep their periods.
  s = at(0xFFFFFFF0u);
  EXPECT_EQ(periods(s, 3), (std::vector<uint32_t>{16, 17, 16}));
  EXPECT_EQ(g_now, 0xFFFFFFF0u + 49);
  EXPECT_EQ(g_waits.back(), 0xFFFFFFF0u + 49);
}

TEST(Pacer, VsyncLeavesTheWaitToThePresenter) {
  PacerState s = at(100);
  s.vsync = true;
  EXPECT_FALSE(pace_frame(s, kFake));
  EXPECT_TRUE(g_waits.empty());
  EXPECT_EQ(s.base, 116u);
}

}  // namespace
}  // namespace zv
