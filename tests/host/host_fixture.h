// A game folder with a project configuration, and an engine run inside the test process under
// a time-out.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "host/config_file.h"
#include "host/entry.h"
#include "host/host_internal.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "script/project_config.h"

namespace zv::test {

// Replaces one start-up step's routine for the lifetime of the object.
class ScopedStep {
 public:
  ScopedStep(int number, int (*routine)()) {
    for (InitStep& s : init_steps()) {
      if (s.number == number) step_ = &s;
    }
    original_ = step_->run;
    step_->run = routine;
  }
  ~ScopedStep() { step_->run = original_; }

 private:
  InitStep* step_ = nullptr;
  int (*original_)() = nullptr;
};

// These folders hold no compiled scripts, so tests that need frames to run start the script
// system as an empty one.
inline int empty_script_system() {
  return 0;
}

inline std::string make_game_folder(const std::string& tag, const ConfigFields& fields) {
  std::string dir =
      std::string(ZV_BINARY_DIR) + "/host_games/" + tag + "_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/zvbin");
  std::vector<uint8_t> data = make_config(fields);
  std::ofstream(dir + "/zvbin/zvcfg.zbn", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return dir;
}

inline int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

inline void reset_everything() {
  reset_host_run();
  reset_engine_state();
  reset_error_state();
  project_config() = ProjectConfig{};
  platform::headless_reset();
}

// Runs host_main on a thread of its own (it becomes the engine's main thread) and fails the
// whole test program when it does not end within the time-out.
inline int run_engine_in_process(std::vector<std::string> args, int timeout_s = 60) {
  reset_everything();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  args.insert(args.begin(), "zorvex");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int status = -1;
  std::thread t([&] {
    int s = host_main(static_cast<int>(argv.size()), argv.data(), nullptr);
    std::lock_guard lock(m);
    status = s;
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(timeout_s), [&] { return done; })) {
      std::fprintf(stderr, "engine run did not end within %d s\n", timeout_s);
      std::_Exit(3);
    }
  }
  t.join();
  if (cwd[0] && chdir(cwd) != 0) std::perror("chdir");
  return status;
}

}  // namespace zv::test
