// Row-parallel work: the rows of a job split over the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/layers/layer_pixels.h"

namespace zv {

// Worker job code of a drawing pass run in bands (see pass_flush).
enum : int { kJobDrawPass = 105 };

// A routine that does rows [begin, end) of a job described by ctx.
using RowJobFn = void (*)(const void* ctx, int begin, int end);

// Runs fn over rows [0, rows) under a worker job code, worker i of n taking rows i*rows/n to
// (i+1)*rows/n, and returns when every row is done. `workers` 0 uses every worker of the pool;
// 1 runs on the calling thread.
void run_row_job(int code, int rows, RowJobFn fn, const void* ctx, int workers = 0);

// Binds a job code to the row-split routine of run_row_job (idempotent).
void register_row_job(int code);

// Draws rows [0, rows) of a drawing job with the job code of its variant (small jobs stay on
// the calling thread).
void blit_rows(int code, const DrawRows& job, int rows);

// A drawing pass: the draws and clears of one composition target, recorded in order and run by
// pass_flush in horizontal bands, one band of target rows per worker and, inside a band, strip
// by strip through every step, so that the target's rows stay in the cache from one layer to
// the next. Each pixel sees the steps in their recorded order, which gives exactly what drawing
// them one after another gives. A pass holds one target at a time, and whatever a recorded step
// reads must stay as it is until the flush (flush before changing it).
//
// `top` is the target row of the step's first row; rows of different steps may overlap.
void pass_draw(const DrawRows& job, int64_t top, int rows);
// Sets `row_bytes` bytes of each row to 0, from dst, rows [top, top + rows) of the target.
void pass_clear(uint8_t* dst, ptrdiff_t stride, size_t row_bytes, int64_t top, int rows);
// A 256-entry weight table that stays valid until the pass is flushed.
int32_t* pass_weights();
// Runs every recorded step and empties the pass.
void pass_flush();
// Tests: a fixed number of rows per strip (0: chosen by the row size) and the smallest pass, in
// bytes of destination, handed to the workers. set_pass_tuning(0, 0) restores the defaults.
void set_pass_tuning(int strip_rows, size_t pooled_bytes);

}  // namespace zv
