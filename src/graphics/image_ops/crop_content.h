// Cropping a picture to its content: the box of the pixels whose alpha is above a threshold.
#pragma once

#include <cstdint>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

// Edge bits of the crop: only the selected edges move in to the content.
enum CropEdge : int { kCropRight = 1, kCropLeft = 2, kCropBottom = 4, kCropTop = 8 };

// The inclusive box of the pixels whose alpha is greater than threshold, with the edges not
// selected by `edges` left at the picture's edge. False when no pixel is above the threshold
// (the box is then the whole picture).
bool crop_content_box(const PixelBuffer& pic, int64_t threshold, int edges, PixelRect& box);

// Copies box (inside src) into out, which already has the box's size.
void crop_copy(PixelBuffer& out, const PixelBuffer& src, const PixelRect& box);

}  // namespace zv
