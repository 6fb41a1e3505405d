// How a failed pixel allocation is told, for the callers of alloc_pixels: a message box with the
// size, then a fatal report (a size limit as a picture too large, missing memory as such).
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

// name is the file being loaded (may be empty). Nothing is told for PixelStatus::kOk.
void report_pixel_alloc(PixelStatus status, std::string_view name, int64_t width, int64_t height);

}  // namespace zv
