/*
 * Builds views into a picture and copies between them. view_of clips the rectangle in 64-bit, so
 * far-off coordinates neither overflow nor reach outside the buffer.
 */
#include "graphics/image_ops/filter_view.h"

#include <algorithm>
#include <cstring>

namespace zv {

PixelView view_of(const PixelBuffer& buf, const PixelRect& r) {
  PixelView v;
  if (buf.pixels == nullptr || buf.width <= 0 || buf.height <= 0) return v;
  const int64_t left = std::max<int64_t>(r.left, 0);
  const int64_t top = std::max<int64_t>(r.top, 0);
  const int64_t right = std::min<int64_t>(r.right, buf.width - 1);
  const int64_t bottom = std::min<int64_t>(r.bottom, buf.height - 1);
  // The default view is returned: null data, width and height 0.
  if (left > right || top > bottom) return v;
  v.stride = static_cast<size_t>(buf.width) * 4;
  v.data = buf.pixels + static_cast<size_t>(top) * v.stride + static_cast<size_t>(left) * 4;
  v.width = static_cast<int>(right - left + 1);
  v.height = static_cast<int>(bottom - top + 1);
  return v;
}

PixelView view_of(const PixelBuffer& buf) {
  return view_of(buf, PixelRect{0, 0, int64_t{buf.width} - 1, int64_t{buf.height} - 1});
}

void copy_view(const PixelView& dst, const PixelView& src) {
  const int h = std::min(dst.height, src.height);
  const size_t n = static_cast<size_t>(std::min(dst.width, src.width)) * 4;
  // memmove keeps each row right when both views lie in one buffer and overlap.
  for (int y = 0; y < h; ++y) std::memmove(dst.row(y), src.row(y), n);
}

}  // namespace zv
