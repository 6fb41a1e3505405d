// A rectangle of a picture seen as rows: the colour filters, distortions and fills read and
// write through views, so one routine serves a region of a picture, a whole new picture and work
// in place alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

struct PixelView {
  uint8_t* data = nullptr;  // first pixel of the first row
  size_t stride = 0;        // bytes from one row to the next
  int width = 0;
  int height = 0;

  uint8_t* row(int y) const { return data + static_cast<size_t>(y) * stride; }
  size_t row_bytes() const { return static_cast<size_t>(width) * 4; }
};

// The inclusive rectangle r of buf, clipped to the picture; an empty view (width or height 0)
// when nothing of r lies inside.
PixelView view_of(const PixelBuffer& buf, const PixelRect& r);
// The whole picture.
PixelView view_of(const PixelBuffer& buf);

// Copies src into dst row by row (sizes must match; the smaller of each is used).
void copy_view(const PixelView& dst, const PixelView& src);

}  // namespace zv
