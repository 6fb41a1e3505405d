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
  std::string exe_path;         // the executable, UTF-8 file-system path
  std::string game_folder;      // the game folder, UTF-8 file-system path ending in '/'
  std::string resource_folder;  // where resources are read from (game folder or compiler output)
  std::string title_id;         // per-title identifier (its CRC-32 is the script key)
};

EngineState& engine();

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

}  // namespace zv
