// Temporary stand-in for the pixel buffer and kernel interface until the graphics pixel library
// is available; same names and shapes, plain loops, mode 0 only. Deleted when the real one lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/errors.h"

namespace zv {

// The widest buffer alloc_pixels accepts; a wider request reports an error and allocates nothing.
inline constexpr int kMaxPixelWidth = 8192;
// With k = 256, d + ((s - d) * k >> 8) in draw_rows gives exactly s.
inline constexpr int kFullOpacity = 256;

struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  size_t bytes = 0;
};

// Resizes buf in place, keeping old bytes and zeroing only the grown tail; on failure it reports
// an error, returns false and leaves buf as it was. A 2 x 3 buffer takes 24 + 8 + 4 = 36 bytes:
// the rows, one spare row and 4 bytes.
inline bool alloc_pixels(PixelBuffer& buf, int64_t width, int64_t height,
                         std::string_view name = {}) {
  if (width > kMaxPixelWidth) {
    report_plain(100010, true);
    return false;
  }
  if (width < 0 || height < 0 || height > (1 << 20)) {
    report_plain(104030, true);
    return false;
  }
  size_t n = static_cast<size_t>(width) * 4 * static_cast<size_t>(height) +
             static_cast<size_t>(width) * 4 + 4;
  void* p = std::realloc(buf.pixels, n);
  if (!p) {
    report_plain(104030, true);
    return false;
  }
  if (n > buf.bytes) std::memset(static_cast<uint8_t*>(p) + buf.bytes, 0, n - buf.bytes);
  buf.pixels = static_cast<uint8_t*>(p);
  buf.bytes = n;
  buf.width = static_cast<int32_t>(width);
  buf.height = static_cast<int32_t>(height);
  return true;
}
inline void free_pixels(PixelBuffer& buf) {
  std::free(buf.pixels);
  buf = PixelBuffer{};
}
// Row y starts y * width * 4 bytes in; y is not range-checked.
inline uint8_t* pixel_row(const PixelBuffer& buf, int y) {
  return buf.pixels + static_cast<size_t>(y) * static_cast<size_t>(buf.width) * 4;
}

struct PixelRect {
  int64_t left, top, right, bottom;
};

// Byte c of tone steers channel c: 128 leaves it, higher moves it towards 255, lower towards 0; u
// = 192 on v = 100 gives 100 + (64 * 155 >> 7) = 177. Alpha is copied and the rectangle is not
// read.
inline void apply_tone(PixelBuffer& dst, const PixelBuffer& src, const PixelRect&, uint32_t tone) {
  int h = dst.height < src.height ? dst.height : src.height;
  int w = dst.width < src.width ? dst.width : src.width;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = pixel_row(dst, y);
    const uint8_t* s = pixel_row(src, y);
    for (int x = 0; x < w * 4; ++x) {
      int c = x & 3;
      if (c == 3) {
        d[x] = s[x];
        continue;
      }
      int u = (tone >> (8 * c)) & 0xFF;
      int up = u > 128 ? u - 128 : 0, down = u < 128 ? 128 - u : 0;
      int v = s[x];
      d[x] = static_cast<uint8_t>(v + ((up * (255 - v)) >> 7) - ((down * v) >> 7));
    }
  }
}
// Pulls each colour towards the mean of the three by (128 - saturation) / 128: 128 or more changes
// nothing, 0 gives grey.
inline void apply_saturation(PixelBuffer& dst, const PixelBuffer& src, const PixelRect&,
                             int saturation) {
  int h = dst.height < src.height ? dst.height : src.height;
  int w = dst.width < src.width ? dst.width : src.width;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = pixel_row(dst, y);
    const uint8_t* s = pixel_row(src, y);
    for (int x = 0; x < w; ++x) {
      int grey = (s[x * 4] + s[x * 4 + 1] + s[x * 4 + 2]) / 3;
      for (int c = 0; c < 3; ++c) {
        int v = s[x * 4 + c];
        int r = v + (((grey - v) * (saturation < 128 ? 128 - saturation : 0)) >> 7);
        d[x * 4 + c] = static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
      }
      d[x * 4 + 3] = s[x * 4 + 3];
    }
  }
}

enum class DrawVariant : uint8_t { opaque = 0, src_alpha = 1, masked = 2, masked_alpha = 3 };

struct DrawRows {
  DrawVariant variant = DrawVariant::opaque;
  int mode = 0;
  int opacity = kFullOpacity;
  uint8_t* dst = nullptr;
  ptrdiff_t dst_stride = 0;
  const uint8_t* src = nullptr;
  ptrdiff_t src_stride = 0;
  const uint8_t* mask = nullptr;
  ptrdiff_t mask_stride = 0;
  const int32_t* weights = nullptr;
  size_t row_bytes = 0;
};

// Moves each 4-byte pixel towards the source by k / 256, where k is the opacity, the mask weight
// alone, or the opacity or mask weight scaled by source alpha; only opaque also blends the fourth
// byte.
inline void draw_rows(const DrawRows& j, int row_begin, int row_end) {
  for (int r = row_begin; r < row_end; ++r) {
    uint8_t* d = j.dst + r * j.dst_stride;
    const uint8_t* s = j.src + r * j.src_stride;
    const uint8_t* m = j.mask ? j.mask + r * j.mask_stride : nullptr;
    for (size_t i = 0; i + 4 <= j.row_bytes; i += 4) {
      int k;
      switch (j.variant) {
        case DrawVariant::opaque:
          k = j.opacity;
          break;
        case DrawVariant::src_alpha:
          k = (j.opacity * (s[i + 3] + 1)) >> 8;
          break;
        default:
          k = j.weights[m[i]];
          // Weights of 1 or less leave the pixel untouched.
          if (k <= 1) continue;
          if (j.variant == DrawVariant::masked_alpha) k = (k * (s[i + 3] + 1)) >> 8;
          break;
      }
      int bytes = j.variant == DrawVariant::opaque ? 4 : 3;
      for (int c = 0; c < bytes; ++c)
        d[i + c] = static_cast<uint8_t>(d[i + c] + (((s[i + c] - d[i + c]) * k) >> 8));
    }
  }
}

inline int32_t* rule_mask_table() {
  static int32_t table[256];
  return table;
}
// Softness 256 is a hard cut at mask value 256 - level; otherwise weights ramp by softness / 2 per
// step, capped at 256, so softness 4 and level 128 give 1 at v = 64 and 256 from v = 192, each
// scaled by alpha.
inline void build_mask_table(int32_t weights[256], int mask_level, int mask_softness, int alpha) {
  int c = static_cast<int16_t>(mask_level), b = static_cast<int16_t>(mask_softness);
  int a = alpha < 0 ? 0 : (alpha > 256 ? 256 : alpha);
  for (int v = 0; v < 256; ++v) {
    int m;
    if (b == 256) {
      m = v >= 256 - c ? 256 : 0;
    } else {
      int e = ((b >> 1) * c + c - 128 * b) + ((v * b) >> 1);
      m = (e < 255 ? e : 255) + 1;
    }
    weights[v] = (m * a) >> 8;
  }
}

struct RowOps {
  void (*zero_fill)(uint8_t* dst, size_t n);
};
// Replaceable row clearer; the pass clears in layer_jobs.cpp go through it.
inline RowOps row_ops{[](uint8_t* d, size_t n) { std::memset(d, 0, n); }};

}  // namespace zv
