// Row-parallel blits: the rows of a drawing job split over the worker pool.
#pragma once

#include "graphics/layers/layer_pixels.h"

namespace zv {

// Draws rows [0, rows) of `job`, worker i of n taking rows i*rows/n to (i+1)*rows/n, and
// returns when every row is done.
void blit_rows(int code, const DrawRows& job, int rows);

}  // namespace zv
