#include "graphics/image_ops/fill_region.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zv {

// The sizes are copied out of the view first: a store through a byte pointer could otherwise
// change them, and the loops would not vectorise.
void fill_pixels_view(const PixelView& view, uint32_t value) {
  const int w = view.width, h = view.height;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = view.row(y);
    for (int x = 0; x < w; ++x) std::memcpy(d + x * 4, &value, 4);
  }
}

void fill_alpha_view(const PixelView& view, uint8_t alpha) {
  const int w = view.width, h = view.height;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = view.row(y);
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, d + x * 4, 4);
      p = (p & 0x00FFFFFF) | uint32_t{alpha} << 24;
      std::memcpy(d + x * 4, &p, 4);
    }
  }
}

namespace {

// The weight 0..255 (255 keeps the alpha) of picture column x. 128-bit products, so columns and
// bounds anywhere in the 64-bit range give the exact quotient.
uint8_t fade_weight(int64_t x, int64_t from, int64_t to) {
  const int64_t lo = std::min(from, to), hi = std::max(from, to);
  if (from == to) return x > lo ? 0 : 255;
  if (x < lo) return from < to ? 255 : 0;
  if (x > hi) return from < to ? 0 : 255;
  const __int128 step = (static_cast<__int128>(x) - lo) * 255 / (static_cast<__int128>(hi) - lo);
  return static_cast<uint8_t>(from < to ? 255 - step : step);
}

}  // namespace

void fill_alpha_fade(const PixelView& view, int64_t first_column, int64_t from, int64_t to) {
  std::array<uint8_t, kMaxPixelWidth> weight;
  const int w = std::min(view.width, kMaxPixelWidth);
  for (int x = 0; x < w; ++x) weight[x] = fade_weight(first_column + x, from, to);
  const int h = view.height;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = view.row(y);
    for (int x = 0; x < w; ++x) d[x * 4 + 3] = static_cast<uint8_t>(d[x * 4 + 3] * weight[x] / 255);
  }
}

}  // namespace zv
