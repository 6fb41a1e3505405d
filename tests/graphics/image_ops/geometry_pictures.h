// Small pictures for the resize, rotation and blur tests: filled from a seed or by hand, read
// back pixel by pixel and byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "graphics/image_ops/resize_scalers.h"

namespace zv::test {

struct Pic {
  PixelBuffer buf;
  Pic(int w, int h) { EXPECT_TRUE(alloc_pixels(buf, w, h)); }
  Pic(int w, int h, uint32_t seed) : Pic(w, h) {
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x) pixel_row(buf, y)[x] = static_cast<uint8_t>(rng());
  }
  Pic(const Pic&) = delete;
  ~Pic() { free_pixels(buf); }
  int w() const { return buf.width; }
  int h() const { return buf.height; }
  uint32_t at(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, pixel_row(buf, y) + x * 4, 4);
    return v;
  }
  void set(int x, int y, uint32_t v) { std::memcpy(pixel_row(buf, y) + x * 4, &v, 4); }
  int byte(int x, int y, int c) const { return pixel_row(buf, y)[x * 4 + c]; }
  ScaleTarget target() {
    return ScaleTarget{buf.pixels, buf.width, buf.height, static_cast<ptrdiff_t>(buf.width) * 4};
  }
  ScaleSource source() const { return scale_source(buf); }
};

// The largest difference of any byte of two pictures of the same size.
inline int max_difference(const Pic& a, const Pic& b) {
  int worst = 0;
  for (int y = 0; y < a.h(); ++y)
    for (int x = 0; x < a.w(); ++x)
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::abs(a.byte(x, y, c) - b.byte(x, y, c)));
  return worst;
}

}  // namespace zv::test
