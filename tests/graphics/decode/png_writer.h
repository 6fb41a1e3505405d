// A PNG writer for the tests: every colour type and depth, Adam7, a chosen filter per row, and
// the chunks around the image data left to the caller, so a test can build exact and damaged
// files alike.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zv::test {

struct PngLayout {
  uint32_t width = 13, height = 7;
  uint8_t depth = 8, colour = 2, interlace = 0;
  int filter = -1;  // 0..4 for every row, -1 for row number mod 5
  uint32_t seed = 1;
  int palette_entries = 0;  // 0: all the depth allows
};

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  put_u32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(data.size() + 4))));
  return out;
}

inline std::vector<uint8_t> png_header(const PngLayout& s) {
  std::vector<uint8_t> d;
  put_u32(d, s.width);
  put_u32(d, s.height);
  d.insert(d.end(), {s.depth, s.colour, 0, 0, s.interlace});
  return d;
}

inline int png_channels(uint8_t colour) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  return colour <= 6 ? kChannels[colour] : 1;
}

inline uint8_t png_paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// The filtered image data (before deflate) of random samples; the first `keyed` samples of each
// row repeat the row's first sample, so a tRNS key taken from the data matches some pixels.
inline std::vector<uint8_t> png_filtered_rows(const PngLayout& s, std::vector<uint8_t>* raw_out) {
  static constexpr int kStart[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const int bits = png_channels(s.colour) * s.depth;
  const size_t bpp = static_cast<size_t>((bits + 7) / 8);
  const int max_index = s.palette_entries > 0 ? s.palette_entries : 1 << s.depth;
  uint32_t state = s.seed * 2654435761u + 1;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::vector<uint8_t> out;
  const int passes = s.interlace ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const int x0 = s.interlace ? kStart[p][0] : 0, y0 = s.interlace ? kStart[p][1] : 0;
    const int dx = s.interlace ? kStart[p][2] : 1, dy = s.interlace ? kStart[p][3] : 1;
    const uint32_t w = s.width > static_cast<uint32_t>(x0) ? (s.width - x0 + dx - 1) / dx : 0;
    const uint32_t h = s.height > static_cast<uint32_t>(y0) ? (s.height - y0 + dy - 1) / dy : 0;
    if (!w || !h) continue;
    const size_t n = (static_cast<size_t>(w) * bits + 7) / 8;
    std::vector<uint8_t> prev(n, 0), row(n);
    for (uint32_t y = 0; y < h; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < w; ++x) {
        for (int c = 0; c < png_channels(s.colour); ++c) {
          uint32_t v = next();
          if (s.colour == 3) v %= static_cast<uint32_t>(max_index);
          if (x % 4 == 1) v = 0;  // a run of equal samples, for the keys below
          const size_t bit = (static_cast<size_t>(x) * png_channels(s.colour) + c) * s.depth;
          if (s.depth == 16) {
            row[bit / 8] = static_cast<uint8_t>(v >> 8);
            row[bit / 8 + 1] = static_cast<uint8_t>(v);
          } else {
            const uint32_t masked = v & ((1u << s.depth) - 1);
            row[bit / 8] |= static_cast<uint8_t>(masked << (8 - s.depth - bit % 8));
          }
        }
      }
      if (raw_out) raw_out->insert(raw_out->end(), row.begin(), row.end());
      const int f = s.filter >= 0 ? s.filter : static_cast<int>((y + p) % 5);
      out.push_back(static_cast<uint8_t>(f));
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = y ? prev[i] : 0;
        const int c = i >= bpp && y ? prev[i - bpp] : 0;
        const int pred = f == 1   ? a
                         : f == 2 ? b
                         : f == 3 ? (a + b) / 2
                         : f == 4 ? png_paeth(a, b, c)
                                  : 0;
        out.push_back(static_cast<uint8_t>(row[i] - pred));
      }
      prev = row;
    }
  }
  return out;
}

inline std::vector<uint8_t> zlib_bytes(const std::vector<uint8_t>& raw, int level = 6) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(n);
  return out;
}

// The parts of a file, joined by png_file: signature, header, `before` (chunks between the
// header and the image data), the IDAT chunks (split into pieces of at most idat_piece bytes),
// `after`, IEND.
struct PngParts {
  std::vector<uint8_t> header, before, zdata, after;
  size_t idat_piece = 0;  // 0: one chunk
};

inline std::vector<uint8_t> png_file(const PngParts& p) {
  std::vector<uint8_t> out = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  auto add = [&](const std::vector<uint8_t>& v) { out.insert(out.end(), v.begin(), v.end()); };
  add(png_chunk("IHDR", p.header));
  add(p.before);
  const size_t piece = p.idat_piece ? p.idat_piece : p.zdata.size() + 1;
  for (size_t at = 0; at < p.zdata.size() || at == 0; at += piece) {
    const size_t n = std::min(piece, p.zdata.size() - at);
    add(png_chunk("IDAT", std::vector<uint8_t>(p.zdata.begin() + static_cast<ptrdiff_t>(at),
                                               p.zdata.begin() + static_cast<ptrdiff_t>(at + n))));
    if (p.zdata.empty()) break;
  }
  add(p.after);
  add(png_chunk("IEND", {}));
  return out;
}

// A palette of n entries.
inline std::vector<uint8_t> png_palette(int n) {
  std::vector<uint8_t> d;
  for (int i = 0; i < n; ++i)
    d.insert(d.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                       static_cast<uint8_t>(i * 31 + 5)});
  return png_chunk("PLTE", d);
}

// A whole valid file for layout, with a palette when it needs one and `extra` before the data.
inline std::vector<uint8_t> make_png(const PngLayout& s, const std::vector<uint8_t>& extra = {},
                                     size_t idat_piece = 0) {
  PngParts p;
  p.header = png_header(s);
  if (s.colour == 3) {
    const std::vector<uint8_t> plte =
        png_palette(s.palette_entries > 0 ? s.palette_entries : 1 << s.depth);
    p.before = plte;
  }
  p.before.insert(p.before.end(), extra.begin(), extra.end());
  p.zdata = zlib_bytes(png_filtered_rows(s, nullptr));
  p.idat_piece = idat_piece;
  return png_file(p);
}

}  // namespace zv::test
