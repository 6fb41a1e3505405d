/*
 * Holds the portable row routines and chooses between them and the AVX2 form. png_row_ops() makes
 * that choice on its first call, taking the AVX2 table when the processor reports AVX2 and the
 * portable table otherwise. Every routine works in place on one row at a time.
 */
#include "graphics/decode/png_rows.h"

#include <cstdlib>

#include "graphics/pixels/kernels.h"

namespace zv {
namespace {

// Picks whichever of left (a), above (b) or upper-left (c) is nearest to a + b - c, with ties
// going to a, then b. For example, a=10, b=20, c=15 gives pa=5, pb=5, pc=15, so a wins.
inline uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

void unfilter_portable(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  switch (filter) {
    case kPngSub:
      // The first bpp bytes have no left neighbour, so they stay as read.
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case kPngUp:
      if (prev)
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      break;
    case kPngAvg:
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0;
        row[i] = static_cast<uint8_t>(row[i] + ((a + b) >> 1));
      }
      break;
    case kPngPaeth:
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0;
        const int c = prev && i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + paeth(a, b, c));
      }
      break;
    // None leaves the row as it is, and write_pixels refuses types above Paeth before calling
    // this.
    default:
      break;
  }
}

void rgb_to_bgra_portable(const uint8_t* src, uint8_t* dst, size_t n) {
  for (size_t i = 0; i < n; ++i, src += 3, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = 0xFF;
  }
}

void rgba_to_bgra_portable(const uint8_t* src, uint8_t* dst, size_t n) {
  for (size_t i = 0; i < n; ++i, src += 4, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = src[3];
  }
}

}  // namespace

const PngRowOps& png_row_ops_portable() {
  static const PngRowOps ops{unfilter_portable, rgb_to_bgra_portable, rgba_to_bgra_portable};
  return ops;
}

const PngRowOps* png_row_ops_avx2() {
  if (!kernel_level_available(KernelLevel::avx2)) return nullptr;
  static const PngRowOps ops = build_png_row_ops_avx2();
  return &ops;
}

const PngRowOps& png_row_ops() {
  // Initialised once, so later calls skip the processor check.
  static const PngRowOps& ops = png_row_ops_avx2() ? *png_row_ops_avx2() : png_row_ops_portable();
  return ops;
}

}  // namespace zv
