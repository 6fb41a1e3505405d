// The worker pool: a fixed set of threads (one per core in use, 1 to 4) for row-parallel pixel
// work. A submitter fills one job record per worker, starts them, and blocks until all are done.
// The pool knows nothing of images: a job code selects the routine, from a table that other
// subsystems fill with register_worker_job.
//
// Hand-over per worker: start (submitter -> worker), acknowledgement (worker -> submitter), done
// (worker -> submitter). A record is written by the submitter only while its worker waits for
// its start, and read by the worker only between its acknowledgement and its done. A pool lock
// makes each job whole: two submitting threads never interleave. Workers block; they never poll.
#pragma once

#include <cstdint>

namespace zv {

constexpr int kMaxWorkers = 4;
constexpr int kJobWords = 23;
constexpr int kJobPointers = 8;
constexpr int kJobCodeCount = 1024;  // job codes 0 to 1023

struct JobRecord {
  int index = 0;                  // the worker's own index (set by the pool)
  int count = 1;                  // number of workers taking part in this job (set by the pool)
  int code = 0;                   // job code (set by the pool)
  int64_t words[kJobWords] = {};  // parameters: row ranges, sizes, strides, factors
  void* ptrs[kJobPointers] = {};  // parameters: buffer addresses
};

using JobRoutine = void (*)(JobRecord& job);

// Binds a routine to a job code (0 to 1023); a code with no routine is acknowledged and
// completed without work. Returns false for a code out of range.
bool register_worker_job(int code, JobRoutine routine);

// Number of workers of the running pool (1 when it is not running: jobs then run on the
// submitting thread).
int worker_count();

// Starts the pool. `workers` 0 takes the processor count (at least 1, at most 4; 1 when the user
// settings turn multi-core use off). Returns 0, or -1 after showing the failure message.
int create_worker_pool(int workers = 0);

// Wakes every worker with the pool's quit flag set and joins them. Safe when not running.
void stop_worker_pool();

// The usual row split: worker i of n gets rows [i*rows/n, (i+1)*rows/n).
inline void job_rows(int i, int n, int64_t rows, int64_t& begin, int64_t& end) {
  begin = rows * i / n;
  end = rows * (i + 1) / n;
}

// Runs one job over every worker and returns when all are done. `fill(record, ctx)` is called
// for each worker in index order with index and count already set, before that worker starts.
// Usable from any thread except the workers themselves. Without a running pool the job runs on
// the calling thread as a single worker.
void run_job(int code, void (*fill)(JobRecord& job, void* ctx), void* ctx);

// Same with a callable: run_job(code, [&](JobRecord& job) { ... }).
template <typename Fill>
void run_job(int code, Fill&& fill) {
  run_job(
      code, [](JobRecord& job, void* ctx) { (*static_cast<Fill*>(ctx))(job); },
      const_cast<void*>(static_cast<const void*>(&fill)));
}

}  // namespace zv
