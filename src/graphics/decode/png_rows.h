// The row work of the PNG decoder: undoing the five filters and turning 8-bit samples into
// BGRA pixels. A portable form and an AVX2 form of the hot routines; png_row_ops() gives the best
// the processor runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// Filter types of a PNG row.
enum PngFilter : uint8_t { kPngNone = 0, kPngSub = 1, kPngUp = 2, kPngAvg = 3, kPngPaeth = 4 };

struct PngRowOps {
  // Undoes filter on row (n bytes, bpp bytes a pixel, 1..8) in place; prev is the row above,
  // already unfiltered, or nullptr for the first row of a pass. Both rows must be followed by
  // at least one readable byte (it is read, never changed).
  void (*unfilter)(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp);
  // n pixels of 8-bit RGB to BGRA with alpha 255.
  void (*rgb_to_bgra)(const uint8_t* src, uint8_t* dst, size_t n);
  // n pixels of 8-bit RGBA to BGRA.
  void (*rgba_to_bgra)(const uint8_t* src, uint8_t* dst, size_t n);
};

const PngRowOps& png_row_ops();
// Each form by name, for the equivalence test and the benchmark.
const PngRowOps& png_row_ops_portable();
// nullptr when the processor has no AVX2.
const PngRowOps* png_row_ops_avx2();

// The AVX2 form, built in its own file.
PngRowOps build_png_row_ops_avx2();

}  // namespace zv
