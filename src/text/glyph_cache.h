// Rasterised glyphs kept for reuse. A hit returns exactly the bitmap a fresh rasterisation gives
// (its rows up to the last one with ink; the rows below are blank) and allocates nothing: every
// entry keeps its storage when it is reused for another character.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

struct GlyphKey {
  int32_t font = 0;
  int32_t cell_height = 0;  // the rasterised cell: 4 x size with anti-aliasing, else size
  int32_t side = 0;         // the bitmap's side S
  uint16_t code = 0;
  uint8_t bold = 0;
};

struct CachedGlyph {
  const uint8_t* bits = nullptr;
  int side = 0;
  int stride = 0;
  int rows = 0;        // rows stored; rows from here on are blank
  int ink_right = -1;  // rightmost column with ink, -1 without ink
  int ink_top = -1;    // topmost row with ink, -1 without ink
  // The coverage alphas of the anti-aliased cell last drawn from this glyph (coverage_w x
  // coverage_h, 0 x 0 when none), kept so that a cached glyph is not reduced again.
  std::vector<uint8_t> coverage;
  int coverage_w = 0;
  int coverage_h = 0;
};

// The glyph for key; nullptr when the font cannot be made (nothing cached then).
CachedGlyph* find_glyph(const GlyphKey& key);
void clear_glyph_cache();
// Hits and misses since the last clear (tests and benchmarks).
struct GlyphCacheStats {
  uint64_t hits = 0;
  uint64_t misses = 0;
};
GlyphCacheStats glyph_cache_stats();

}  // namespace zv
