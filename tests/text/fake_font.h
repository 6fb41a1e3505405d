// A fake rasteriser for pixel-exact glyph tests. With u = a quarter of the cell height:
// "L" is a vertical bar 1.5 u wide over the whole cell and a foot u tall across it, so at four
// times the size the first column is fully inked, the second half inked, and the last row full;
// "." is one u x u square in the top-left corner; " " has no ink.
#pragma once

#include "text/font_list.h"
#include "text/glyphs.h"
#include "text/rasterizer.h"

namespace zv::test {

inline bool fake_render(const FontEntry&, int cell, bool, uint16_t code, GlyphBits& out) {
  int u = cell / 4;
  if (code == 'L') {
    for (int y = 0; y < cell; ++y) set_bits(out, y, 0, u + u / 2);
    for (int y = 3 * u; y < 4 * u; ++y) set_bits(out, y, 0, 4 * u);
  } else if (code == '.') {
    for (int y = 0; y < u; ++y) set_bits(out, y, 0, u);
  }
  return true;
}

inline const Rasterizer kFakeRasterizer{fake_render, nullptr};

// One fake font (fixed or proportional pitch) in the list, every slot on it.
inline void use_fake_font(uint8_t pitch = kPitchFixed) {
  font_list().clear();
  FontEntry e;
  e.name = "fake";
  e.pitch = pitch;
  font_list().push_back(e);
  set_rasterizer(&kFakeRasterizer);
  reset_font_slots();
}

inline void use_freetype() {
  set_rasterizer(nullptr);
}

}  // namespace zv::test
