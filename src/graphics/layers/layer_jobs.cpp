#include "graphics/layers/layer_jobs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/worker_pool.h"
#include "graphics/layers/compose.h"

namespace zv {

namespace {

// Below this many bytes of destination a blit or a pass stays on the calling thread: handing
// it to the workers costs more than drawing it here.
constexpr size_t kSmallBlitBytes = 128 * 1024;
// A strip of target rows about this large stays in the cache while every step draws into it.
constexpr size_t kStripBytes = 64 * 1024;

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

struct Step {
  DrawRows job;  // job.src nullptr: a clear
  int64_t top;
  int rows;
};

// The pass under construction; the storage is kept from frame to frame.
std::vector<Step> g_steps;
int g_strip_rows = 0;
size_t g_pooled_bytes = kSmallBlitBytes;
std::vector<std::unique_ptr<int32_t[]>> g_tables;
size_t g_tables_used = 0;

struct PassRun {
  int64_t first;  // target row of band row 0
  int strip;      // rows per strip
};

void run_step_rows(const Step& s, int64_t from, int64_t to) {
  const int64_t lo = std::max(from, s.top), hi = std::min(to, s.top + s.rows);
  if (lo >= hi) return;
  if (!s.job.src) {
    for (int64_t y = lo; y < hi; ++y)
      row_ops.zero_fill(s.job.dst + (y - s.top) * s.job.dst_stride, s.job.row_bytes);
    return;
  }
  draw_rows(s.job, static_cast<int>(lo - s.top), static_cast<int>(hi - s.top));
}

void pass_band(const void* ctx, int begin, int end) {
  const PassRun& run = *static_cast<const PassRun*>(ctx);
  for (int y = begin; y < end; y += run.strip) {
    const int64_t from = run.first + y, to = run.first + std::min(end, y + run.strip);
    for (const Step& s : g_steps) run_step_rows(s, from, to);
  }
}

}  // namespace

void register_row_job(int code) {
  register_worker_job(code, row_job_routine);
}

void register_compose_jobs() {
  for (int code : {kJobDrawOpaque, kJobDrawMasked, kJobDrawSrcAlpha, kJobDrawMaskedAlpha})
    register_row_job(code);
  register_row_job(kJobDrawPass);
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
  if (static_cast<size_t>(rows > 0 ? rows : 0) * job.row_bytes < kSmallBlitBytes) {
    draw_rows(job, 0, rows);
    return;
  }
  run_row_job(
      code, rows,
      [](const void* ctx, int begin, int end) {
        draw_rows(*static_cast<const DrawRows*>(ctx), begin, end);
      },
      &job);
}

void pass_draw(const DrawRows& job, int64_t top, int rows) {
  if (rows > 0 && job.row_bytes > 0) g_steps.push_back(Step{job, top, rows});
}

void pass_clear(uint8_t* dst, ptrdiff_t stride, size_t row_bytes, int64_t top, int rows) {
  if (rows <= 0 || row_bytes == 0) return;
  Step s{DrawRows{}, top, rows};
  s.job.dst = dst;
  s.job.dst_stride = stride;
  s.job.row_bytes = row_bytes;
  g_steps.push_back(s);
}

int32_t* pass_weights() {
  if (g_tables_used == g_tables.size()) g_tables.push_back(std::make_unique<int32_t[]>(256));
  return g_tables[g_tables_used++].get();
}

void pass_flush() {
  if (g_steps.empty()) {
    g_tables_used = 0;
    return;
  }
  int64_t first = g_steps[0].top, last = first;
  size_t bytes = 0, widest = 0;
  for (const Step& s : g_steps) {
    first = std::min(first, s.top);
    last = std::max(last, s.top + s.rows);
    bytes += static_cast<size_t>(s.rows) * s.job.row_bytes;
    widest = std::max(widest, s.job.row_bytes);
  }
  const int strip = g_strip_rows > 0
                        ? g_strip_rows
                        : static_cast<int>(std::clamp<size_t>(kStripBytes / widest, 4, 64));
  PassRun run{first, strip};
  const int rows = static_cast<int>(last - first);
  if (bytes < g_pooled_bytes)
    pass_band(&run, 0, rows);
  else
    run_row_job(kJobDrawPass, rows, pass_band, &run);
  g_steps.clear();
  g_tables_used = 0;
}

void set_pass_tuning(int strip_rows, size_t pooled_bytes) {
  g_strip_rows = strip_rows > 0 ? strip_rows : 0;
  g_pooled_bytes = strip_rows > 0 || pooled_bytes > 0 ? pooled_bytes : kSmallBlitBytes;
}

}  // namespace zv
