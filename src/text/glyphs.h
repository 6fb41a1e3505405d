// Font slots and drawing characters. Eight slots each hold a complete set of text attributes;
// the current slot (0 unless a command works on another) draws. A character is rasterised one-bit
// at four times its size, reduced to 17 coverage levels and written into 32-bit pixel rows with
// a colour gradient, in one of four orientations, replacing the pixels or blended over them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr int kFontSlots = 8;
inline constexpr int32_t kMaxGlyphSize = 256;

struct FontSlot {
  int32_t font = 0;  // index into the font list
  int32_t size = 20;
  int32_t height = 20;
  int64_t colour1 = 0xFFFFFF;
  int64_t colour2 = 0xFFFFFF;  // -1: the same as colour 1
  uint8_t gradient = 1;
  uint8_t orientation = 0;  // 0 upright, 1 turned clockwise, 2 upside down, 3 anticlockwise
  uint8_t blend = 0;
  uint8_t bold = 0;
  uint8_t antialias = 1;
  int32_t last_advance = 0;
  int32_t last_height = 0;
};

// Builds the font list, the slots with their default font and the coverage tables (start-up).
void start_fonts();
// Slots back to their defaults, every one on the default font; current slot 0.
void reset_font_slots();
// Frees the rasteriser's fonts and the glyph cache (shutdown).
void release_fonts();

FontSlot& font_slot(int n);  // n is taken modulo the slot count
int current_font_slot();
void select_font_slot(int n);  // 0 to 7; others are ignored
FontSlot& current_slot();

// The side S of the one-bit bitmap for a glyph size.
int glyph_bitmap_side(int32_t size);

// Where a character is drawn: 32-bit pixels, blue green red alpha, rows of width pixels.
struct TextSurface {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

struct GlyphMeasure {
  int32_t advance = 0;
  int32_t height = 0;
};

// The next character of text at byte i: its code (one byte, or lead << 8 | trail) and length.
// A lead byte at the end or before a zero byte is a single-byte character.
uint16_t next_char(std::string_view text, size_t i, size_t* length);

// Measures a character with the current slot's font and the given attributes.
GlyphMeasure measure_char(uint16_t code, int32_t size, int32_t height, bool bold, bool antialias);
// Draws a character with the current slot's attributes; returns its advance. `effect` 0 draws
// once, 1 to 10 nine times around (x, y) for an outline, above 10 three times offset for a
// shadow. `inside` becomes true when some stamp's cell lay inside the surface.
int32_t draw_char(TextSurface& s, uint16_t code, int64_t x, int64_t y, int64_t effect,
                  bool& inside);
// Draws the characters of text (up to a zero byte) one after another; returns x after the last.
int64_t draw_text(TextSurface& s, std::string_view text, int64_t x, int64_t y, int64_t effect,
                  bool& inside);

}  // namespace zv
