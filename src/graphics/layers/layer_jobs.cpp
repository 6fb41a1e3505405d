#include "graphics/layers/layer_jobs.h"

#include "graphics/layers/compose.h"
#include "host/worker_pool.h"

namespace zv {

namespace {

struct RowJob {
  RowJobFn fn;
  const void* ctx;
};

// Every row-split job of composition and presentation: words 0 and 1 are the worker's rows,
// pointer 0 the job.
void row_job_routine(JobRecord& job) {
  const RowJob& r = *static_cast<const RowJob*>(job.ptrs[0]);
  if (job.words[1] > job.words[0])
    r.fn(r.ctx, static_cast<int>(job.words[0]), static_cast<int>(job.words[1]));
}

}  // namespace

void register_row_job(int code) {
  register_worker_job(code, row_job_routine);
}

void register_compose_jobs() {
  for (int code : {kJobDrawOpaque, kJobDrawMasked, kJobDrawSrcAlpha, kJobDrawMaskedAlpha})
    register_row_job(code);
}

void run_row_job(int code, int rows, RowJobFn fn, const void* ctx, int workers) {
  if (rows <= 0) return;
  const int pool = worker_count();
  const int n = workers <= 0 || workers > pool ? pool : workers;
  if (n <= 1) {
    fn(ctx, 0, rows);
    return;
  }
  RowJob job{fn, ctx};
  run_job(code, [&](JobRecord& r) {
    int64_t begin = 0, end = 0;
    if (r.index < n) job_rows(r.index, n, rows, begin, end);
    r.words[0] = begin;
    r.words[1] = end;
    r.ptrs[0] = &job;
  });
}

void blit_rows(int code, const DrawRows& job, int rows) {
  run_row_job(
      code, rows,
      [](const void* ctx, int begin, int end) {
        draw_rows(*static_cast<const DrawRows*>(ctx), begin, end);
      },
      &job);
}

}  // namespace zv
