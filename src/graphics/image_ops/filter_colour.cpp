/*
 * Per-pixel colour filters: the low byte of each loaded word is blue and the top byte is alpha,
 * which every kernel keeps. filter_colour clamps the value once, builds a tone map only for the
 * tone filter, and hands each row of the common size to one row kernel. Each kernel reads a pixel
 * whole before writing it, so dst may be src.
 */
#include "graphics/image_ops/filter_colour.h"

#include <algorithm>
#include <cstring>

namespace zv {

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFF;
constexpr uint32_t kAlphaBits = 0xFF000000;

inline uint32_t load_pixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store_pixel(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline uint32_t clamp_byte(int v) {
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

}  // namespace

// Byte 250 with delta 10 gives 255, and byte 5 with delta -20 gives 0. Bytes at the end that fall
// short of a whole pixel are left as they are.
void brightness_row(uint8_t* dst, const uint8_t* src, int delta, size_t n) {
  // Whole pixels as words with no branch, so the loop vectorises.
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t p = load_pixel(src + i);
    const uint32_t b = clamp_byte(static_cast<int>(p & 0xFF) + delta);
    const uint32_t g = clamp_byte(static_cast<int>((p >> 8) & 0xFF) + delta);
    const uint32_t r = clamp_byte(static_cast<int>((p >> 16) & 0xFF) + delta);
    store_pixel(dst + i, (p & kAlphaBits) | (r << 16) | (g << 8) | b);
  }
}

void threshold_row(uint8_t* dst, const uint8_t* src, int level, size_t n) {
  // Comparing with 3 * level avoids dividing the sum. Level 128 gives 384, so a sum of 390 turns
  // white; level 256 gives 768, above the largest sum 765, so every pixel turns black.
  const int limit = 3 * level;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t p = load_pixel(src + i);
    const int sum = static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
    store_pixel(dst + i, sum >= limit ? (p | kColourBits) : (p & kAlphaBits));
  }
}

void negative_row(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) store_pixel(dst + i, load_pixel(src + i) ^ kColourBits);
}

void sepia_row(uint8_t* dst, const uint8_t* src, size_t n) {
  // A brownish grey from the luma: blue and green pulled down, red pushed up.
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t p = load_pixel(src + i);
    // The weights sum to 1024, and the extra * 1024 puts the luma at 2^20 per unit, so >> 20
    // brings it back to byte scale; 255 * 2^20 still fits in int32.
    const int32_t y = static_cast<int32_t>(117 * (p & 0xFF) + 601 * ((p >> 8) & 0xFF) +
                                           306 * ((p >> 16) & 0xFF)) *
                      1024;
    const uint32_t b = static_cast<uint32_t>(std::max(0, (y - 46347025) >> 20));
    const uint32_t g = static_cast<uint32_t>(std::max(0, (y - 287585) >> 20));
    // Only red is raised, so only red needs the cap at 255; blue and green only fall and need the
    // floor at 0.
    const uint32_t r = static_cast<uint32_t>(std::min(255, (y + 18748416) >> 20));
    store_pixel(dst + i, (p & kAlphaBits) | (r << 16) | (g << 8) | b);
  }
}

void filter_colour(const PixelView& dst, const PixelView& src, ColourFilter filter, int64_t value) {
  const int h = std::min(dst.height, src.height);
  const size_t n = static_cast<size_t>(std::min(dst.width, src.width)) * 4;
  const int level = static_cast<int>(std::clamp<int64_t>(value, 0, 256));
  ToneMap tone;
  if (filter == ColourFilter::kTone)
    build_tone_map(tone, static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 0xFFFFFF)));
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* s = src.row(y);
    switch (filter) {
      case ColourFilter::kSaturation:
        saturation_row(d, s, level, n);
        break;
      case ColourFilter::kTone:
        tone_row(d, s, tone, n);
        break;
      case ColourFilter::kSepia:
        sepia_row(d, s, n);
        break;
      case ColourFilter::kBrightness:
        brightness_row(d, s, level - 128, n);
        break;
      case ColourFilter::kThreshold:
        threshold_row(d, s, level, n);
        break;
      case ColourFilter::kNegative:
        negative_row(d, s, n);
        break;
    }
  }
}

}  // namespace zv
