// Rotation of a picture about its centre, keeping its size: each output pixel samples the source
// at its position turned back by the angle (positive angles turn the picture clockwise on the
// screen). Output pixels whose nearest source pixel lies outside the source are cleared to 0;
// taps of the smooth samplers that fall outside count as transparent black.
#pragma once

#include <cstdint>

#include "graphics/image_ops/resize_scalers.h"

namespace zv {

enum class RotateSampler : uint8_t {
  kBilinear,  // 2 x 2 taps, 8-bit weights
  kBicubic,   // 4 x 4 taps, cubic convolution a = -1 (resize_filters.h), clamped to 0..255
};

// dst and src have the same size; source and target do not overlap. Multiples of 90 degrees are
// exact.
void rotate_smooth(const ScaleTarget& dst, const ScaleSource& src, int64_t degrees,
                   RotateSampler sampler);

// 16.16 fixed-point positions, nearest pixel; the angle is taken modulo 360 and 0 copies.
void rotate_nearest(const ScaleTarget& dst, const ScaleSource& src, int64_t degrees);

}  // namespace zv
