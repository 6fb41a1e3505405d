// The three instance locks. The start-up lock serialises the start of two engines; the instance
// lock marks this executable running this game folder; the folder lock marks the game folder
// (it takes over from the instance lock once the packs are known, unless the game is attached to
// the executable). A later instance that finds a lock held asks its holder to come forward and
// ends with status 0. A headless run takes none of them.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/engine_state.h"
#include "host/host_internal.h"
#include "platform/platform.h"

namespace zv {
namespace {

constexpr const char* kStartupLockName = "zorvex1";
// Two engines started in the same instant both want the start-up lock for a few milliseconds;
// the later one waits this long for it instead of ending without a word.
constexpr int kStartupLockWaitMs = 3000;

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The game folder as an absolute path ending in '/'; empty when it is not a folder.
std::string resolve_game_folder(const std::string& dir, const std::string& exe_path) {
  std::string wanted = dir.empty() ? folder_of(exe_path) : dir;
  char buf[PATH_MAX];
  if (!realpath(wanted.c_str(), buf)) return {};
  std::string folder = buf;
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

void already_running() {
  std::fprintf(stderr, "zorvex: %s is already running; brought it to the front\n",
               engine().game_folder.c_str());
}

}  // namespace

std::string lock_name_from_path(std::string_view path) {
  std::string name(path);
  for (char& c : name) {
    if (c == '/') c = ':';
  }
  return name;
}

int take_start_locks() {
  HostRun& run = host_run();
  EngineState& e = engine();
  // A headless run takes no lock: it has no window to bring forward, and tests run the same
  // game side by side.
  const bool locks = !run.options.headless;
  // 1. The start-up lock.
  for (int waited = 0; locks; waited += 10) {
    run.startup_lock = platform::acquire_instance_lock(kStartupLockName);
    if (run.startup_lock.held()) break;
    if (waited >= kStartupLockWaitMs) return 1;
    platform::sleep_ms(10);
  }
  // 2. Paths and lock names.
  e.exe_path = platform::executable_path();
  e.game_folder = resolve_game_folder(run.options.game_dir, e.exe_path);
  if (e.exe_path.empty() || e.game_folder.empty()) {
    std::fprintf(stderr, "zorvex: the game folder '%s' cannot be opened\n",
                 run.options.game_dir.c_str());
    release_host_locks();
    return -1;
  }
  e.instance_lock_name = lock_name_from_path(e.exe_path) + "|" + lock_name_from_path(e.game_folder);
  e.folder_lock_name = lock_name_from_path(e.game_folder);
  // 3. The instance lock.
  if (locks) run.instance_lock = platform::acquire_instance_lock(e.instance_lock_name);
  if (locks && !run.instance_lock.held()) {
    platform::ask_holder_to_raise(e.instance_lock_name);
    already_running();
    release_host_locks();
    return 1;
  }
  // 4. Release the start-up lock; the game folder becomes the current directory.
  platform::release_instance_lock(run.startup_lock);
  if (chdir(e.game_folder.c_str()) != 0) {
    std::fprintf(stderr, "zorvex: cannot enter the game folder '%s'\n", e.game_folder.c_str());
    release_host_locks();
    return -1;
  }
  return 0;
}

int take_folder_lock() {
  HostRun& run = host_run();
  EngineState& e = engine();
  if (e.attached_pack || run.options.headless) return 0;
  run.folder_lock = platform::acquire_instance_lock(e.folder_lock_name);
  if (!run.folder_lock.held()) {
    platform::ask_holder_to_raise(e.folder_lock_name);
    already_running();
    release_host_locks();
    run.quiet_end = true;  // a second instance ends with status 0
    return 1;
  }
  platform::release_instance_lock(run.instance_lock);
  return 0;
}

void release_host_locks() {
  HostRun& run = host_run();
  platform::release_instance_lock(run.startup_lock);
  platform::release_instance_lock(run.instance_lock);
  platform::release_instance_lock(run.folder_lock);
}

void poll_raise_requests() {
  HostRun& run = host_run();
  bool asked = platform::take_raise_request(run.instance_lock);
  asked = platform::take_raise_request(run.folder_lock) || asked;
  if (asked) platform::backend().raise_window(0);
}

}  // namespace zv
