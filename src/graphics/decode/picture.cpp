#include "graphics/decode/picture.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "platform/platform.h"

namespace zv {

bool picture_alloc(Picture& pic, int32_t width, int32_t height, std::string_view name) {
  picture_free(pic);
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  return alloc_pixels(pic, width, height, name);
}

bool picture_alloc_unfilled(Picture& pic, int32_t width, int32_t height, std::string_view name) {
  picture_free(pic);
  size_t bytes = 0;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
      !pixel_alloc_size(width, height, SIZE_MAX, &bytes))
    return false;
  auto* p = static_cast<uint8_t*>(std::malloc(bytes));
  if (!p) return alloc_pixels(pic, width, height, name);  // fails again and reports
  const size_t used = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::memset(p + used, 0, bytes - used);
  pic.pixels = p;
  pic.bytes = bytes;
  pic.width = width;
  pic.height = height;
  return true;
}

void picture_free(Picture& pic) {
  free_pixels(pic);
  pic.opaque = 0;
}

bool picture_copy(Picture& out, const Picture& in, std::string_view name) {
  if (&out == &in) return true;
  picture_free(out);
  if (!in.pixels) return false;
  auto* p = static_cast<uint8_t*>(std::malloc(in.bytes));
  if (!p) {
    report(104030, true, {name, in.width, in.height});
    return false;
  }
  std::memcpy(p, in.pixels, in.bytes);
  out.pixels = p;
  out.bytes = in.bytes;
  out.width = in.width;
  out.height = in.height;
  out.has_alpha = in.has_alpha;
  out.opaque = in.opaque;
  return true;
}

bool picture_empty(Picture& pic) {
  if (!picture_alloc(pic, 1, 1, {})) return false;
  pic.has_alpha = 0;
  picture_normalize_transparent(pic);
  return true;
}

void picture_normalize_transparent(Picture& pic) {
  if (pic.pixels) normalize_transparent(pic);
}

PictureDecoder picture_decoder(uint8_t kind) {
  switch (kind) {
    case kKindBmp:
      return decode_bmp;
    case kKindPng:
      return decode_png;
    case kKindJpg:
      return decode_jpeg;
    case kKindGif:
      return decode_gif;
    case kKindPsd:
      return decode_psd;
    case kKindZcg:
      return decode_zcg;
    case kKindPsb:
      return decode_psb;
    case kKindWebp:
      return decode_webp;
    default:
      return nullptr;
  }
}

int decode_picture_now(const uint8_t* data, size_t size, uint8_t kind, Picture& pic,
                       std::string_view name) {
  PictureDecoder fn = picture_decoder(kind);
  if (!fn) {
    report(kErrPictureKind, true, {name});
    return -1;
  }
  int r = fn(data, size, pic, name);
  if (r == kResultPngFailed) report(kErrPngDecode, true, {name});
  if (r == kResultBadData) report(kErrPictureSize, true, {name});
  if (r == 0 && !pic.opaque) picture_normalize_transparent(pic);
  return r;
}

namespace {
std::mutex g_message_lock;
std::string g_last_message;
}  // namespace

void picture_message(std::string_view text_cp932) {
  {
    std::lock_guard<std::mutex> hold(g_message_lock);
    g_last_message.assign(text_cp932);
  }
  platform::message_box(text_cp932, {}, platform::MessageBoxIcon::Error);
}

std::string last_picture_message() {
  std::lock_guard<std::mutex> hold(g_message_lock);
  return g_last_message;
}

void clear_picture_message() {
  std::lock_guard<std::mutex> hold(g_message_lock);
  g_last_message.clear();
}

}  // namespace zv
