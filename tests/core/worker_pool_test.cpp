/*
 * Tests the worker pool: two routines are registered under job codes, and run_job spreads a job
 * over the workers. run_job calls its fill lambda once per worker record before the routine runs,
 * which is how each record gets its words and pointers. The tests check that every row is done
 * exactly once for one to four workers, and that each worker sees its own index. They also cover
 * codes with no routine, stopping twice, running with no pool, and two threads submitting at once.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/engine_state.h"

namespace zv {
namespace {

constexpr int kMarkRows = 900;
constexpr int kCheckCode = 901;

// Adds 1 to every row of its range; words[0] = rows, ptrs[0] = the counters.
void mark_rows(JobRecord& job) {
  // job_rows works out this record's slice [begin, end) of words[0] rows from its index and the
  // worker count. Together the slices must cover every row once.
  int64_t begin, end;
  job_rows(job.index, job.count, job.words[0], begin, end);
  auto* rows = static_cast<std::atomic<int>*>(job.ptrs[0]);
  for (int64_t r = begin; r < end; ++r) rows[r].fetch_add(1);
}

// Records which worker ran: words[0] = the worker's index seen by the routine.
void note_worker(JobRecord& job) {
  auto* seen = static_cast<std::atomic<int>*>(job.ptrs[0]);
  // Slot index counts runs per worker; slot 4 counts records whose fill saw a different index.
  seen[job.index].fetch_add(1);
  if (job.words[1] != job.index) seen[4].fetch_add(1);  // the fill's view must match
}

class WorkerPool : public testing::Test {
 protected:
  void SetUp() override {
    register_worker_job(kMarkRows, mark_rows);
    register_worker_job(kCheckCode, note_worker);
  }
  // Stopping here means each test starts with no running workers.
  void TearDown() override { stop_worker_pool(); }
};

void run_rows(int rows, std::vector<std::atomic<int>>& counters) {
  run_job(kMarkRows, [&](JobRecord& job) {
    job.words[0] = rows;
    job.ptrs[0] = counters.data();
  });
}

// With 0 or 1 rows, some workers get empty slices. At least one counter is kept so data() points
// into storage. Three repeats must leave each row at exactly 3.
TEST_F(WorkerPool, EveryRowDoneOnceForEachWorkerCount) {
  for (int workers = 1; workers <= 4; ++workers) {
    ASSERT_EQ(create_worker_pool(workers), 0);
    EXPECT_EQ(worker_count(), workers);
    for (int rows : {0, 1, 3, 1000}) {
      std::vector<std::atomic<int>> counters(rows > 0 ? rows : 1);
      for (int repeat = 0; repeat < 3; ++repeat) run_rows(rows, counters);
      for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(counters[r].load(), 3) << workers << " workers, " << rows << " rows, row " << r;
      }
    }
    stop_worker_pool();
  }
}

// Three workers use slots 0 to 2 once each, and slot 3 is never touched.
TEST_F(WorkerPool, EachWorkerGetsItsOwnRecordOnce) {
  ASSERT_EQ(create_worker_pool(3), 0);
  std::vector<std::atomic<int>> seen(5);
  run_job(kCheckCode, [&](JobRecord& job) {
    job.words[1] = job.index;
    job.ptrs[0] = seen.data();
  });
  EXPECT_EQ(seen[0].load(), 1);
  EXPECT_EQ(seen[1].load(), 1);
  EXPECT_EQ(seen[2].load(), 1);
  EXPECT_EQ(seen[3].load(), 0);
  EXPECT_EQ(seen[4].load(), 0);
}

// Three submissions to two workers make six fill calls, even though none of these codes runs a
// routine. Registration refuses kJobCodeCount and negative codes.
TEST_F(WorkerPool, UnknownAndOutOfRangeCodesCompleteWithoutWork) {
  ASSERT_EQ(create_worker_pool(2), 0);
  int fills = 0;
  run_job(42, [&](JobRecord&) { ++fills; });
  run_job(-5, [&](JobRecord&) { ++fills; });
  run_job(kJobCodeCount + 10, [&](JobRecord&) { ++fills; });
  EXPECT_EQ(fills, 6);
  EXPECT_FALSE(register_worker_job(kJobCodeCount, mark_rows));
  EXPECT_FALSE(register_worker_job(-1, mark_rows));
}

TEST_F(WorkerPool, StoppingAnIdlePoolEndsEveryWorker) {
  ASSERT_EQ(create_worker_pool(4), 0);
  stop_worker_pool();
  // After a stop, only the caller is counted.
  EXPECT_EQ(worker_count(), 1);
  stop_worker_pool();  // twice is harmless
  EXPECT_EQ(engine().idle_flags[kIdleWorkers].load(), 1u);
}

TEST_F(WorkerPool, WithoutAPoolOrAfterStopJobsStillRunOnTheCaller) {
  std::vector<std::atomic<int>> counters(10);
  run_rows(10, counters);
  ASSERT_EQ(create_worker_pool(2), 0);
  // Rows still run here, and every counter must end at 3 after the three submissions.
  // reset_engine_state clears the stop afterwards.
  request_stop();  // the engine's stop flag is not the pool's quit flag
  run_rows(10, counters);
  stop_worker_pool();
  run_rows(10, counters);
  for (auto& c : counters) EXPECT_EQ(c.load(), 3);
  reset_engine_state();
}

TEST_F(WorkerPool, TwoSubmittersNeverInterleave) {
  ASSERT_EQ(create_worker_pool(2), 0);
  // 257 does not split evenly over two workers. Exactly 200 per row in each array shows that no
  // job touched the other submitter's counters.
  constexpr int kRows = 257;
  std::vector<std::atomic<int>> a(kRows), b(kRows);
  auto submit = [&](std::vector<std::atomic<int>>& counters) {
    for (int i = 0; i < 200; ++i) run_rows(kRows, counters);
  };
  std::thread t1(submit, std::ref(a));
  std::thread t2(submit, std::ref(b));
  t1.join();
  t2.join();
  for (int r = 0; r < kRows; ++r) {
    ASSERT_EQ(a[r].load(), 200);
    ASSERT_EQ(b[r].load(), 200);
  }
}

}  // namespace
}  // namespace zv
