// The rasteriser behind the glyphs: draws one character of a font as a one-bit bitmap whose
// cell (ascent plus descent of the font's Windows metrics) is `cell_height` pixels tall, baseline
// at the scaled ascent, pen at x = 0. FreeType does it in the engine; tests install their own.
#pragma once

#include <cstdint>

#include "text/font_list.h"

namespace zv {

// One-bit bitmap, ink = 1, most significant bit leftmost; `side` x `side` pixels.
struct GlyphBits {
  uint8_t* bits = nullptr;
  int side = 0;
  int stride = 0;  // bytes per row
};

struct Rasterizer {
  // Draws `code` (a single byte, or lead byte << 8 | trail byte) into `out`, which the caller
  // has cleared; ink outside the bitmap is clipped. False when the font cannot be made.
  bool (*render)(const FontEntry& font, int cell_height, bool bold, uint16_t code,
                 GlyphBits& out) = nullptr;
  // Frees what the rasteriser holds (shutdown).
  void (*release)() = nullptr;
};

const Rasterizer& freetype_rasterizer();
// The rasteriser in use; nullptr installs FreeType again.
void set_rasterizer(const Rasterizer* r);
const Rasterizer& rasterizer();

// Sets the pixels [x0, x1) of row y (clipped to the bitmap).
void set_bits(GlyphBits& g, int y, int x0, int x1);

}  // namespace zv
