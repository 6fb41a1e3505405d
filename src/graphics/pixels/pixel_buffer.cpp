/*
 * Allocates and frees the pixel buffers declared in the header, and runs per-pixel passes over
 * them: one turns fully transparent pixels into a single grey, the others apply tone and
 * saturation filters. pixel_alloc_size gives the byte count that alloc_pixels then takes from
 * platform memory. free_pixels resets the buffer, so the next alloc_pixels starts fresh. Each
 * filter clips a rectangle to both buffers and then walks it row by row through pixel_row. A row
 * function reads src, writes dst and skips trailing bytes that fall short of a whole pixel.
 */
#include "graphics/pixels/pixel_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/format.h"
#include "core/errors.h"
#include "platform/memory.h"
#include "platform/platform.h"
namespace zv {

bool pixel_alloc_size(int64_t width, int64_t height, uint64_t max_bytes, size_t* out) {
  // These upper bounds keep each side inside int32_t, so the later casts into PixelBuffer fit and
  // row cannot overflow.
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const uint64_t row = static_cast<uint64_t>(width) * 4;  // at most 2^33
  uint64_t total = 0;
  if (__builtin_mul_overflow(row, static_cast<uint64_t>(height), &total)) return false;
  // This adds one spare row plus four bytes: for 100 x 50, row is 400 and the total is 20000 + 404
  // = 20404.
  if (__builtin_add_overflow(total, row + 4, &total)) return false;
  if (total > max_bytes || total > SIZE_MAX) return false;
  *out = static_cast<size_t>(total);
  return true;
}

PixelAlloc alloc_pixels(PixelBuffer& buf, int64_t width, int64_t height) {
  size_t bytes = 0;
  // The width limit is checked only here, and any size failure is reported as kTooLarge.
  if (width > kMaxPixelWidth || !pixel_alloc_size(width, height, SIZE_MAX, &bytes))
    return {PixelStatus::kTooLarge};
  // A new buffer comes zeroed from fresh pages (calloc or a huge-page mapping, see
  // platform/memory.h), so a picture that is drawn over anyway costs no pass over its memory here.
  void* p = buf.pixels ? platform::block_resize(buf.pixels, buf.bytes, bytes)
                       : platform::block_alloc(bytes, true);
  if (p == nullptr) return {PixelStatus::kNoMemory};
  auto* pixels = static_cast<uint8_t*>(p);
  // The tail beyond the old size is cleared here, so a grown buffer reads as zero like a fresh
  // one.
  if (buf.pixels && bytes > buf.bytes) std::memset(pixels + buf.bytes, 0, bytes - buf.bytes);
  // buf changes only once the memory is in hand, so a failure above leaves it untouched.
  buf.pixels = pixels;
  buf.bytes = bytes;
  buf.width = static_cast<int32_t>(width);
  buf.height = static_cast<int32_t>(height);
  return {};
}

void free_pixels(PixelBuffer& buf) {
  platform::block_free(buf.pixels, buf.bytes);
  // Resetting to defaults makes a later alloc_pixels take the fresh-allocation path rather than
  // resize a freed block.
  buf = PixelBuffer{};
}

void normalize_transparent_row(uint8_t* row, size_t n) {
  // Decoded pictures pass through here once each, and most have few transparent pixels or none:
  // each block is first only read, and written only when it holds one. Both loops take whole
  // pixels as words with no branch inside, so the compiler makes vector compares and blends.
  static constexpr uint8_t kAlphaByte[4] = {0, 0, 0, 0xFF};
  // Both values are built as bytes and copied into words, so the mask selects byte 3 and the grey
  // fills bytes 0 to 2 whatever the host byte order.
  static constexpr uint8_t kGrey[4] = {0x80, 0x80, 0x80, 0};
  constexpr size_t kBlock = 256;
  uint32_t alpha_mask, grey;
  std::memcpy(&alpha_mask, kAlphaByte, 4);
  std::memcpy(&grey, kGrey, 4);
  const size_t count = n / 4;
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t end = std::min(start + kBlock, count);
    uint32_t found = 0;
    for (size_t i = start; i < end; ++i) {
      uint32_t p;
      std::memcpy(&p, row + i * 4, 4);
      // found becomes nonzero if any pixel in the block has alpha 0; one block of 256 pixels
      // covers 1024 bytes.
      found |= (p & alpha_mask) == 0;
    }
    if (!found) continue;
    for (size_t i = start; i < end; ++i) {
      uint32_t p;
      std::memcpy(&p, row + i * 4, 4);
      p = (p & alpha_mask) ? p : grey;
      std::memcpy(row + i * 4, &p, 4);
    }
  }
}

void normalize_transparent(PixelBuffer& buf) {
  // Only the picture area of width x height pixels is normalized, not the spare row.
  if (buf.pixels == nullptr || buf.width <= 0 || buf.height <= 0) return;
  normalize_transparent_row(buf.pixels,
                            static_cast<size_t>(buf.width) * static_cast<size_t>(buf.height) * 4);
}

void build_tone_map(ToneMap& map, uint32_t tone) {
  for (int c = 0; c < 3; ++c) {
    // Component c is byte c of 0xRRGGBB, so c = 0 takes blue, which matches the pixel byte order.
    const int u = static_cast<int>((tone >> (8 * c)) & 0xFF);
    const int up = std::max(0, u - 128);
    const int down = std::max(0, 128 - u);
    for (int x = 0; x < 256; ++x) {
      // Brightening moves x toward 255 by up/128 of the gap, and darkening moves it toward 0 by
      // down/128 of x. For u = 0xC0, 0 maps to 127; for u = 0x40, 255 maps to 128. The results
      // stay within 0..255.
      const int l = ((up * (255 - x)) >> 7) - ((down * x) >> 7);
      map.channel[c][x] = static_cast<uint8_t>(x + l);
    }
  }
}

void tone_row(uint8_t* dst, const uint8_t* src, const ToneMap& map, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) {
    dst[i] = map.channel[0][src[i]];
    dst[i + 1] = map.channel[1][src[i + 1]];
    dst[i + 2] = map.channel[2][src[i + 2]];
    dst[i + 3] = src[i + 3];
  }
}

namespace {

void saturate_pixel(uint8_t* dst, const uint8_t* src, int g) {
  const int grey = (src[0] + src[1] + src[2]) / 3;
  if (g < 128) {
    // Below 128 each channel moves toward grey by w/128, so g = 0 gives w = 128 and a pure grey
    // pixel.
    const int w = 128 - g;
    for (int c = 0; c < 3; ++c)
      dst[c] = static_cast<uint8_t>(src[c] + (((grey - src[c]) * w) >> 7));
  } else {
    const int w = g - 128;
    int v = w;
    for (int c = 0; c < 3; ++c) {
      const int x = src[c];
      const int delta = x - grey;
      const int moved = x + ((w * delta) >> 7);
      // All channels share one factor v, cut so that no channel leaves 0..255, which keeps the
      // ratio of their offsets from grey. For (200,100,100), grey 133 and g = 256, channel 0 would
      // reach 267, so v drops from 128 to 7040/67 = 105 and the result is 254, 72, 72.
      if (moved > 255) v = std::min(v, ((255 - x) << 7) / delta);
      if (moved < 0) v = std::min(v, (x * 128) / (-delta));
    }
    for (int c = 0; c < 3; ++c)
      dst[c] = static_cast<uint8_t>(src[c] + ((v * (src[c] - grey)) >> 7));
  }
  dst[3] = src[3];
}

// Clips rect to both buffers; false when nothing is left.
bool clip_rect(const PixelBuffer& a, const PixelBuffer& b, const PixelRect& r, int* x0, int* y0,
               int* x1, int* y1) {
  if (a.pixels == nullptr || b.pixels == nullptr) return false;
  // This is the area common to both buffers; a zero-sized buffer makes rr or bb negative, so the
  // test below fails.
  const int64_t w = std::min(a.width, b.width);
  const int64_t h = std::min(a.height, b.height);
  const int64_t l = std::max<int64_t>(r.left, 0), t = std::max<int64_t>(r.top, 0);
  const int64_t rr = std::min<int64_t>(r.right, w - 1), bb = std::min<int64_t>(r.bottom, h - 1);
  if (l > rr || t > bb) return false;
  *x0 = static_cast<int>(l);
  *y0 = static_cast<int>(t);
  *x1 = static_cast<int>(rr);
  *y1 = static_cast<int>(bb);
  return true;
}

}  // namespace

void saturation_row(uint8_t* dst, const uint8_t* src, int saturation, size_t n) {
  const int g = std::clamp(saturation, 0, 256);
  for (size_t i = 0; i + 4 <= n; i += 4) saturate_pixel(dst + i, src + i, g);
}

void apply_tone(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect, uint32_t tone) {
  int x0, y0, x1, y1;
  if (!clip_rect(dst, src, rect, &x0, &y0, &x1, &y1)) return;
  ToneMap map;
  // The table is built once per call, so each pixel then costs three lookups.
  build_tone_map(map, tone);
  // Clipped bounds are inclusive, hence the + 1; each buffer's own width sets its row stride.
  const size_t n = static_cast<size_t>(x1 - x0 + 1) * 4;
  for (int y = y0; y <= y1; ++y) {
    tone_row(pixel_row(dst, y) + x0 * 4, pixel_row(src, y) + x0 * 4, map, n);
  }
}

void apply_saturation(PixelBuffer& dst, const PixelBuffer& src, const PixelRect& rect,
                      int saturation) {
  int x0, y0, x1, y1;
  if (!clip_rect(dst, src, rect, &x0, &y0, &x1, &y1)) return;
  const size_t n = static_cast<size_t>(x1 - x0 + 1) * 4;
  for (int y = y0; y <= y1; ++y) {
    saturation_row(pixel_row(dst, y) + x0 * 4, pixel_row(src, y) + x0 * 4, saturation, n);
  }
}

}  // namespace zv
