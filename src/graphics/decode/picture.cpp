/*
 * Allocates, frees and copies pictures, maps a file kind to its decoder, and turns a DecodeResult
 * into a numbered fatal report or a message box. decode_picture_now ties these together: it picks
 * the decoder, runs it, normalises transparent pixels unless the decoder marked the picture
 * opaque, then reports. The last plain message is kept under a mutex so tests can read it from any
 * thread.
 */
#include "graphics/decode/picture.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace zv {
namespace {

// Any status other than kNoMemory counts as kTooLarge; the requested size goes along for the
// report.
DecodeResult alloc_failed(PixelStatus status, int32_t width, int32_t height) {
  DecodeResult r;
  r.failure =
      status == PixelStatus::kNoMemory ? DecodeFailure::kNoMemory : DecodeFailure::kTooLarge;
  r.width = width;
  r.height = height;
  return r;
}

// Both bounds are inclusive: 1 and 8192 pass, while 0, negatives and 8193 fail.
bool side_ok(int32_t side) {
  return side >= 1 && side <= kMaxPictureSide;
}

}  // namespace

DecodeResult picture_alloc(Picture& pic, int32_t width, int32_t height) {
  // Freeing first means pic is empty on every failure path below.
  picture_free(pic);
  if (!side_ok(width) || !side_ok(height))
    return alloc_failed(PixelStatus::kTooLarge, width, height);
  PixelAlloc a = alloc_pixels(pic, width, height);
  return a ? DecodeResult{} : alloc_failed(a.status, width, height);
}

DecodeResult picture_alloc_unfilled(Picture& pic, int32_t width, int32_t height) {
  picture_free(pic);
  size_t bytes = 0;
  // The SIZE_MAX limit leaves pixel_alloc_size to refuse only sizes whose byte count cannot be
  // computed; bytes includes the spare beyond the pixels.
  if (!side_ok(width) || !side_ok(height) || !pixel_alloc_size(width, height, SIZE_MAX, &bytes))
    return alloc_failed(PixelStatus::kTooLarge, width, height);
  auto* p = static_cast<uint8_t*>(platform::block_alloc(bytes, false));
  if (!p) return alloc_failed(PixelStatus::kNoMemory, width, height);
  // This cannot overflow, since sides are at most 8192: 8192 x 8192 x 4 = 268,435,456.
  const size_t used = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Only the tail past the pixels is cleared. For a 2 x 2 picture, used is 16 and every byte after
  // that is zeroed.
  std::memset(p + used, 0, bytes - used);
  pic.pixels = p;
  pic.bytes = bytes;
  pic.width = width;
  pic.height = height;
  return {};
}

void picture_free(Picture& pic) {
  free_pixels(pic);
  // Clearing opaque makes the next decode_picture_now normalise again unless a decoder sets it.
  pic.opaque = 0;
}

bool picture_copy(Picture& out, const Picture& in, std::string_view name) {
  // Without this check, freeing out would destroy the source.
  if (&out == &in) return true;
  picture_free(out);
  // Out has already been freed, so copying a pixel-less picture leaves out empty.
  if (!in.pixels) return false;
  auto* p = static_cast<uint8_t*>(platform::block_alloc(in.bytes, false));
  if (!p) {
    // The shortage is reported here, with the source's size; callers see only false.
    report_pixel_alloc(PixelStatus::kNoMemory, name, in.width, in.height);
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
  if (!picture_alloc(pic, 1, 1).ok()) return false;
  pic.has_alpha = 0;
  picture_normalize_transparent(pic);
  return true;
}

void picture_normalize_transparent(Picture& pic) {
  if (pic.pixels) normalize_transparent(pic);
}

// Any kind not listed gives nullptr, which callers report as a refused kind.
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

namespace {

struct NumberedFailure {
  DecodeFailure failure;
  int code;
};
// Failures reported by code with the name alone; report_decode searches this table before the
// switch below.
constexpr NumberedFailure kNumbered[] = {
    {DecodeFailure::kNotBmp, kErrNotBmp},
    {DecodeFailure::kBmpOffset, kErrBmpOffset},
    {DecodeFailure::kBmpCompressed8, kErrBmpFormat},
    {DecodeFailure::kTooLarge, kErrPictureSize},
    {DecodeFailure::kBmpTopDown, kErrBmpTopDown},
    {DecodeFailure::kDamaged, kErrPictureDamaged},
    {DecodeFailure::kBmpCompression, kErrBmpCompression},
    {DecodeFailure::kPngFailed, kErrPngDecode},
    {DecodeFailure::kPsdRefused, kErrPsdRefused},
};

// "WebP の読込に対応していません。" (CP932)
constexpr const char* kWebpUnsupportedText =
    "WebP \x82\xcc\x93\xc7\x8d\x9e\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82"
    "\xdc\x82\xb9\x82\xf1\x81"
    "B";
constexpr const char* kFileCheckText = "File Check Error.";

}  // namespace

void report_decode(const DecodeResult& r, std::string_view name) {
  // This is independent of failure, so a ZCG that decodes successfully still shows the message.
  if (r.magic_wrong) picture_message(kFileCheckText);
  for (const NumberedFailure& n : kNumbered) {
    if (n.failure == r.failure) {
      report(n.code, true, {name});
      return;
    }
  }
  // Only failures absent from the table reach here; kNone and unlisted kinds tell nothing.
  switch (r.failure) {
    case DecodeFailure::kBmpDepth:
      report(kErrBmpDepth, true, {name, r.depth});
      break;
    case DecodeFailure::kNoMemory:
      report_pixel_alloc(PixelStatus::kNoMemory, name, r.width, r.height);
      break;
    case DecodeFailure::kWebpUnsupported:
      picture_message(kWebpUnsupportedText);
      break;
    case DecodeFailure::kFileCheck:
      picture_message(kFileCheckText);
      break;
    case DecodeFailure::kUncompress1:
      picture_message("Uncompress Status Error 1.");
      break;
    case DecodeFailure::kUncompress2:
      picture_message("Uncompress Status Error 2.");
      break;
    case DecodeFailure::kLibrary:
      picture_message("JPEG: " + r.text + " [" + std::string(name) + "]");
      break;
    default:
      break;
  }
}

int decode_picture_now(const uint8_t* data, size_t size, uint8_t kind, Picture& pic,
                       std::string_view name) {
  PictureDecoder fn = picture_decoder(kind);
  if (!fn) {
    report(kErrPictureKind, true, {name});
    return -1;
  }
  // The result is kept before normalising, so a partial picture is normalised and still reported
  // as a failure.
  DecodeResult r = fn(data, size, pic);
  // What a failed decode kept is shown too: its invisible pixels are normalised like any other.
  if (!pic.opaque) picture_normalize_transparent(pic);
  report_decode(r, name);
  return r.ok() ? 0 : -1;
}

namespace {
// This guards g_last_message only. picture_message releases it before showing the box, so a
// blocking box never holds the lock.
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
  // The message is returned as a copy taken under the lock, so the caller never sees a
  // half-assigned string.
  std::lock_guard<std::mutex> hold(g_message_lock);
  return g_last_message;
}

void clear_picture_message() {
  std::lock_guard<std::mutex> hold(g_message_lock);
  g_last_message.clear();
}

}  // namespace zv
