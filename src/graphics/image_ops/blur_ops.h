// Blurs built from box passes with running sums: each output byte is the integer average of the
// bytes in a window of radius r along a row or a column, so a pass costs the same whatever the
// radius. Near the picture's edges the window is cut to the pixels inside it, or (the coloured
// blur) the missing pixels count as a given opaque colour.
#pragma once

#include <cstdint>

#include "graphics/image_ops/resize_scalers.h"

namespace zv {

enum class BlurKind : uint8_t {
  kGaussian,    // three box passes of radius max(1, r / 2) each way: a Gaussian of sigma ~ r / 2
  kBoxRows,     // one box pass along the rows
  kBoxColumns,  // one box pass along the columns
  kBox,         // along the rows, then along the columns
  kColoured,    // a box pass each way, pixels beyond the edges counting as the colour
  kTent,        // two box passes of radius max(1, (r + 1) / 2) each way: a triangle of radius ~ r
};

struct BlurParams {
  BlurKind kind = BlurKind::kBox;
  int radius = 1;           // 1..256
  bool blur_alpha = false;  // average the alpha byte too; else it is copied from the source
  uint32_t colour = 0;      // kColoured: 0xRRGGBB
};

// Blurs src into dst (the same size; they do not overlap). Kinds of more than one pass need
// `scratch`, a third picture of that size.
void blur_picture(const ScaleTarget& dst, const ScaleSource& src, const ScaleTarget& scratch,
                  const BlurParams& params);
// Number of passes of a kind (1: no scratch needed).
int blur_pass_count(BlurKind kind);

// One box pass; `border` nullptr cuts the window at the edges, else points to the pixel that
// stands for everything beyond them.
void box_rows(const ScaleTarget& dst, const ScaleSource& src, int radius, bool blur_alpha,
              const uint32_t* border);
void box_columns(const ScaleTarget& dst, const ScaleSource& src, int radius, bool blur_alpha,
                 const uint32_t* border);

}  // namespace zv
