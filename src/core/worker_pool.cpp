/*
 * Runs each job across a fixed set of threads, one Worker record per thread, all held in a single
 * Pool built on first use. run_job fills and starts the workers in index order, waiting for each
 * one's acknowledgement before moving on, then waits for every done flag. A worker turns start
 * into ack under its own mutex, runs the routine without the lock, and sets done. The submit mutex
 * keeps a job whole across all workers and also orders table changes and shutdown against it; the
 * lifecycle mutex orders create and stop. Without a running pool, run_job runs the routine inline
 * as worker 0 of 1.
 */
#include "core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/engine_state.h"
#include "platform/platform.h"

namespace zv {
namespace {

// One worker's hand-over state; the three flags stand for the start, acknowledgement and done
// signals (start and ack are consumed by their waiter, done stays set until the next job).
struct Worker {
  std::mutex m;
  std::condition_variable cv;
  bool start = false;
  bool ack = false;
  // Starts true so that the first run_job does not wait for a job that was never started.
  bool done = true;
  JobRecord job;
  std::thread thread;
};

struct Pool {
  std::mutex submit;     // held by a submitter from its first start to its last done
  std::mutex lifecycle;  // create and stop
  Worker* workers = nullptr;
  int count = 0;
  std::atomic<bool> quit{false};  // the pool's own quit flag; only stop_worker_pool sets it
  JobRoutine table[kJobCodeCount] = {};
};

Pool& pool() {
  static Pool p;
  return p;
}

// A code out of range or without a registered routine does nothing, but the worker still
// acknowledges and completes it.
void run_routine(JobRecord& job) {
  JobRoutine routine = nullptr;
  if (job.code >= 0 && job.code < kJobCodeCount) routine = pool().table[job.code];
  if (routine) routine(job);
}

void worker_loop(Worker& w) {
  for (;;) {
    std::unique_lock lock(w.m);
    set_idle(kIdleWorkers, true);
    w.cv.wait(lock, [&] { return w.start; });
    set_idle(kIdleWorkers, false);
    // Clearing start makes the next wait block until the submitter starts the next job.
    w.start = false;
    w.done = false;
    w.ack = true;
    // Quit is read after a wake, so a wake sent by stop_worker_pool ends the thread instead of
    // running the stale record.
    bool quit = pool().quit;
    if (quit) {
      w.done = true;
      w.cv.notify_all();
      return;
    }
    w.cv.notify_all();
    // The routine runs without the worker mutex held, so the submitter can lock it to start other
    // workers and to check done.
    lock.unlock();
    run_routine(w.job);
    lock.lock();
    w.done = true;
    w.cv.notify_all();
  }
}

void wake(Worker& w, bool quit) {
  std::lock_guard lock(w.m);
  if (quit) pool().quit = true;
  w.start = true;
  w.cv.notify_all();
}

void join_all(Pool& p) {
  // Waking every worker before joining any lets all threads leave together, not one after another.
  for (int i = 0; i < p.count; ++i) wake(p.workers[i], true);
  for (int i = 0; i < p.count; ++i) {
    if (p.workers[i].thread.joinable()) p.workers[i].thread.join();
  }
  delete[] p.workers;
  p.workers = nullptr;
  p.count = 0;
  set_idle(kIdleWorkers, true);  // no worker is busy any more
}

// "[エラー]\n\nスレッドが起動できませんでした。" and "...イベントが作成できませんでした。"
constexpr const char* kThreadFailed =
    "[\x83\x47\x83\x89\x81\x5b]\n\n\x83\x58\x83\x8c\x83\x62\x83\x68\x82\xaa\x8b\x4e\x93\xae"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
constexpr const char* kEventFailed =
    "[\x83\x47\x83\x89\x81\x5b]\n\n\x83\x43\x83\x78\x83\x93\x83\x67\x82\xaa\x8d\xec\x90\xac"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

}  // namespace

bool register_worker_job(int code, JobRoutine routine) {
  if (code < 0 || code >= kJobCodeCount) return false;
  std::lock_guard lock(pool().submit);
  pool().table[code] = routine;
  return true;
}

int worker_count() {
  int n = pool().count;
  return n > 0 ? n : 1;
}

int create_worker_pool(int workers) {
  Pool& p = pool();
  std::lock_guard life(p.lifecycle);
  // When the pool is already running it returns 0 and ignores the requested count.
  if (p.count > 0) return 0;
  if (workers <= 0) {
    // With 8 processors this gives 4; with 0 reported it gives 1; multicore off forces 1.
    workers = std::clamp(static_cast<int>(engine().processor_count), 1, kMaxWorkers);
    if (!engine().multicore) workers = 1;
  }
  workers = std::clamp(workers, 1, kMaxWorkers);
  p.workers = new (std::nothrow) Worker[workers];
  if (!p.workers) {
    platform::message_box(kEventFailed);
    return -1;
  }
  p.quit = false;
  // Each record's index is set before its thread exists, so a worker never sees an unset index.
  for (int i = 0; i < workers; ++i) p.workers[i].job.index = i;
  for (int i = 0; i < workers; ++i) {
    try {
      p.workers[i].thread = std::thread(worker_loop, std::ref(p.workers[i]));
    } catch (const std::system_error&) {
      // Only threads 0 to i-1 exist, since thread i failed to start; join_all wakes those with
      // quit and joins them.
      p.count = i;  // the ones started are stopped and joined
      join_all(p);
      platform::message_box(kThreadFailed);
      return -1;
    }
    p.count = i + 1;
  }
  return 0;
}

void stop_worker_pool() {
  Pool& p = pool();
  std::lock_guard life(p.lifecycle);
  if (p.count == 0) return;
  // Taking the submit lock makes stop wait until any job in progress has returned.
  std::lock_guard submit(p.submit);  // a job in flight finishes first
  join_all(p);
}

void run_job(int code, void (*fill)(JobRecord& job, void* ctx), void* ctx) {
  Pool& p = pool();
  std::lock_guard submit(p.submit);
  if (p.count == 0) {
    JobRecord job;
    job.code = code;
    fill(job, ctx);
    // Index, count and code are set again after fill, so fill cannot change the fields the pool
    // owns.
    job.index = 0, job.count = 1, job.code = code;
    run_routine(job);
    return;
  }
  const int n = p.count;
  for (int i = 0; i < n; ++i) {
    Worker& w = p.workers[i];
    std::unique_lock lock(w.m);
    // A record must not be rewritten while its worker may still be reading it.
    w.cv.wait(lock, [&] { return w.done; });  // the previous job of this worker has ended
    JobRecord& job = w.job;
    // Resetting the record keeps parameters of an earlier job from reaching this one.
    job = JobRecord{};
    job.index = i;
    job.count = n;
    job.code = code;
    fill(job, ctx);
    job.index = i, job.count = n, job.code = code;
    w.start = true;
    w.cv.notify_all();
    // Waiting for ack ensures this worker has taken its start before the next one is filled; ack
    // is then cleared for the next job.
    w.cv.wait(lock, [&] { return w.ack; });
    w.ack = false;
  }
  // All workers were started before this loop, so they run at the same time and this only collects
  // their done flags.
  for (int i = 0; i < n; ++i) {
    Worker& w = p.workers[i];
    std::unique_lock lock(w.m);
    w.cv.wait(lock, [&] { return w.done; });
  }
}

}  // namespace zv
