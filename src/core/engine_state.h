// Process-wide state owned by the host: the stop flag every part may raise, the frame counters,
// the command line and the process paths. Other subsystems read these; only the named owners
// write them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zv {

struct EngineState {
  // Once set, no further script instruction runs and the frame loop ends; never cleared.
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> running{true};
  uint64_t frame_count = 0;
  uint64_t scheduler_pass_count = 0;
  int exit_code = 0;
  uint8_t restart_on_exit = 0;
  // The system's platform code; no Windows build number exists here, so it is always 255.
  uint8_t os_code = 255;
  uint8_t processor_count = 1;
  int desktop_width = 0;
  int desktop_height = 0;
  int desktop_depth = 32;
  int desktop_refresh = 60;
  bool attached_pack = false;
  bool screen_saver = false;
  bool packed_mode = false;
  bool headless = false;
  // Program name and at most 8 arguments, CP932; entries past the given arguments are empty.
  std::array<std::string, 9> command_line;
  std::string exe_path;          // the executable, UTF-8 file-system path
  std::string game_folder;       // the game folder, UTF-8 file-system path ending in '/'
  std::string resource_folder;   // where resources are read from (game folder or compiler output)
  std::string title_id;          // per-title identifier (its CRC-32 is the script key)
  std::string title_id_origin;   // where it came from, in English (for the author's reports)
  std::string appdata_folder;    // the user's data folder (XDG data home), ending in '/'
  std::string documents_folder;  // the user's documents folder, ending in '/'
  // Names of the instance lock (this executable with this game folder) and of the folder lock
  // (the game folder): the UTF-8 paths with '/' turned into ':' (no UTF-8 sequence holds a '/'
  // byte inside a character).
  std::string instance_lock_name;
  std::string folder_lock_name;
  // The value of the executable's "zv_res" section: its length without an attached pack (4
  // when nothing was ever attached). With an attached pack, attached_pack_base is where the
  // pack archive starts in the executable file.
  uint32_t attached_pack_offset = 0;
  uint64_t attached_pack_base = 0;
  // Multi-core use allowed by the user settings; off limits the worker pool to one worker.
  bool multicore = true;
  // The major DirectX version the scripts see: Linux has none, and the engine behaves as with
  // the newest one the system knows, so this is always 9.
  uint8_t directx_version = 9;
  bool folder_not_writable = false;
  bool threaded_frames = false;  // from the project configuration
  // Close mode of the main window (0 ask, 1 and 2 quit without asking); set by request_close.
  uint8_t close_mode = 0;
  // request_close's close message, taken by the main thread's event pump.
  std::atomic<bool> close_posted{false};
  // Wall-clock time the engine started (the start-time step).
  int64_t start_time_unix = 0;

  // Thread state bytes, -1 while the thread was never started; read and written under
  // engine_lock(). Preload: 0 running, 9 ended. Sound: 0 ready, 1 ended. Frame: 0 running,
  // 9 ended.
  int8_t preload_thread_state = -1;
  int8_t sound_thread_state = -1;
  int8_t frame_thread_state = -1;

  // Idle flags, 1 while the thread waits for work. In threaded-frame mode the message pump takes
  // a message only while all four are 1.
  std::atomic<uint32_t> idle_flags[4] = {1, 1, 1, 1};
};

// Index into EngineState::idle_flags.
enum IdleFlag : int { kIdlePacer = 0, kIdleWorkers = 1, kIdleDecode = 2, kIdleFileRead = 3 };

EngineState& engine();
// Back to the state at process start (tests that start the engine several times).
void reset_engine_state();

// The four process-wide locks; they exist for the whole process here, so `locks_ready` checks
// are not needed around them.
std::mutex& engine_lock();
std::mutex& resource_lock();
std::mutex& cache_lock();
std::mutex& decode_lock();

// Raises the stop flag (thread-safe).
inline void request_stop() {
  engine().stop_requested.store(true);
}
inline bool stop_requested() {
  return engine().stop_requested.load(std::memory_order_relaxed);
}
// Ends the run as the close button does, without asking: raises the stop flag, sets the main
// window's close mode to 2 and has the main thread close the window, whose closing posts the
// quit message. Any thread.
void request_close();

// Work for the main thread (window and presentation calls): `fn` runs at the main thread's next
// event pump, or at once when called on the main thread.
void run_on_main_thread(void (*fn)());
bool on_main_thread();
// Remembers the calling thread as the main thread (entry); the event pump runs the queued work.
void note_main_thread();
void run_main_thread_queue();

inline void set_idle(IdleFlag which, bool idle) {
  engine().idle_flags[which].store(idle ? 1 : 0, std::memory_order_release);
}
inline bool all_idle() {
  for (const auto& f : engine().idle_flags) {
    if (f.load(std::memory_order_acquire) != 1) return false;
  }
  return true;
}

}  // namespace zv
