// The frame scalers of the CPU presenter: bilinear with sharpened weights, and nearest
// neighbour. Corner pixels of the destination sample the corner pixels of the source exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/layers/layer_pixels.h"

namespace zv {

enum : int { kJobScaleNearest = 11, kJobScaleBilinear = 21 };

// S[k] = clamp(trunc(1.25 * (k - 128) + 128), 0, 255): remaps the 8-bit interpolation weights.
const uint8_t* sharpen_table();

struct ScaleTarget {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // bytes
};

enum class BilinearForm : uint8_t {
  Single,  // on the calling thread, sharpened weights both ways
  Pooled,  // rows over the worker pool (job 21); the vertical weight is not sharpened
};

// Scales the whole source picture to the target. Sizes up to 8192 each way.
void scale_bilinear(const ScaleTarget& dst, const PixelBuffer& src, BilinearForm form,
                    int workers = 0);
// Nearest neighbour, rows over the worker pool (job 11).
void scale_nearest(const ScaleTarget& dst, const PixelBuffer& src, int workers = 0);

}  // namespace zv
