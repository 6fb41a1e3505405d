/*
 * Keeps four script timers, each as a base tick and a stop tick, plus a shared pause flag. A
 * timer's reading is always a difference of ticks, so pausing and stopping work by moving bases.
 * set_paused is the one path that changes the pause: it shifts running timers and calls the sound
 * hook.
 */
#include "input/timers.h"

#include <array>
#include <atomic>
#include <mutex>

#include "core/engine_state.h"

namespace zv {
namespace {

struct ScriptTimer {
  uint32_t base = 0;
  uint32_t stop = 0;
  bool running = true;
};

std::array<ScriptTimer, kScriptTimers> g_timers;
std::atomic<bool> g_paused{false};
uint32_t g_pause_start = 0;
SoundPauseHook g_sound_pause = nullptr;

bool valid_timer(int n) {
  return n >= 1 && n <= kScriptTimers;
}

void set_paused(bool on, uint32_t now) {
  std::lock_guard lock(engine_lock());
  if (g_paused.load() == on) return;
  if (on) {
    g_pause_start = now;
  } else {
    // A pause from tick 1000 to 4000 adds 3000 to each running base, so a timer that read 500 when
    // the pause began reads 500 again when it ends.
    const uint32_t length = now - g_pause_start;
    for (ScriptTimer& t : g_timers) {
      if (t.running) t.base += length;
    }
  }
  g_paused.store(on);
  if (g_sound_pause) g_sound_pause(on);
}

}  // namespace

void reset_script_timers(uint32_t now) {
  for (ScriptTimer& t : g_timers) t = ScriptTimer{now, 0, true};
}

uint32_t read_script_timer(int n, uint32_t now) {
  if (!valid_timer(n)) return 0;
  const ScriptTimer& t = g_timers[static_cast<size_t>(n - 1)];
  if (!t.running) return t.stop - t.base;
  return (g_paused.load(std::memory_order_relaxed) ? g_pause_start : now) - t.base;
}

void set_script_timer_running(int n, bool on, uint32_t now) {
  if (!valid_timer(n)) return;
  ScriptTimer& t = g_timers[static_cast<size_t>(n - 1)];
  if (t.running == on) return;
  if (on) {
    // Example: a timer with base 1000 that is stopped at 3000 reads 2000. Started again at 5000,
    // its base becomes 3000, so it still reads 2000 at that moment.
    t.base += now - t.stop;
    t.stop = 0;
  } else {
    t.stop = now;
  }
  t.running = on;
}

void update_activity(bool main_window_active, bool background_run, uint32_t now) {
  if (background_run) {
    set_paused(false, now);
  } else if (main_window_active == g_paused.load()) {
    set_paused(!main_window_active, now);
  }
}

void begin_activity_pause(uint32_t now) {
  set_paused(true, now);
}

void end_activity_pause(uint32_t now) {
  set_paused(false, now);
}

bool engine_paused() {
  return g_paused.load(std::memory_order_relaxed);
}

void set_sound_pause_hook(SoundPauseHook hook) {
  g_sound_pause = hook;
}

void reset_activity_pause() {
  g_paused.store(false);
  g_pause_start = 0;
}

}  // namespace zv
