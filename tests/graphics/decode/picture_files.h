// Builders of small picture files for the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_writer.h"

namespace zv::test {

// ZV_FIXTURES is the fixture root. A file that cannot be opened leaves the stream failed, and the
// result is an empty vector.
inline std::vector<uint8_t> read_fixture(const std::string& rel) {
  std::ifstream f(std::string(ZV_FIXTURES) + "/pictures/" + rel, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A bottom-up BMP: bpp 24 or 32 from BGRA pixels (top-down), or 1/4/8 from indexes with a table.
inline std::vector<uint8_t> make_bmp(int32_t width, int32_t height, int bpp,
                                     const std::vector<uint8_t>& pixels,
                                     const std::vector<uint32_t>& table = {},
                                     uint32_t colours_used = 0, uint32_t compression = 0) {
  // Rows are padded to whole 32-bit words: width 5 at 24 bpp is 120 bits, which rounds up to 4
  // words, or 16 bytes.
  size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // The row count is the magnitude of height. It is negated in 64 bits, so INT32_MIN does not
  // overflow.
  size_t rows = height < 0 ? static_cast<size_t>(-int64_t{height}) : static_cast<size_t>(height);
  std::vector<uint8_t> data(stride * rows);
  for (size_t y = 0; y < rows; ++y) {
    // Input row y is written to file row rows-1-y, because the BMP holds its bottom row first.
    uint8_t* out = data.data() + stride * (rows - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      size_t i = y * width + x;
      if (bpp >= 16) {
        // Copies bpp/8 bytes of each 4-byte BGRA pixel; at 24 bpp the alpha byte is dropped.
        for (int c = 0; c < bpp / 8; ++c) out[x * (bpp / 8) + c] = pixels[i * 4 + c];
      } else {
        int per = 8 / bpp;
        // Indexes are packed with the leftmost pixel in the high bits: at 4 bpp, x 0 shifts by 4
        // and x 1 by 0. pixels holds one index per pixel here.
        out[x / per] |= static_cast<uint8_t>(pixels[i] << (8 - bpp * (x % per + 1)));
      }
    }
  }
  ByteWriter w;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per table
  // colour.
  uint32_t offset = 54 + static_cast<uint32_t>(table.size()) * 4;
  w.raw("BM", 2);
  w.u32(offset + static_cast<uint32_t>(data.size()));
  w.u32(0);
  w.u32(offset);
  w.u32(40);
  w.i32(width);
  w.i32(height);
  w.u16(1);
  w.u16(static_cast<uint16_t>(bpp));
  w.u32(compression);
  w.u32(static_cast<uint32_t>(data.size()));
  w.u32(2835);
  w.u32(2835);
  w.u32(colours_used);
  w.u32(0);
  for (uint32_t c : table) w.u32(c);
  w.raw(data.data(), data.size());
  return std::move(w.bytes());
}

}  // namespace zv::test
