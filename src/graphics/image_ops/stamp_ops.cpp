/*
 * Places one picture on another by clipping with stamp_clip, then runs a row kernel or a per-pixel
 * rule over the clipped span. place returns the all-zero span when either buffer is missing, so
 * the loops below run zero times. src_at and dst_at turn a span row into the matching row pointer
 * of each buffer. The alpha stamps pass whole rows to the row_ops kernels, while stamp_pixels
 * applies a small function to each pair of source and destination pixels.
 */
#include "graphics/image_ops/stamp_ops.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixels/kernels.h"

namespace zv {
namespace {

const uint8_t* src_at(const PixelBuffer& p, const StampSpan& s, int row) {
  return pixel_row(p, s.src_y + row) + static_cast<size_t>(s.src_x) * 4;
}
uint8_t* dst_at(const PixelBuffer& p, const StampSpan& s, int row) {
  return pixel_row(p, s.dst_y + row) + static_cast<size_t>(s.dst_x) * 4;
}
StampSpan place(const PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y) {
  if (!dst.pixels || !src.pixels) return {};
  return stamp_clip(x, y, src.width, src.height, dst.width, dst.height);
}

// Within a tolerance when every byte of a and b differs by at most t (t in 0..255).
inline uint32_t bytes_within(uint32_t a, uint32_t b, int t) {
  // Returns 1 or 0 so that stamp_match can turn the result into an all-ones or all-zero mask by
  // subtracting it from 0.
  uint32_t ok = 1;
  for (int k = 0; k < 32; k += 8) {
    int d = static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF);
    ok &= static_cast<uint32_t>((d < 0 ? -d : d) <= t);
  }
  return ok;
}

}  // namespace

StampSpan stamp_clip(int64_t x, int64_t y, int64_t src_w, int64_t src_h, int64_t dst_w,
                     int64_t dst_h) {
  // Every value is a picture size (below 2^31) or a script position: clamp the position so the
  // sums below stay far from overflow.
  x = std::clamp<int64_t>(x, -(int64_t{1} << 40), int64_t{1} << 40);
  y = std::clamp<int64_t>(y, -(int64_t{1} << 40), int64_t{1} << 40);
  // left and top clamp the placement to the target's origin, right and bottom to its far edge, and
  // the source offset is how much of the source was cut off. Example: x -3, src_w 10, dst_w 5
  // gives left 0, right min(7, 5) = 5, src_x 3 and width 5.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min(x + src_w, dst_w), bottom = std::min(y + src_h, dst_h);
  StampSpan s;
  // A placement lying wholly off either picture returns the all-zero span.
  if (right <= left || bottom <= top) return s;
  s.dst_x = static_cast<int32_t>(left);
  s.dst_y = static_cast<int32_t>(top);
  s.src_x = static_cast<int32_t>(left - x);
  s.src_y = static_cast<int32_t>(top - y);
  s.width = static_cast<int32_t>(right - left);
  s.height = static_cast<int32_t>(bottom - top);
  return s;
}

void stamp_over(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int opacity) {
  opacity = clamp_opacity(opacity);
  if (opacity == 0) return;
  const StampSpan s = place(dst, src, x, y);
  const size_t n = static_cast<size_t>(s.width) * 4;
  for (int r = 0; r < s.height; ++r) {
    // The choice of kernel depends only on opacity, so every row uses the same one.
    if (opacity == kFullOpacity)
      row_ops.over_alpha(dst_at(dst, s, r), src_at(src, s, r), n);
    else
      row_ops.over_alpha_const(dst_at(dst, s, r), src_at(src, s, r), opacity, n);
  }
}

void stamp_over_fade(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int fade,
                     int opacity) {
  fade = clamp_opacity(fade);
  opacity = clamp_opacity(opacity);
  const StampSpan s = place(dst, src, x, y);
  const size_t n = static_cast<size_t>(s.width) * 4;
  for (int r = 0; r < s.height; ++r) {
    if (opacity == kFullOpacity)
      row_ops.over_alpha_fade(dst_at(dst, s, r), src_at(src, s, r), fade, n);
    else
      row_ops.over_alpha_fade2(dst_at(dst, s, r), src_at(src, s, r), fade, opacity, n);
  }
}

void stamp_cross_fade(PixelBuffer& dst, const PixelBuffer& first, const PixelBuffer& second,
                      int64_t x, int64_t y, int a) {
  if (!first.pixels || !second.pixels) return;
  // left, top and the source offset depend only on (x, y) and the target, so both spans share
  // their offsets, and the smaller width and height give the part all three overlap. If either
  // source misses the target, its zero span means nothing is drawn.
  const StampSpan s = place(dst, first, x, y);
  // The second source limits the span as well: both are read at the same offsets.
  const StampSpan s2 = place(dst, second, x, y);
  StampSpan both = s;
  both.width = std::min(s.width, s2.width);
  both.height = std::min(s.height, s2.height);
  const size_t n = static_cast<size_t>(std::max(both.width, 0)) * 4;
  for (int r = 0; r < both.height; ++r)
    row_ops.blend_two_into(dst_at(dst, both, r), src_at(first, both, r), src_at(second, both, r),
                           clamp_opacity(a), n);
}

namespace {

// Each pixel of src placed on dst at (x, y), clipped, becomes pick(src pixel, dst pixel).
template <class Pick>
void stamp_pixels(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, Pick pick) {
  const StampSpan s = place(dst, src, x, y);
  for (int r = 0; r < s.height; ++r) {
    uint8_t* d = dst_at(dst, s, r);
    const uint8_t* p = src_at(src, s, r);
    // Pixels are moved as 4-byte values through memcpy, so the rows need no alignment.
    for (int i = 0; i < s.width; ++i) {
      uint32_t a, b;
      std::memcpy(&a, p + i * 4, 4);
      std::memcpy(&b, d + i * 4, 4);
      const uint32_t out = pick(a, b);
      std::memcpy(d + i * 4, &out, 4);
    }
  }
}

}  // namespace

void stamp_difference(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y) {
  stamp_pixels(dst, src, x, y, [](uint32_t a, uint32_t b) { return a == b ? 0u : a; });
}

void stamp_match(PixelBuffer& dst, const PixelBuffer& src, int64_t x, int64_t y, int tolerance) {
  tolerance = std::clamp(tolerance, 0, 255);
  stamp_pixels(dst, src, x, y, [tolerance](uint32_t a, uint32_t b) {
    // 0u - 1 is all ones and keeps src's pixel; 0u - 0 clears it.
    return a & (0u - bytes_within(a, b, tolerance));
  });
}

void stamp_copy_region(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect) {
  // rect is inclusive, so right == left is one column; an inverted rectangle does nothing.
  if (!dst.pixels || !src.pixels || rect.right < rect.left || rect.bottom < rect.top) return;
  // Clips to index 0 and to the last index of both pictures; e.g. left -2 and right 3 with widths
  // 10 and 2 copies columns 0..1, so n is 8 bytes.
  const int64_t left = std::max<int64_t>(rect.left, 0), top = std::max<int64_t>(rect.top, 0);
  const int64_t right = std::min<int64_t>({rect.right, src.width - 1, dst.width - 1});
  const int64_t bottom = std::min<int64_t>({rect.bottom, src.height - 1, dst.height - 1});
  if (right < left || bottom < top) return;
  const size_t n = static_cast<size_t>(right - left + 1) * 4;
  for (int64_t y = top; y <= bottom; ++y) {
    const size_t off = static_cast<size_t>(left) * 4;
    // memmove lets the source and destination rows overlap, since both are addressed at the same
    // coordinates.
    std::memmove(pixel_row(dst, static_cast<int>(y)) + off,
                 pixel_row(src, static_cast<int>(y)) + off, n);
  }
}

}  // namespace zv
