// Growing or cutting a picture's canvas by four margins (negative margins cut).
#pragma once

#include <cstdint>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

inline constexpr int64_t kMaxCanvasSide = 8192;

struct Margins {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The new size in 64-bit; false when a side falls outside 1..8192. Script margins of any size
// are safe: nothing is narrowed before this check.
bool margins_size(const Margins& m, int64_t width, int64_t height, int64_t& out_width,
                  int64_t& out_height);

// Fills out (already of the new size) with transparent grey and copies src into it at
// (left, top), clipped to out.
void margins_copy(PixelBuffer& out, const PixelBuffer& src, const Margins& m);

}  // namespace zv
