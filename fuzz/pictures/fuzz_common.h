// Shared by the picture fuzz targets: any bytes must decode into a picture that fits its
// allocation, or be refused.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "storage/codecs.h"

namespace zv::fuzz {

// Pictures above a million pixels are skipped: zeroing hundreds of megabytes per input would
// leave no time for the parsing paths. The size limits themselves are covered by the tests.
inline bool too_large(const uint8_t* data, size_t size, size_t w_at, size_t h_at, int bits) {
  if (size < h_at + bits / 8) return false;
  auto field = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < bits / 8; ++i) v |= static_cast<uint64_t>(data[at + i]) << (8 * i);
    if (bits == 32)
      v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)) < 0 ? 0 : v);
    return v;
  };
  return field(w_at) * field(h_at) > 1000000;
}

inline int run_decoder(PictureDecoder decode, const uint8_t* data, size_t size) {
  static bool ready = [] {
    load_components();
    return true;
  }();
  (void)ready;
  Picture pic;
  DecodeResult r = decode(data, size, pic);
  // A success gives a picture; a failure may keep what it decoded. Either fits its allocation.
  if (r.ok() && !pic.pixels) std::abort();
  if (pic.pixels) {
    if (pic.width < 1 || pic.height < 1 || pic.width > kMaxPictureSide ||
        pic.height > kMaxPictureSide ||
        pic.bytes < static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 4)
      std::abort();
    picture_normalize_transparent(pic);
  }
  picture_free(pic);
  return 0;
}

}  // namespace zv::fuzz
