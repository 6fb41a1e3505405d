// PNG and WebP through the codec components of the storage layer.
#include <cstring>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "storage/codecs.h"

namespace zv {
namespace {

bool size_ok(int64_t width, int64_t height, std::string_view name) {
  if (width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide)
    return true;
  report(kErrPictureSize, true, {name});
  return false;
}

}  // namespace

int decode_png(const uint8_t* data, size_t size, Picture& pic, std::string_view name) {
  const PngComponent& png = components().png;
  if (!png.loaded) return kResultPngFailed;
  PngImage img;
  uint32_t width = 0, height = 0;
  int opaque = 1;
  // Every failure of the component is the one PNG error; its own codes say nothing more.
  if (png.begin(img, data, size, &width, &height, &opaque) != 0) return kResultPngFailed;
  int result = 0;
  if (!size_ok(width, height, name)) {
    result = -1;
  } else if (!picture_alloc_unfilled(pic, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                     name)) {
    result = -1;
  } else {
    pic.has_alpha = opaque ? 0 : 1;
    pic.opaque = opaque ? 1 : 0;  // the component fills alpha 255
    if (png.decode(img, pic.pixels, height, static_cast<size_t>(width) * 4) != 0) {
      picture_free(pic);
      result = kResultPngFailed;
    }
  }
  png.end(img);
  return result;
}

int decode_webp(const uint8_t* data, size_t size, Picture& pic, std::string_view name) {
  const WebpComponent& webp = components().webp;
  if (!webp.loaded) {
    // "WebP の読込に対応していません。" (CP932)
    picture_message(
        "WebP \x82\xcc\x93\xc7\x8d\x9e\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82"
        "\xdc\x82\xb9\x82\xf1\x81"
        "B");
    return -1;
  }
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) {
    picture_message("File Check Error.");
    return -1;
  }
  int width = 0, height = 0;
  if (!webp.info(data, size, &width, &height)) return kResultBadData;
  if (!size_ok(width, height, name)) return -1;
  if (!picture_alloc_unfilled(pic, width, height, name)) return -1;
  pic.has_alpha = 1;
  if (!webp.decode(data, pic.pixels, size, width, height)) {
    picture_free(pic);
    return kResultBadData;
  }
  return 0;
}

}  // namespace zv
