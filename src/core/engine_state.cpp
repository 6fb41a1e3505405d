/*
 * Keeps the one EngineState record and four mutexes as function-local statics built on first use,
 * plus a queue of plain function pointers for the main thread. note_main_thread must run on the
 * main thread first; before it, no thread counts as main and every run_on_main_thread call waits
 * in the queue for run_main_thread_queue.
 */
#include "core/engine_state.h"

#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace zv {

EngineState& engine() {
  static EngineState state;
  return state;
}

void reset_engine_state() {
  EngineState& state = engine();
  // Destroying and rebuilding in place keeps every reference returned by engine() valid while all
  // fields return to their initial values.
  state.~EngineState();
  new (&state) EngineState();
}

std::mutex& engine_lock() {
  static std::mutex m;
  return m;
}
std::mutex& resource_lock() {
  static std::mutex m;
  return m;
}
std::mutex& cache_lock() {
  static std::mutex m;
  return m;
}
std::mutex& decode_lock() {
  static std::mutex m;
  return m;
}

namespace {
std::thread::id g_main_thread;
std::mutex g_main_queue_mutex;
std::vector<void (*)()> g_main_queue;
}  // namespace

void note_main_thread() {
  g_main_thread = std::this_thread::get_id();
}

bool on_main_thread() {
  return std::this_thread::get_id() == g_main_thread;
}

void run_on_main_thread(void (*fn)()) {
  if (on_main_thread()) {
    fn();
    return;
  }
  std::lock_guard lock(g_main_queue_mutex);
  g_main_queue.push_back(fn);
}

void run_main_thread_queue() {
  std::vector<void (*)()> work;
  {
    std::lock_guard lock(g_main_queue_mutex);
    work.swap(g_main_queue);
  }
  for (auto fn : work) fn();
}

void request_close() {
  request_stop();
  engine().close_mode = 2;
  engine().close_posted.store(true, std::memory_order_release);
}

}  // namespace zv
