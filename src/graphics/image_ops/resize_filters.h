// Resize filters beyond bilinear: bicubic (cubic convolution, a = -1) and a separable Lanczos-3
// filter. Both take the source rectangle and the destination size as the bilinear scaler does
// (resize_scalers.h), write every pixel of the target, clear destination pixels whose source
// position lies outside the source, and clamp their results to 0..255.
#pragma once

#include "graphics/image_ops/resize_scalers.h"

namespace zv {

// The cubic convolution kernel with a = -1 at distances 0, 1/256, ..., 2 (513 entries):
// 1 - 2t^2 + t^3 for t <= 1, 4 - 8t + 5t^2 - t^3 for 1 < t <= 2.
const float* bicubic_table();

// 4 x 4 source pixels around the bilinear scaler's 8.8 position; taps beyond the picture repeat
// its edge pixels.
void scale_bicubic_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span);

// Lanczos-3: sinc(x) sinc(x / 3) for |x| < 3, widened by the reduction factor when shrinking.
double lanczos3(double x);

// A horizontal then a vertical pass with a weight list per output pixel (weights summing to 1),
// sample centres at (i + 0.5) * scale - 0.5 from the rectangle's first pixel, source positions
// beyond the picture mirrored at its edges. Each pass floors at 0 and clamps at 255; alpha values
// above 252 end as 255. False, with the target untouched, when its working memory (a row of the
// target's width per source row) is not there.
bool scale_lanczos_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span);

}  // namespace zv
