/*
 * Finds the inclusive bounding box of pixels whose alpha byte exceeds a threshold by taking each
 * row's first and last such column and widening top, bottom, left and right from them. crop_copy
 * then copies that box out row by row into a buffer the caller has already sized to it.
 */
#include "graphics/image_ops/crop_content.h"

#include <algorithm>
#include <cstring>

namespace zv {
namespace {

// The first and last column of a row whose alpha is above t; false when there is none.
bool row_extent(const uint8_t* row, int width, int t, int& first, int& last) {
  first = -1;
  for (int x = 0; x < width; ++x) {
    if (row[x * 4 + 3] > t) {
      first = x;
      break;
    }
  }
  if (first < 0) return false;
  last = first;
  // The scan goes back from the right edge but stops before first, so a row with one qualifying
  // pixel gives last = first.
  for (int x = width - 1; x > first; --x) {
    if (row[x * 4 + 3] > t) {
      last = x;
      break;
    }
  }
  return true;
}

}  // namespace

bool crop_content_box(const PixelBuffer& pic, int64_t threshold, int edges, PixelRect& box) {
  box = PixelRect{0, 0, int64_t{pic.width} - 1, int64_t{pic.height} - 1};
  if (!pic.pixels || threshold >= 255) return false;
  // Thresholds below -1 become -1, where every alpha byte qualifies; 255 or more was rejected
  // above, since no byte can exceed it.
  const int t = static_cast<int>(std::max<int64_t>(threshold, -1));
  int left = pic.width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < pic.height; ++y) {
    int first = 0, last = 0;
    if (!row_extent(pixel_row(pic, y), pic.width, t, first, last)) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return false;
  if (edges & kCropTop) box.top = top;
  if (edges & kCropBottom) box.bottom = bottom;
  if (edges & kCropLeft) box.left = left;
  if (edges & kCropRight) box.right = right;
  return true;
}

void crop_copy(PixelBuffer& out, const PixelBuffer& src, const PixelRect& box) {
  const size_t n = static_cast<size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    std::memmove(pixel_row(out, y),
                 pixel_row(src, static_cast<int>(box.top) + y) + static_cast<size_t>(box.left) * 4,
                 n);
  }
}

}  // namespace zv
