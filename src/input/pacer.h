// The frame pacer: one period per frame, kept exact on average by a 16.16 accumulator, with the
// decision to skip the next drawing when a frame ends far behind.
#pragma once

#include <cstdint>

namespace zv {

struct PacerState {
  int32_t frames_per_second = 60;  // as the script set it; clamped to 1..1000 where used
  int32_t frame_skipping = 1;      // lowest bit: late frames may skip drawing
  uint32_t base = 0;               // start of the current frame period
  uint32_t accumulator = 0;        // the period in 1/65536 ms; low 16 bits carry the fraction
  uint32_t stamp = 0;              // the tick taken for this frame ("now" for the frame's users)
  bool vsync = false;              // presenting waits for the display: no sleep of our own
};

// Where the pacer takes its time from and how it waits. sleep_until returns at or after the
// given tick (the headless clock simply moves there).
struct PacerClock {
  uint32_t (*ticks)();
  void (*sleep_until)(uint32_t tick);
};

// Frames per second as the period computation uses them.
inline int32_t clamped_frame_rate(int32_t fps) {
  return fps < 1 ? 1 : (fps > 1000 ? 1000 : fps);
}
// The next period in whole milliseconds; advances the accumulator.
uint32_t next_period(PacerState& s);
// Waits for the frame's time; true: the next frame neither composes nor presents.
bool pace_frame(PacerState& s, const PacerClock& clock);

// The engine's pacer, on the platform clock.
PacerState& pacer();
bool run_pacer();
// Sets the schedule base to now, so that the time a synchronous load took is not a late frame.
void reset_schedule_base();
// Start-up: base = now, accumulator 0, 60 frames per second with skipping on.
void reset_pacer();
// When the presenter waits for the display's refresh, the pacer does not sleep as well.
void set_present_waits_for_vsync(bool on);

}  // namespace zv
