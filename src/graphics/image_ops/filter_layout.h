// Filters that move pixels as they are: the vertical flip, the horizontal mirror, and the mosaic
// that replaces each block of pixels by its average colour.
#pragma once

#include <cstdint>

#include "graphics/image_ops/filter_view.h"

namespace zv {

// Rows in reverse order. dst and src are the same size and do not overlap.
void filter_flip_rows(const PixelView& dst, const PixelView& src);
// The pixels of each row in reverse order. dst and src are the same size and do not overlap.
void filter_mirror_rows(const PixelView& dst, const PixelView& src);

// Blocks of block x block pixels (below 1 counts as 1) whose borders pass through the column
// centre_x and the row centre_y (view coordinates), cut at the edges; every pixel of a block gets
// the block's average blue, green and red (integer division) and keeps its alpha. dst may be src.
void filter_mosaic(const PixelView& dst, const PixelView& src, int block, int centre_x,
                   int centre_y);

}  // namespace zv
