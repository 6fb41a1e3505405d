/*
 * Paces frames against a millisecond tick. Each call takes the next period from the 16.16
 * accumulator and then either sleeps until the period ends (unless vsync is on) or, when behind,
 * restarts the schedule. It then records the frame's stamp. The engine's one PacerState lives here
 * and is reached through pacer() and run_pacer().
 */
#include "input/pacer.h"

#include "platform/clock.h"
#include "platform/platform.h"

namespace zv {
namespace {

constexpr uint32_t kLatenessForgotten = 250;  // ms: a pause this long is not caught up

PacerState g_pacer;

}  // namespace

uint32_t next_period(PacerState& s) {
  // At 60 fps the step is 1092266 (16.67 ms in units of 1/65536 ms). Keeping only the fraction and
  // adding the step gives periods of 16, 17, 16, 17, 17 ms, which average out to the exact rate.
  const uint32_t step = 65536000u / static_cast<uint32_t>(clamped_frame_rate(s.frames_per_second));
  s.accumulator = (s.accumulator & 0xFFFFu) + step;
  return s.accumulator >> 16;
}

bool pace_frame(PacerState& s, const PacerClock& clock) {
  uint32_t now = clock.ticks();
  const uint32_t period = next_period(s);
  // Unsigned: a clock that wrapped since the base still gives the right distance.
  const uint32_t elapsed = now - s.base;
  bool skip = false;
  if (elapsed < period) {
    if (!s.vsync) clock.sleep_until(s.base + period);
    s.base += period;
    now = clock.ticks();
  } else {
    uint32_t late = elapsed - period;
    // With 16 ms periods, elapsed 70 is 54 late, at least 48, so drawing is skipped. Elapsed 300
    // is 284 late, which is treated as 0, so nothing is skipped.
    if (late >= kLatenessForgotten) late = 0;
    skip = late >= 3 * period && (s.frame_skipping & 1) != 0;
    now += late;
    s.base = now;
  }
  s.stamp = now;
  return skip;
}

PacerState& pacer() {
  return g_pacer;
}

bool run_pacer() {
  static const PacerClock kClock = {platform::ticks, platform::sleep_until_tick};
  return pace_frame(g_pacer, kClock);
}

void reset_schedule_base() {
  g_pacer.base = platform::ticks();
}

void reset_pacer() {
  const bool vsync = g_pacer.vsync;
  g_pacer = PacerState{};
  g_pacer.vsync = vsync;
  g_pacer.base = platform::ticks();
  g_pacer.stamp = g_pacer.base;
}

void set_present_waits_for_vsync(bool on) {
  g_pacer.vsync = on;
}

}  // namespace zv
