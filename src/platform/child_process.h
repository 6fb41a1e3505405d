// Child processes the engine starts and watches (the script compiler, the author's editor), with
// argument vectors and never a shell, and the process environment they are chosen from.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace zv::platform {

struct SpawnOptions {
  bool search_path = false;            // argv[0] without a '/' is looked up in $PATH
  std::string cwd;                     // empty: the current directory
  std::vector<std::string> extra_env;  // "NAME=value" entries added to the inherited environment
};

// Starts argv[0] with the argument vector argv. Returns the child's pid, or -1.
int spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options = {});

enum class ChildState { Running, Ended, Unknown };
// Looks at a child without waiting; on Ended, `status` is its exit status (128 + signal when a
// signal ended it) and the child is gone. Unknown: the pid is not a child of this process.
ChildState poll_process(int pid, int& status);
// Sleeps until the child ends or `timeout_ms` passes; the child is left for poll_process to take.
void wait_process_change(int pid, int timeout_ms);
// Asks a child to end (SIGTERM), then waits for it.
void terminate_process(int pid);
// Leaves a child to run on; it is reaped in the background when it ends.
void release_process(int pid);
// Whether a process of this id exists (any user's, as far as this process may see).
bool process_alive(int pid);

// Until release_stop_signals, SIGTERM and SIGINT set `flag` instead of ending the process (a
// wait on a child then ends in order). The handlers in place before come back on release.
void catch_stop_signals(std::atomic<bool>* flag);
void release_stop_signals();

// An environment variable's value; empty when it is not set.
std::string environment_variable(const char* name);

}  // namespace zv::platform
