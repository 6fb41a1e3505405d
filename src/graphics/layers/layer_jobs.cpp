#include "graphics/layers/layer_jobs.h"

#include "graphics/layers/compose.h"

namespace zv {

void register_compose_jobs() {}

void run_row_job(int code, int rows, RowJobFn fn, const void* ctx, int workers) {
  (void)code;
  (void)workers;
  if (rows > 0) fn(ctx, 0, rows);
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
