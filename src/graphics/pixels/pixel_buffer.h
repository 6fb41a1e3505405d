// Pixel buffers: 32-bit pixels in memory order blue, green, red, alpha, rows top-down without
// padding, at most 8192 pixels wide.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

inline constexpr int kMaxPixelWidth = 8192;
inline constexpr uint32_t kTransparentPixel = 0x00808080;

struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  size_t bytes = 0;  // allocation size
};

// The allocation size of a width x height buffer: one spare row and four spare bytes beyond the
// picture. False when a size is negative or the total exceeds max_bytes.
bool pixel_alloc_size(int64_t width, int64_t height, uint64_t max_bytes, size_t* out);

// What an allocation found. The allocation reports nothing: its caller decides what to tell
// (graphics/pixels/pixel_report.h has the messages).
enum class PixelStatus : uint8_t {
  kOk,
  kTooLarge,  // wider than 8192, a negative side, or more bytes than memory can address
  kNoMemory,  // the memory was not there
};
// alloc_pixels's answer; true when the buffer was made.
struct PixelAlloc {
  PixelStatus status = PixelStatus::kOk;
  explicit operator bool() const { return status == PixelStatus::kOk; }
};

// (Re)allocates buf for width x height, keeping the bytes that fit and zeroing new memory. On
// failure buf is left as it was.
PixelAlloc alloc_pixels(PixelBuffer& buf, int64_t width, int64_t height);
void free_pixels(PixelBuffer& buf);

inline uint8_t* pixel_row(const PixelBuffer& buf, int y) {
  return buf.pixels + static_cast<size_t>(y) * static_cast<size_t>(buf.width) * 4;
}

// Every pixel whose alpha byte is 0 becomes 0x00808080, so filters never pull in colours that
// were never visible. n counts bytes.
void normalize_transparent_row(uint8_t* row, size_t n);
void normalize_transparent(PixelBuffer& buf);

// An inclusive rectangle in pixel coordinates.
struct PixelRect {
  int64_t left, top, right, bottom;
};

// Tone: for a 24-bit value 0xRRGGBB, 0x80 in a component leaves it, lower values darken and
// higher ones brighten. The alpha byte is copied.
struct ToneMap {
  uint8_t channel[3][256];  // by pixel byte: blue, green, red
};
void build_tone_map(ToneMap& map, uint32_t tone);
void tone_row(uint8_t* dst, const uint8_t* src, const ToneMap& map, size_t n);
// Saturation g in 0..256 (128 unchanged, 0 grey); the hue is kept and no byte leaves 0..255.
void saturation_row(uint8_t* dst, const uint8_t* src, int saturation, size_t n);

// Apply tone or saturation from src to dst over rect (clipped to both buffers).
void apply_tone(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect, uint32_t tone);
void apply_saturation(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect,
                      int saturation);

}  // namespace zv
