/*
 * Sizes and builds a picture's canvas after adding margins: margins_size checks the new size, and
 * margins_copy then fills the prepared buffer and places the source in it.
 */
#include "graphics/image_ops/margins_canvas.h"

#include <algorithm>

#include "graphics/image_ops/stamp_ops.h"
#include "graphics/pixels/kernels.h"

namespace zv {
namespace {

// Margins beyond this make any side out of range; clamping first keeps the sums exact.
constexpr int64_t kMarginCap = int64_t{1} << 40;

int64_t capped(int64_t v) {
  return std::clamp(v, -kMarginCap, kMarginCap);
}

}  // namespace

bool margins_size(const Margins& m, int64_t width, int64_t height, int64_t& out_width,
                  int64_t& out_height) {
  // With each margin clamped to ±2^40, the sums stay far inside int64: left -10, width 100 and
  // right 5 give 95.
  out_width = capped(m.left) + width + capped(m.right);
  out_height = capped(m.top) + height + capped(m.bottom);
  return out_width >= 1 && out_width <= kMaxCanvasSide && out_height >= 1 &&
         out_height <= kMaxCanvasSide;
}

void margins_copy(PixelBuffer& out, const PixelBuffer& src, const Margins& m) {
  const size_t n = static_cast<size_t>(out.width) * 4;
  // Every pixel is cleared first, so the parts the source does not cover stay transparent.
  for (int y = 0; y < out.height; ++y) row_ops.fill_pixels(pixel_row(out, y), kTransparentPixel, n);
  const StampSpan s = stamp_clip(m.left, m.top, src.width, src.height, out.width, out.height);
  for (int r = 0; r < s.height; ++r) {
    row_ops.copy_bytes(pixel_row(out, s.dst_y + r) + static_cast<size_t>(s.dst_x) * 4,
                       pixel_row(src, s.src_y + r) + static_cast<size_t>(s.src_x) * 4,
                       static_cast<size_t>(s.width) * 4);
  }
}

}  // namespace zv
