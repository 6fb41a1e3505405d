// The bilinear and nearest-neighbour scalers shared by the frame presenter and the resize
// operations. Bilinear: 8.8 fixed-point source positions chosen so that the corners of the
// destination sample the corners of the source rectangle exactly, with the interpolation weights
// optionally remapped by the sharpening table. Destination pixels whose source position lies
// outside the source picture are cleared to 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

// Worker job codes: the presenter's nearest and pooled bilinear scalers, and the pooled resize.
enum : int { kJobScaleNearest = 11, kJobScaleBilinear = 21, kJobResizeBilinear = 41 };

// S[k] = clamp(trunc(1.25 * (k - 128) + 128), 0, 255): remaps the 8-bit interpolation weights.
const uint8_t* sharpen_table();

struct ScaleTarget {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // bytes
};

// A picture read by a scaler: rows `stride` bytes apart. At least 4 readable bytes must follow
// the last pixel of the last row (the spare bytes of a pixel buffer).
struct ScaleSource {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // bytes
};
ScaleSource scale_source(const PixelBuffer& b);

// What part of the source is scaled: the corner pixel centres x1..x2, y1..y2 in 1/100 pixel (may
// lie outside the source), and the destination size in 1/100 pixel (its whole pixels are the
// target's size).
struct ScaleSpan {
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int64_t width100 = 0, height100 = 0;
};
// The span of a whole source scaled to a whole target.
ScaleSpan whole_span(const ScaleSource& src, const ScaleTarget& dst);

// 8.8 fixed-point source positions along one axis: P(i) = start + i * 256 * span / dspan, so
// that destination pixels 0 and len - 1 sample a1 and a2 (1/100 pixel) exactly.
struct SpanAxis {
  int64_t start = 0, span = 0, dspan = 1;
  int64_t at(int64_t i) const { return start + i * 256 * span / dspan; }
};
SpanAxis span_axis(int64_t a1, int64_t a2, int64_t size100, int len);

struct BilinearOptions {
  bool sharpen_x = true;  // remap the horizontal weights through the sharpening table
  bool sharpen_y = true;  // the same for the vertical weights
  int job_code = 0;       // 0: on the calling thread; else the valid rows over the worker pool
  int workers = 0;        // with a job code: 0 every worker of the pool
};

// Bilinear scaling of the span; every pixel of the target is written. Sizes up to 8192 each way.
void scale_bilinear_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span,
                         const BilinearOptions& options);
// Nearest neighbour over the span: step = source span * 65536 / destination span, source index
// (start + i * step) >> 16; rows over the worker pool (job 11).
void scale_nearest_span(const ScaleTarget& dst, const ScaleSource& src, const ScaleSpan& span,
                        int workers = 0);

// The presenter's forms: the whole source scaled to the whole target.
enum class BilinearForm : uint8_t {
  Single,  // on the calling thread, sharpened weights both ways
  Pooled,  // rows over the worker pool (job 21); the vertical weight is not sharpened
};
void scale_bilinear(const ScaleTarget& dst, const PixelBuffer& src, BilinearForm form,
                    int workers = 0);
void scale_nearest(const ScaleTarget& dst, const PixelBuffer& src, int workers = 0);

}  // namespace zv
