// State and steps shared by the host's own files (entry, start-up, frame loop, shutdown).
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/command_line.h"
#include "platform/platform.h"

namespace zv {

// What the host started, so that shutdown stops exactly that.
struct HostRun {
  HostOptions options;
  platform::InstanceLock startup_lock;
  platform::InstanceLock instance_lock;
  platform::InstanceLock folder_lock;
  bool backend_started = false;
  bool loader_threads_started = false;
  bool pool_started = false;
  std::thread frame_thread;
  bool quiet_end = false;         // /info and /zvcfg end start-up without it being a failure
  bool close_requested = false;   // main thread: the close has been asked for once
  bool first_frame_done = false;  // the main window was shown after the first frame
  bool skip_drawing = false;      // the pacer's decision from the previous frame
  bool audio_out_failed = false;  // the --audio-out file could not be completed
};

HostRun& host_run();

// One step of the initialisation sequence: 0 to go on, non-zero ends start-up.
struct InitStep {
  int number;
  const char* name;
  int (*run)();
};

// The sequence in its order. Mutable so that tests can replace a step's routine.
std::span<InitStep> init_steps();
// Start tables built once per process: the command handlers and the random seed
// (start_tables.cpp). 0 ok.
int build_start_tables();
// Start-up: the user settings files, the save folder and the settings they choose; then the
// pixel routines those settings allow. Both 0.
int read_user_settings();
int choose_pixel_routines_step();
// Every subsystem's script commands into the handler table (start-up and tests).
void register_commands();

// Runs the steps in order; returns 0, or the number of the step that failed.
int run_init_sequence();
// When set, called before each step runs (tests).
void set_init_trace(void (*trace)(const InitStep&));

// The start locks: the start-up lock, paths and lock names, the instance lock, the current
// directory. 0 to go on, 1 when another instance runs (it was asked to come forward) or another
// engine is starting, -1 when the game folder cannot be used (message written).
int take_start_locks();
// The folder lock start-up step.
int take_folder_lock();
void release_host_locks();
// Forwards raise requests of later instances to the main window (main thread).
void poll_raise_requests();
// Lock name of a path: '/' becomes ':'.
std::string lock_name_from_path(std::string_view path);

// Frame loop (main_loop.cpp).
void main_loop();
void pump();
// One turn of a script instruction waiting out the activity pause: the window's events are
// taken (so that the main window can become active again), 10 ms pass and the pause is looked
// at again. False once the program is quitting; the instruction then ends its thread's turn
// without running.
bool pause_step();
bool run_frame();
bool frame_limit_reached();
int start_frame_thread();

// The argument vector that starts this engine again (restart on exit): the same options that
// shape the run, the absolute game folder, and the remaining arguments.
std::vector<std::string> restart_arguments(const HostOptions& o, const std::string& game_folder);

// Shutdown in its order (shutdown.cpp); stops only what was started.
void shutdown_engine();

// Puts the host back to its initial state (tests run several start-ups in one process).
void reset_host_run();

}  // namespace zv
