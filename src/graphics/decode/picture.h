// Decoded pictures and the decoders that make them. A decoder turns the whole bytes of one image
// file into a 32-bit picture (blue, green, red, alpha; rows top-down) allocated by the pixel
// buffer rule: one spare row and four spare bytes beyond width x height pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/pixels/pixel_buffer.h"
#include "storage/pack_format.h"

namespace zv {

inline constexpr int32_t kMaxPictureSide = 8192;

// Error codes the decoders report (with the file name).
inline constexpr int kErrNotBmp = 100070;
inline constexpr int kErrBmpOffset = 100080;
inline constexpr int kErrBmpFormat = 100090;
inline constexpr int kErrPictureSize = 100091;
inline constexpr int kErrBmpTopDown = 100092;
inline constexpr int kErrPngDecode = 100200;
inline constexpr int kErrPsdRefused = 100220;
inline constexpr int kErrPictureKind = 100030;

// Decoder results besides 0 (success) and -1 (failure already reported or shown): the decode
// thread reports these two itself.
inline constexpr int kResultPngFailed = 101;  // reported as 100200
inline constexpr int kResultBadData = 102;    // reported as 100091 with the name

// A pixel buffer with the flag that says whether its alpha bytes are to be drawn.
struct Picture : PixelBuffer {
  uint8_t has_alpha = 0;
  // Set by a decoder that wrote alpha 255 into every pixel: there is nothing to normalise.
  uint8_t opaque = 0;
};

// Replaces pic's pixels with a zeroed width x height picture (1..8192 each). False when the size
// is out of range or memory is short (104030 reported with name); pic is then left empty.
bool picture_alloc(Picture& pic, int32_t width, int32_t height, std::string_view name);
// The same for a decoder that writes every pixel: the pixels are not cleared first (the spare
// bytes beyond them are).
bool picture_alloc_unfilled(Picture& pic, int32_t width, int32_t height, std::string_view name);
void picture_free(Picture& pic);
// An independent copy (false and 104030 when memory is short).
bool picture_copy(Picture& out, const Picture& in, std::string_view name);
// The empty picture: 1 x 1, its one pixel transparent (0x00808080), no alpha flag.
bool picture_empty(Picture& pic);
// Every pixel with alpha 0 becomes 0x00808080.
void picture_normalize_transparent(Picture& pic);

// One decoder: whole file bytes in, picture out. 0 success; -1 failure (reported or shown);
// kResultPngFailed / kResultBadData for the decode thread to report.
using PictureDecoder = int (*)(const uint8_t* data, size_t size, Picture& pic,
                               std::string_view name);

int decode_bmp(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_gif(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_jpeg(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_png(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_webp(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_psd(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_psb(const uint8_t* data, size_t size, Picture& pic, std::string_view name);
int decode_zcg(const uint8_t* data, size_t size, Picture& pic, std::string_view name);

// The decoder for a file kind, or nullptr for a kind that is refused.
PictureDecoder picture_decoder(uint8_t kind);

// Runs the decoder for kind and reports results 101 and 102 as the decode thread does; the
// picture's transparent pixels are normalised after a successful decode.
int decode_picture_now(const uint8_t* data, size_t size, uint8_t kind, Picture& pic,
                       std::string_view name);

// Messages without an error code (shown as message boxes). The last one is kept for tests.
void picture_message(std::string_view text_cp932);
std::string last_picture_message();
void clear_picture_message();

}  // namespace zv
