// Row-parallel work: the rows of a job split over the worker pool.
#pragma once

#include "graphics/layers/layer_pixels.h"

namespace zv {

// A routine that does rows [begin, end) of a job described by ctx.
using RowJobFn = void (*)(const void* ctx, int begin, int end);

// Runs fn over rows [0, rows) under a worker job code, worker i of n taking rows i*rows/n to
// (i+1)*rows/n, and returns when every row is done. `workers` 0 uses every worker of the pool;
// 1 runs on the calling thread.
void run_row_job(int code, int rows, RowJobFn fn, const void* ctx, int workers = 0);

// Binds a job code to the row-split routine of run_row_job (idempotent).
void register_row_job(int code);

// Draws rows [0, rows) of a drawing job with the job code of its variant.
void blit_rows(int code, const DrawRows& job, int rows);

}  // namespace zv
