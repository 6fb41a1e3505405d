// The frame loop: the main thread pumps events and, unless frames run on their own thread, runs
// one frame per turn.
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "display/present.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "graphics/layers/layer.h"
#include "host/gpu_steps.h"
#include "host/host_internal.h"
#include "host/input_frame.h"
#include "host/pending_steps.h"
#include "input/input_state.h"
#include "movie/media_state.h"
#include "movie/theora_player.h"
#include "platform/platform.h"
#include "script/project_config.h"
#include "script/scheduler.h"

namespace zv {
namespace {

void dispatch(const platform::Event& ev) {
  note_input_event(ev);
  take_input_event(ev);
  if (ev.type == platform::EventType::TouchDown) {
    // A touch is a click for the scripts' mouse button event.
    platform::Event click = ev;
    click.type = platform::EventType::MouseDown;
    click.code = 1;
    handle_window_event(click);
    return;
  }
  if (ev.type == platform::EventType::Close && ev.window == 0) {
    main_window_close();
    return;
  }
  handle_window_event(ev);
}

// One event: false once it ended the run.
bool take_event(const platform::Event& ev) {
  if (ev.type == platform::EventType::Quit) {
    note_input_event(ev);
    engine().exit_code = ev.code;
    engine().running = false;
    return false;
  }
  dispatch(ev);
  return true;
}

void frame_thread_main() {
  while (!run_frame() && !frame_limit_reached()) {
  }
  request_close();
  {
    std::lock_guard lock(engine_lock());
    engine().frame_thread_state = 9;
  }
  // The pump waits for the pacer's idle flag; with no frames left it stays idle.
  set_idle(kIdlePacer, true);
}

}  // namespace

bool frame_limit_reached() {
  const HostOptions& o = host_run().options;
  return o.has_frame_limit && engine().frame_count >= o.frame_limit;
}

void pump() {
  EngineState& e = engine();
  poll_raise_requests();
  flush_thread_reports();
  run_main_thread_queue();
  if (e.close_posted.exchange(false, std::memory_order_acq_rel)) main_window_close();
  const platform::Backend& b = platform::backend();
  for (;;) {
    if (e.threaded_frames && !all_idle()) return;
    platform::Event ev;
    // Replayed events come first: they belong to the frame about to run.
    if (!next_replayed_event(e.frame_count + 1, ev) && !b.poll_event(ev)) return;
    if (!take_event(ev)) return;
  }
}

bool pause_step() {
  const bool main = on_main_thread();
  if (main) {
    pump();
  } else {
    set_idle(kIdlePacer, true);  // the main thread takes the window's events meanwhile
  }
  platform::sleep_ms(10);
  if (!main) set_idle(kIdlePacer, false);
  update_activity_pause();
  return engine().running && !stop_requested();
}

void main_loop() {
  HostRun& run = host_run();
  EngineState& e = engine();
  pump();
  while (e.running) {
    if (stop_requested()) {
      // A stop raised outside a frame (a loader thread's fatal report) must still close the
      // window; within a frame it has been asked for already.
      if (!run.close_requested) {
        run.close_requested = true;
        request_close();
      }
      platform::sleep_ms(1);
    } else {
      if (e.threaded_frames) {
        platform::sleep_ms(1);
      } else if (run_frame() || frame_limit_reached()) {
        run.close_requested = true;
        request_close();
      }
    }
    pump();
  }
}

bool run_frame() {
  HostRun& run = host_run();
  EngineState& e = engine();
  ++e.frame_count;                                   // 1
  if (quit_confirmation_open()) return false;        // 2
  if (stop_requested()) return true;                 // 3
  theora_frame_step();                               // 4 (movie frames)
  update_input_state();                              // 5
  if (run_scheduler_passes() || stop_requested()) {  // 6
    request_stop();
    return true;
  }
  const bool draw = !run.skip_drawing;
  gpu_frame_check();
  if (draw && compose_windows() != 0) return true;  // 7
  if (!run.first_frame_done) {                      // 8
    run.first_frame_done = true;
    if (project_config().show_at_start) show_main_window();
  }
  set_idle(kIdlePacer, true);  // 9
  gpu_before_pacer_wait();
  bool skip_next = run_frame_pacer();
  gpu_after_pacer_wait();
  set_idle(kIdlePacer, false);
  platform::backend().frame_done();
  input_frame_done(e.frame_count, draw);
  advance_windowed_movie();  // the windowed movie's picture and sound at the new time
  if (draw) {                // 10
    if (present_windows() != 0) return true;
    end_of_frame_reset();
  }
  run_requested_popup_menu();    // 11
  run.skip_drawing = skip_next;  // 12
  return stop_requested();
}

int start_frame_thread() {
  HostRun& run = host_run();
  {
    // Marked as started before it exists, so that shutdown waits for it whatever happens.
    std::lock_guard lock(engine_lock());
    engine().frame_thread_state = 0;
  }
  try {
    run.frame_thread = std::thread(frame_thread_main);
  } catch (const std::system_error&) {
    std::lock_guard lock(engine_lock());
    engine().frame_thread_state = -1;
    return 1;
  }
  return 0;
}

}  // namespace zv
