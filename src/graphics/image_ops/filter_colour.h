// Colour filters: each pixel's colour bytes (blue, green, red) are changed by a rule of their
// own, the alpha byte is kept. Every filter works row by row from src to dst, which may be the
// same bytes (work in place).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_ops/filter_view.h"

namespace zv {

enum class ColourFilter : uint8_t {
  kSaturation,  // value 0..256, 128 unchanged
  kTone,        // value 0xRRGGBB, 0x808080 unchanged
  kSepia,       // value unused
  kBrightness,  // value 0..256: every colour byte + (value - 128), clamped
  kThreshold,   // value 0..256: white when blue + green + red >= 3 * value, else black
  kNegative,    // value unused: 255 - byte
};

// Applies the filter to every row of src, writing dst (same size; may be src). Values outside
// the filter's range are clamped into it.
void filter_colour(const PixelView& dst, const PixelView& src, ColourFilter filter, int64_t value);

// The row kernels; n counts bytes (whole pixels).
void brightness_row(uint8_t* dst, const uint8_t* src, int delta, size_t n);
void threshold_row(uint8_t* dst, const uint8_t* src, int level, size_t n);
void negative_row(uint8_t* dst, const uint8_t* src, size_t n);
void sepia_row(uint8_t* dst, const uint8_t* src, size_t n);

}  // namespace zv
