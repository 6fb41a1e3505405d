/*
 * Layout filters that move whole pixels: the flip copies rows in reverse order, and the mirror
 * reverses the pixels within each row. The mosaic tiles the view into blocks anchored on a chosen
 * centre and fills each block with its average colour. Each filter works over the smaller of the
 * two views' sizes.
 */
#include "graphics/image_ops/filter_layout.h"

#include <algorithm>
#include <cstring>

namespace zv {

void filter_flip_rows(const PixelView& dst, const PixelView& src) {
  const int h = std::min(dst.height, src.height);
  const size_t n = static_cast<size_t>(std::min(dst.width, src.width)) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(dst.row(y), src.row(h - 1 - y), n);
}

void filter_mirror_rows(const PixelView& dst, const PixelView& src) {
  const int h = std::min(dst.height, src.height);
  const int w = std::min(dst.width, src.width);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    // s starts one pixel past the row's last pixel, so output x takes source pixel w - 1 - x. With
    // overlapping views, later pixels would read ones already written.
    const uint8_t* s = src.row(y) + static_cast<size_t>(w) * 4;
    for (int x = 0; x < w; ++x) std::memcpy(d + static_cast<size_t>(x) * 4, s - (x + 1) * 4, 4);
  }
}

namespace {

// The first block border at or before 0 for borders at centre + k * block.
int first_border(int centre, int block) {
  // Gives the border congruent to centre in (-block, 0]. Centre 5 with block 4 gives 1 - 4 = -3
  // (borders -3, 1, 5); centre -2 keeps its negative remainder -2.
  int r = centre % block;
  if (r > 0) r -= block;
  return r;
}

// One block (clipped to the view): average of the colour bytes, alpha kept.
void average_block(const PixelView& dst, const PixelView& src, int x0, int y0, int x1, int y1) {
  uint32_t sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* s = src.row(y) + static_cast<size_t>(x0) * 4;
    for (int x = x0; x < x1; ++x, s += 4) {
      sum[0] += s[0];
      sum[1] += s[1];
      sum[2] += s[2];
    }
  }
  // Never zero: a block starts at bx > -block and below the edge, so it keeps at least one column
  // and one row after clipping.
  const uint32_t count = static_cast<uint32_t>(x1 - x0) * static_cast<uint32_t>(y1 - y0);
  const uint8_t avg[3] = {static_cast<uint8_t>(sum[0] / count),
                          static_cast<uint8_t>(sum[1] / count),
                          static_cast<uint8_t>(sum[2] / count)};
  // All averages are taken before any write, so the block can be written in place when dst is src.
  for (int y = y0; y < y1; ++y) {
    uint8_t* d = dst.row(y) + static_cast<size_t>(x0) * 4;
    const uint8_t* s = src.row(y) + static_cast<size_t>(x0) * 4;
    for (int x = x0; x < x1; ++x, d += 4, s += 4) {
      d[3] = s[3];
      d[0] = avg[0];
      d[1] = avg[1];
      d[2] = avg[2];
    }
  }
}

}  // namespace

void filter_mosaic(const PixelView& dst, const PixelView& src, int block, int centre_x,
                   int centre_y) {
  const int w = std::min(dst.width, src.width);
  const int h = std::min(dst.height, src.height);
  if (w <= 0 || h <= 0) return;
  block = std::max(block, 1);
  // A block of at most 256 x 256 pixels keeps each sum below 2^24.
  block = std::min(block, 256);
  for (int by = first_border(centre_y, block); by < h; by += block) {
    const int y0 = std::max(by, 0), y1 = std::min(by + block, h);
    for (int bx = first_border(centre_x, block); bx < w; bx += block) {
      average_block(dst, src, std::max(bx, 0), y0, std::min(bx + block, w), y1);
    }
  }
}

}  // namespace zv
