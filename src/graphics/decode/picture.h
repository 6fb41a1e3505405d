// Decoded pictures and the decoders that make them. A decoder turns the whole bytes of one image
// file into a 32-bit picture (blue, green, red, alpha; rows top-down) allocated by the pixel
// buffer rule: one spare row and four spare bytes beyond width x height pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_codes.h"
#include "graphics/pixels/pixel_buffer.h"
#include "graphics/pixels/pixel_report.h"
#include "storage/pack_format.h"

namespace zv {

inline constexpr int32_t kMaxPictureSide = 8192;

// What a decoder found wrong. Decoders only say it; decode_picture_now reports it.
enum class DecodeFailure : uint8_t {
  kNone,
  kNotBmp,
  kBmpOffset,
  kBmpCompressed8,
  kTooLarge,  // a side above 8192
  kBmpTopDown,
  kDamaged,
  kBmpDepth,
  kBmpCompression,
  kPngFailed,
  kPsdRefused,
  kNoMemory,  // the picture's memory was not there
  // Failures told by a plain message (no code), after which the game goes on:
  kWebpUnsupported,  // "WebP の読込に対応していません。"
  kFileCheck,        // "File Check Error."
  kUncompress1,      // "Uncompress Status Error 1."
  kUncompress2,      // "Uncompress Status Error 2."
  kLibrary,          // the JPEG library's own words, in text
};

struct DecodeResult {
  DecodeResult() = default;
  DecodeResult(DecodeFailure f, int32_t d = 0, int32_t w = 0, int32_t h = 0)
      : failure(f), depth(d), width(w), height(h) {}

  DecodeFailure failure = DecodeFailure::kNone;
  int32_t depth = 0;              // kBmpDepth: the file's bit depth
  int32_t width = 0, height = 0;  // kNoMemory: the picture asked for
  std::string text;               // kLibrary
  bool magic_wrong = false;       // a ZCG without its magic: told, then decoded anyway
  bool ok() const { return failure == DecodeFailure::kNone; }
};

// A pixel buffer with the flag that says whether its alpha bytes are to be drawn.
struct Picture : PixelBuffer {
  uint8_t has_alpha = 0;
  // Set by a decoder that wrote alpha 255 into every pixel: there is nothing to normalise.
  uint8_t opaque = 0;
};

// Replaces pic's pixels with a zeroed width x height picture (1..8192 each). On failure pic is
// left empty and the result says why (kTooLarge or kNoMemory with the size).
DecodeResult picture_alloc(Picture& pic, int32_t width, int32_t height);
// The same for a decoder that writes every pixel: the pixels are not cleared first (the spare
// bytes beyond them are).
DecodeResult picture_alloc_unfilled(Picture& pic, int32_t width, int32_t height);
void picture_free(Picture& pic);
// An independent copy (false and 104030 reported with name when memory is short).
bool picture_copy(Picture& out, const Picture& in, std::string_view name);
// The empty picture: 1 x 1, its one pixel transparent (0x00808080), no alpha flag.
bool picture_empty(Picture& pic);
// Every pixel with alpha 0 becomes 0x00808080.
void picture_normalize_transparent(Picture& pic);

// One decoder: whole file bytes in, picture out. On failure the picture is either empty or holds
// what could be decoded (the upper part of a ZCG whose second part is damaged), never
// uninitialised bytes. Decoders report nothing.
using PictureDecoder = DecodeResult (*)(const uint8_t* data, size_t size, Picture& pic);

DecodeResult decode_bmp(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_gif(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_jpeg(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_png(const uint8_t* data, size_t size, Picture& pic);
// The same through the PNG library: the reference for decode_png's pixels and failures.
DecodeResult decode_png_libpng(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_webp(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_psd(const uint8_t* data, size_t size, Picture& pic);
// Animation files: a blank 2 x 2 picture, always a success (nothing draws them yet).
DecodeResult decode_psb(const uint8_t* data, size_t size, Picture& pic);
DecodeResult decode_zcg(const uint8_t* data, size_t size, Picture& pic);

// The decoder for a file kind, or nullptr for a kind that is refused.
PictureDecoder picture_decoder(uint8_t kind);

// Tells what went wrong with name: numbered failures as fatal reports (the run stops), the others
// as plain messages (the game goes on). Nothing is told for a success.
void report_decode(const DecodeResult& r, std::string_view name);

// Runs the decoder for kind, normalises the transparent pixels of whatever picture came out and
// reports a failure (report_decode; a refused kind is 100030). 0 success, -1 failure.
int decode_picture_now(const uint8_t* data, size_t size, uint8_t kind, Picture& pic,
                       std::string_view name);

// Messages without an error code (shown as message boxes). The last one is kept for tests.
void picture_message(std::string_view text_cp932);
std::string last_picture_message();
void clear_picture_message();

}  // namespace zv
