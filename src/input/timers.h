// The four script timers and the activity pause that stops scripts, timers and sounds while the
// engine is in the background.
#pragma once

#include <cstdint>

namespace zv {

inline constexpr int kScriptTimers = 4;

// Start-up: every timer's base is `now`, every timer runs.
void reset_script_timers(uint32_t now);
// Milliseconds on timer n (1 to 4; other numbers read 0): up to now while it runs, up to its
// stop tick while stopped, up to the start of the activity pause while that lasts.
uint32_t read_script_timer(int n, uint32_t now);
// Switches timer n (1 to 4). Stopping keeps the stop tick; starting again moves the base on by
// the time it was stopped, so the stopped time is not counted.
void set_script_timer_running(int n, bool on, uint32_t now);

// The activity pause, run once per frame with the input update: with background run on there
// is no pause; otherwise the engine pauses while the main window is inactive. Ending a pause
// moves the base of every running timer on by the pause's length.
void update_activity(bool main_window_active, bool background_run, uint32_t now);
// Starts or ends the pause directly (holding the title bar, where the desktop reports it).
void begin_activity_pause(uint32_t now);
void end_activity_pause(uint32_t now);
// Whether the engine is paused; any thread.
bool engine_paused();

// What the pause does to sound: host installs the sound system's routine (true pauses every
// sound, false resumes them). Called under the engine lock, on the frame's thread.
using SoundPauseHook = void (*)(bool paused);
void set_sound_pause_hook(SoundPauseHook hook);

// Tests and restarts.
void reset_activity_pause();

}  // namespace zv
