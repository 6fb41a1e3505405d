// Drawing one picture onto another: alpha-aware stamps, the cross-fade of two pictures, the
// comparison stamps and region copies. Pure functions on pixel buffers; every placement is
// clipped to both pictures, so any position is safe.
#pragma once

#include <cstdint>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

// Where a w x h source placed at (x, y) lands in a dst_w x dst_h picture: the source offset,
// the destination offset and the size, all inside both. width or height 0: nothing lands.
struct StampSpan {
  int32_t src_x = 0, src_y = 0, dst_x = 0, dst_y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};
StampSpan stamp_clip(int64_t x, int64_t y, int64_t src_w, int64_t src_h, int64_t dst_w,
                     int64_t dst_h);

// src over dst at (x, y), dst keeping its own alpha: opacity 256 draws with the plain
// alpha-over kernel, below that with the opacity-weighted one; 0 draws nothing.
void stamp_over(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int opacity);
// As stamp_over, but dst's alpha is first scaled by fade / 256; an opacity below 256 weights
// the source as well.
void stamp_over_fade(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int fade,
                     int opacity);
// dst at (x, y) := first + (second - first) * a / 256, byte by byte, over the part where the
// two sources (both anchored at their top-left) and dst overlap.
void stamp_cross_fade(PixelBuffer& dst, const PixelBuffer& first, const PixelBuffer& second,
                      int64_t x, int64_t y, int a);
// For each pixel of src placed at (x, y): dst becomes 0 where it equals src (all 32 bits),
// otherwise src's pixel. What changed between two pictures stays; what did not disappears.
void stamp_difference(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y);
// The complement with a tolerance: dst becomes src's pixel where each of the four bytes of
// the two differs by at most tolerance (0..255), otherwise 0. What two pictures share stays.
void stamp_match(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int tolerance);
// Copies the pixels of rect (inclusive, in src's coordinates) into dst at the same coordinates;
// the rectangle is clipped to both pictures.
void stamp_copy_region(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect);

}  // namespace zv
