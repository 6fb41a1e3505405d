// Worker pool hand-over: an empty job measures the start/acknowledge/done cost per job; a copy
// of 1080 rows of 1920 pixels shows what that cost is against real row work. The reference is
// the same work on the submitting thread alone (no pool).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/worker_pool.h"

namespace zv {
namespace {

constexpr int kEmptyJob = 990;
constexpr int kCopyJob = 991;
constexpr int kRows = 1080;
constexpr int kWidth = 1920;

void empty_job(JobRecord&) {}

// words[0] rows, words[1] row bytes; ptrs[0] source, ptrs[1] destination.
void copy_rows(JobRecord& job) {
  int64_t begin, end;
  job_rows(job.index, job.count, job.words[0], begin, end);
  const size_t row = static_cast<size_t>(job.words[1]);
  auto* src = static_cast<const uint8_t*>(job.ptrs[0]);
  auto* dst = static_cast<uint8_t*>(job.ptrs[1]);
  std::memcpy(dst + begin * row, src + begin * row, (end - begin) * row);
}

struct Buffers {
  std::vector<uint32_t> src = std::vector<uint32_t>(size_t{kRows} * kWidth, 0x11223344u);
  std::vector<uint32_t> dst = std::vector<uint32_t>(size_t{kRows} * kWidth);
};

void fill_copy(JobRecord& job, Buffers& b) {
  job.words[0] = kRows;
  job.words[1] = kWidth * 4;
  job.ptrs[0] = b.src.data();
  job.ptrs[1] = b.dst.data();
}

// range(0): workers; 0 = no pool, the job runs on the calling thread.
void BM_EmptyJob(benchmark::State& state) {
  register_worker_job(kEmptyJob, empty_job);
  if (state.range(0) > 0) create_worker_pool(static_cast<int>(state.range(0)));
  for (auto _ : state) run_job(kEmptyJob, [](JobRecord&) {});
  stop_worker_pool();
}

void BM_Copy1080Rows(benchmark::State& state) {
  register_worker_job(kCopyJob, copy_rows);
  Buffers b;
  if (state.range(0) > 0) create_worker_pool(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    run_job(kCopyJob, [&](JobRecord& job) { fill_copy(job, b); });
    benchmark::DoNotOptimize(b.dst.data());
  }
  stop_worker_pool();
  state.SetBytesProcessed(state.iterations() * int64_t{kRows} * kWidth * 4);
}

BENCHMARK(BM_EmptyJob)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_Copy1080Rows)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
