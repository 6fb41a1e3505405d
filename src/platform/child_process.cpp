// Child processes on posix_spawn, watched with waitpid.
#include "platform/child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace zv::platform {
namespace {

int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A signal-ended child reports 128 plus the signal, so SIGKILL (9) gives 137; a stopped or
  // continued child gives -1.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// The inherited environment with `extra` added; an extra entry replaces one of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // The name keeps its '=', so an extra "PATH=..." does not replace "PATHX=..."; an entry
    // without '=' gets an empty name, which every extra entry matches.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
    if (!replaced) env.push_back(std::move(entry));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers aim into words, which must live on unchanged while they are used; the trailing
// nullptr ends the vector as the spawn calls expect.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

int spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;
  // Copied because the spawn calls take mutable char pointers into the strings.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environment_with(options.extra_env);
  std::vector<char*> arg_p = pointers(args), env_p = pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  pid_t pid = -1;
  // posix_spawnp looks a bare name up in PATH; both calls return an error number rather than
  // setting errno.
  int rc = options.search_path
               ? posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_p.data(), env_p.data())
               : posix_spawn(&pid, args[0].c_str(), &actions, nullptr, arg_p.data(), env_p.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

ChildState poll_process(int pid, int& status) {
  int raw = 0;
  pid_t r;
  do {
    // WNOHANG returns 0 while the child runs; an interrupted call is retried.
    r = waitpid(pid, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return ChildState::Running;
  // An error such as ECHILD lands here: the pid is not a waitable child.
  if (r != pid) return ChildState::Unknown;
  status = status_of(raw);
  return ChildState::Ended;
}

void wait_process_change(int pid, int timeout_ms) {
  // A pidfd becomes readable when the process ends; without one, a plain sleep.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  // Whatever poll returns, the caller learns the state from poll_process afterwards.
  poll(&p, 1, timeout_ms);
  ::close(fd);
}

void terminate_process(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A child that ignores the request for two seconds is killed.
  int status = 0;
  // 200 tries 10 ms apart make the two seconds of grace.
  for (int i = 0; i < 200; ++i) {
    if (poll_process(pid, status) != ChildState::Running) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  int raw = 0;
  // After SIGKILL a blocking wait reaps the child so no zombie is left.
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

void release_process(int pid) {
  if (pid <= 0) return;
  // The detached thread blocks in waitpid until the child ends, reaping it without the caller
  // waiting.
  std::thread([pid] {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool process_alive(int pid) {
  // Signal 0 checks without sending anything; EPERM means the process exists but belongs to
  // someone this process may not signal.
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

namespace {

std::atomic<bool>* g_stop_flag = nullptr;
struct sigaction g_old_term, g_old_int;
bool g_caught = false;

// The handler does no more than store into the atomic flag.
void raise_stop_flag(int) {
  if (g_stop_flag) g_stop_flag->store(true);
}

}  // namespace

void catch_stop_signals(std::atomic<bool>* flag) {
  // A second call while the handlers are in place is ignored, even with another flag.
  if (g_caught) return;
  g_stop_flag = flag;
  // No SA_RESTART is set, so blocking calls return EINTR on these signals; the waitpid loops above
  // retry for that reason.
  struct sigaction sa {};
  sa.sa_handler = raise_stop_flag;
  sigemptyset(&sa.sa_mask);
  // The previous actions are saved here for release_stop_signals to restore.
  sigaction(SIGTERM, &sa, &g_old_term);
  sigaction(SIGINT, &sa, &g_old_int);
  g_caught = true;
}

void release_stop_signals() {
  if (!g_caught) return;
  sigaction(SIGTERM, &g_old_term, nullptr);
  sigaction(SIGINT, &g_old_int, nullptr);
  g_caught = false;
}

std::string environment_variable(const char* name) {
  const char* v = std::getenv(name);
  // The value is copied; a variable set to an empty string looks the same as one not set.
  return v ? std::string(v) : std::string();
}

}  // namespace zv::platform
