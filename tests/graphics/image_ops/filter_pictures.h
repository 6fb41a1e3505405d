// Small pictures given pixel by pixel (0xAARRGGBB words, rows top-down) for the filter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/image_ops/filter_view.h"
#include "graphics/pixels/pixel_buffer.h"

namespace zv::test {

struct Pic {
  PixelBuffer buf;
  Pic(int w, int h, const std::vector<uint32_t>& px) {
    EXPECT_TRUE(alloc_pixels(buf, w, h));
    EXPECT_EQ(px.size(), static_cast<size_t>(w) * h);
    std::memcpy(buf.pixels, px.data(), px.size() * 4);
  }
  Pic(int w, int h) { EXPECT_TRUE(alloc_pixels(buf, w, h)); }
  ~Pic() { free_pixels(buf); }
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;

  PixelView view() const { return view_of(buf); }
  PixelView view(int64_t l, int64_t t, int64_t r, int64_t b) const {
    return view_of(buf, PixelRect{l, t, r, b});
  }
  std::vector<uint32_t> words() const {
    std::vector<uint32_t> v(static_cast<size_t>(buf.width) * buf.height);
    std::memcpy(v.data(), buf.pixels, v.size() * 4);
    return v;
  }
};

// A 3 x 2 picture with half-transparent, black, white and coloured pixels.
inline const std::vector<uint32_t> kSample = {0x80102030, 0xFF000000, 0x40FFFFFF,
                                              0xFF804020, 0x00808080, 0xFFC8641E};

}  // namespace zv::test
