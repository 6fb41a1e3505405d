// PNG through the PNG library (the reference the engine's own PNG decoder is held to) and WebP
// through the codec components of the storage layer.
#include <cstring>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "storage/codecs.h"

namespace zv {
namespace {

bool too_large(int64_t width, int64_t height) {
  return width > kMaxPictureSide || height > kMaxPictureSide;
}

}  // namespace

DecodeResult decode_png_libpng(const uint8_t* data, size_t size, Picture& pic) {
  const PngComponent& png = components().png;
  // Every failure of the component is the one PNG error; its own codes say nothing more.
  const DecodeResult failed{DecodeFailure::kPngFailed};
  if (!png.loaded) return failed;
  PngImage img;
  uint32_t width = 0, height = 0;
  int opaque = 1;
  if (png.begin(img, data, size, &width, &height, &opaque) != 0) return failed;
  DecodeResult result;
  if (too_large(width, height))
    result.failure = DecodeFailure::kTooLarge;
  else if (width < 1 || height < 1)
    result = failed;
  else
    result = picture_alloc_unfilled(pic, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (result.ok()) {
    pic.has_alpha = opaque ? 0 : 1;
    pic.opaque = opaque ? 1 : 0;  // the component fills alpha 255
    if (png.decode(img, pic.pixels, height, static_cast<size_t>(width) * 4) != 0) {
      picture_free(pic);
      result = failed;
    }
  }
  png.end(img);
  return result;
}

DecodeResult decode_webp(const uint8_t* data, size_t size, Picture& pic) {
  const WebpComponent& webp = components().webp;
  if (!webp.loaded) return {DecodeFailure::kWebpUnsupported};
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
    return {DecodeFailure::kFileCheck};
  int width = 0, height = 0;
  const DecodeResult damaged{DecodeFailure::kDamaged};
  if (!webp.info(data, size, &width, &height) || width < 1 || height < 1) return damaged;
  if (too_large(width, height)) return {DecodeFailure::kTooLarge};
  if (DecodeResult r = picture_alloc_unfilled(pic, width, height); !r.ok()) return r;
  pic.has_alpha = 1;
  if (!webp.decode(data, pic.pixels, size, width, height)) {
    picture_free(pic);
    return damaged;
  }
  return {};
}

}  // namespace zv
