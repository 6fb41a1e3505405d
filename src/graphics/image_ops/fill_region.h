// Fills of a region in place: every pixel set to one 32-bit value, or only the alpha byte set;
// and the horizontal alpha fade that thins the alpha of each row between two columns.
#pragma once

#include <cstdint>

#include "graphics/image_ops/filter_view.h"

namespace zv {

// Every pixel of the view := value (0xAARRGGBB).
void fill_pixels_view(const PixelView& view, uint32_t value);
// The alpha byte of every pixel of the view := alpha.
void fill_alpha_view(const PixelView& view, uint8_t alpha);

// In every row, with lo = min(from, to) and hi = max(from, to) in picture columns:
// from < to: columns lo..hi keep alpha * (255 - (x - lo) * 255 / (hi - lo)) / 255, columns after
//   hi get alpha 0;
// from > to: columns before lo get alpha 0, columns lo..hi keep alpha * ((x - lo) * 255 /
//   (hi - lo)) / 255;
// from = to: the columns after it get alpha 0.
// first_column is the picture column of the view's first column.
void fill_alpha_fade(const PixelView& view, int64_t first_column, int64_t from, int64_t to);

}  // namespace zv
