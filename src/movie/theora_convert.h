// Y'CbCr pictures (4:2:0, 4:2:2, 4:4:4, studio range) to 32-bit BGRA pixels, written straight
// into the destination rows. The vector converter and its plain twin compute the same integers:
// a 5-bit fixed-point form of the standard-definition matrix with 16-bit products.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/theora_stream.h"

namespace zv {

// The converters by processor level; all three write the same bytes.
enum class ConvertLevel : uint8_t { kScalar, kSse2, kAvx2 };
// The fastest level this processor runs.
ConvertLevel best_convert_level();

// Converts the top-left width x height pixels of the picture (both at most the picture's size)
// into dst, whose rows lie dst_stride bytes apart. Alpha is opaque.
void convert_ycbcr_to_bgra(const YCbCrView& v, uint8_t* dst, ptrdiff_t dst_stride, int32_t width,
                           int32_t height, ConvertLevel level = best_convert_level());

}  // namespace zv
