// Process launch with argument vectors (posix_spawn, never a shell), paths and user folders.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace zv::platform {

int launch_process(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The chdir action is added only when `cwd` is given, so an empty `cwd` leaves the child in the
  // parent's current directory.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp, so `program` is used as given with no PATH search; the argv
  // pointers borrow from `program` and `args`, which outlive the call.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

int wait_process(int pid) {
  int status = 0;
  // Retries when a signal interrupts waitpid; any other failure gives -1.
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Killed by a signal: 128 plus its number, so SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {

std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  // Only absolute values count; unset, empty or relative settings read as empty, so callers fall
  // back to defaults.
  return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string home() {
  std::string h = env_or_empty("HOME");
  // Without a usable HOME every user folder is built under "/tmp/".
  return h.empty() ? "/tmp/" : with_slash(h);
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string user_dir_from_file(const std::string& key) {
  std::ifstream in(config_home() + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0) continue;
    std::string value = line.substr(key.size() + 2);
    size_t end = value.find('"');
    if (end == std::string::npos) return {};
    value.resize(end);
    // "$HOME/Documents" becomes home() + "Documents", and a bare "$HOME" becomes home(); home()
    // already ends in '/'.
    if (value.rfind("$HOME", 0) == 0) value = home() + value.substr(value.size() > 5 ? 6 : 5);
    if (value.empty() || value[0] != '/') return {};
    return with_slash(value);
  }
  return {};
}

}  // namespace

std::string executable_path() {
  std::string buf(4096, '\0');
  // readlink does not add a terminator; reading at most size - 1 bytes and resizing to `n` keeps
  // only the path, and a failure gives an empty string.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string config_home() {
  std::string v = env_or_empty("XDG_CONFIG_HOME");
  return v.empty() ? home() + ".config/" : with_slash(v);
}

std::string data_home() {
  std::string v = env_or_empty("XDG_DATA_HOME");
  return v.empty() ? home() + ".local/share/" : with_slash(v);
}

std::string documents_dir() {
  std::string v = user_dir_from_file("XDG_DOCUMENTS_DIR");
  return v.empty() ? home() + "Documents/" : v;
}

int processor_count() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when unknown; at least 1 is returned.
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace zv::platform
