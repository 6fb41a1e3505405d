#include "text/glyphs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cp932.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "text/font_list.h"
#include "text/glyph_cache.h"
#include "text/rasterizer.h"

namespace zv {
namespace {

std::array<FontSlot, kFontSlots> g_slots;
int g_current = 0;
bool g_slots_wait_for_list = false;  // the slots still need the default font of the list

// The slots, with the default font filled in once the font list has been built.
std::array<FontSlot, kFontSlots>& slots() {
  if (g_slots_wait_for_list) {
    g_slots_wait_for_list = false;
    const int font = default_font();
    for (FontSlot& s : g_slots) s.font = font;
  }
  return g_slots;
}

// Coverage: for a byte of the bitmap, 256 x the ink bits of its high nibble + those of its low
// nibble, so that four rows summed give two pixels' counts in one addition each.
std::array<uint16_t, 256> g_nibble;
std::array<uint8_t, 32> g_alpha;  // count of ink bits (0 to 16) -> alpha

// A row of zero bytes standing for blank bitmap rows (the widest bitmap is 1088 bits).
constexpr int kMaxStride = 1088 / 8;
constexpr uint8_t kBlankRow[kMaxStride] = {};

void build_tables() {
  for (int b = 0; b < 256; ++b)
    g_nibble[b] =
        static_cast<uint16_t>(256 * __builtin_popcount(b >> 4) + __builtin_popcount(b & 15));
  for (int i = 0; i < 32; ++i) g_alpha[i] = static_cast<uint8_t>(std::min(18 * i, 255));
}

// --- Colours -------------------------------------------------------------------------------------

struct Rgb {
  int c[3];  // blue, green, red: the pixel's byte order
};

Rgb rgb(int64_t colour) {
  uint32_t v = static_cast<uint32_t>(colour) & 0xFFFFFF;
  return Rgb{
      {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v >> 16)}};
}

// a + (b - a) x k / (n - 1), channel by channel, truncating toward zero; n <= 1 gives a.
Rgb lerp(const Rgb& a, const Rgb& b, int k, int n) {
  if (n <= 1) return a;
  Rgb r;
  for (int ch = 0; ch < 3; ++ch) r.c[ch] = a.c[ch] + (b.c[ch] - a.c[ch]) * k / (n - 1);
  return r;
}

struct Corners {
  Rgb tl, tr, bl, br;
};

// Gradient direction as the glyph sees it, so that the direction on screen stays the same.
int turned_gradient(int gradient, int orientation) {
  static constexpr uint8_t kMap[4][9] = {{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                         {0, 3, 4, 2, 1, 8, 5, 6, 7},
                                         {0, 2, 1, 4, 3, 7, 8, 5, 6},
                                         {0, 4, 3, 1, 2, 6, 7, 8, 5}};
  if (gradient < 0 || gradient > 8) return 0;
  return kMap[orientation & 3][gradient];
}

Corners corners(const FontSlot& s) {
  Rgb c1 = rgb(s.colour1), c2 = s.colour2 == -1 ? c1 : rgb(s.colour2);
  Rgb m;
  for (int ch = 0; ch < 3; ++ch) m.c[ch] = c1.c[ch] + (c2.c[ch] - c1.c[ch]) / 2;
  switch (turned_gradient(s.gradient, s.orientation)) {
    case 1:
      return {c1, c1, c2, c2};
    case 2:
      return {c2, c2, c1, c1};
    case 3:
      return {c1, c2, c1, c2};
    case 4:
      return {c2, c1, c2, c1};
    case 5:
      return {c1, m, m, c2};
    case 6:
      return {m, c1, c2, m};
    case 7:
      return {c2, m, m, c1};
    case 8:
      return {m, c2, c1, m};
    default:
      return {c1, c1, c1, c1};
  }
}

// The colours of one glyph row, column by column, packed as the pixel's blue, green, red bytes:
// left + (right - left) x j / (w - 1), exactly, with one division per carry instead of one per
// pixel.
void row_colours(const Rgb& left, const Rgb& right, int w, uint32_t* out) {
  for (int j = 0; j < w; ++j) out[j] = 0;
  for (int ch = 0; ch < 3; ++ch) {
    int a = left.c[ch], d = right.c[ch] - left.c[ch], shift = 8 * ch;
    if (d == 0 || w <= 1) {
      for (int j = 0; j < w; ++j) out[j] |= static_cast<uint32_t>(a) << shift;
      continue;
    }
    int sign = d < 0 ? -1 : 1, step = d * sign, den = w - 1, q = 0, rem = 0;
    for (int j = 0; j < w; ++j) {
      out[j] |= static_cast<uint32_t>(a + sign * q) << shift;
      rem += step;
      if (rem >= den) {
        q += rem / den;
        rem %= den;
      }
    }
  }
}

bool same(const Rgb& a, const Rgb& b) {
  return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
}

// --- Pixels --------------------------------------------------------------------------------------

inline void store(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// Blend mode: a = alpha + 1 over the destination alpha D; new alpha D + a - D x a / 256 - 1, and
// each colour byte moves toward the source by a / (new alpha + 1).
inline void put_blend(uint8_t* p, uint32_t rgb, int alpha) {
  int a = alpha + 1, d = p[3];
  if (alpha == 0 && d == 255) return;  // the formula leaves such a pixel as it is
  int na = d + a - (d * a) / 256 - 1;
  for (int ch = 0; ch < 3; ++ch) {
    int src = static_cast<int>((rgb >> (8 * ch)) & 0xFF);
    p[ch] = static_cast<uint8_t>(p[ch] + (src - p[ch]) * a / (na + 1));
  }
  p[3] = static_cast<uint8_t>(na);
}

struct Stamp {
  CachedGlyph* glyph;
  const FontSlot* slot;
  Corners corners;
  int f;  // rasterisation factor
};

// Where glyph pixel (i, 0) lands and the step to (i, j + 1), by orientation.
uint8_t* row_start(TextSurface& s, int o, int64_t x, int64_t y, int w, int h, int i,
                   ptrdiff_t& step) {
  ptrdiff_t stride = static_cast<ptrdiff_t>(s.width) * 4;
  int64_t px = x, py = y;
  switch (o) {
    case 0:
      px = x, py = y + i, step = 4;
      break;
    case 1:
      px = x + h - 1 - i, py = y, step = stride;
      break;
    case 2:
      px = x + w - 1, py = y + h - 1 - i, step = -4;
      break;
    default:
      px = x + i, py = y + w - 1, step = -stride;
      break;
  }
  return s.pixels + py * stride + px * 4;
}

// The coverage alphas of one glyph row: the ink bits of the 4 x 4 block at bitmap row r and
// column 4j. Rows past the stored ones (and past the bitmap) are blank.
void row_coverage(const CachedGlyph& g, int64_t r, int w, uint8_t* alpha) {
  const uint8_t* rows[4];
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    int64_t y = r + k;
    rows[k] = y < g.rows ? g.bits + y * g.stride : kBlankRow;
    any |= y < g.rows;
  }
  if (!any) {
    std::memset(alpha, 0, static_cast<size_t>(w));
    return;
  }
  for (int j = 0; j < w; j += 2) {
    int b = j >> 1;
    unsigned sum =
        g_nibble[rows[0][b]] + g_nibble[rows[1][b]] + g_nibble[rows[2][b]] + g_nibble[rows[3][b]];
    alpha[j] = g_alpha[sum >> 8];
    alpha[j + 1] = g_alpha[sum & 0xFF];
  }
}

// The cell's coverage alphas, row by row, from the glyph's cache entry when it was last drawn in a
// cell of the same size.
const uint8_t* cell_coverage(CachedGlyph& g, int w, int h) {
  if (g.coverage_w == w && g.coverage_h == h) return g.coverage.data();
  g.coverage.resize(static_cast<size_t>(w) * h + 1);
  for (int i = 0; i < h; ++i)
    row_coverage(g, int64_t{4} * i * w / h, w, g.coverage.data() + static_cast<size_t>(i) * w);
  g.coverage_w = w;
  g.coverage_h = h;
  return g.coverage.data();
}

void write_coverage(const Stamp& st, const uint8_t* alpha, const uint32_t* col, uint8_t* p,
                    ptrdiff_t step, int w) {
  if (st.slot->blend) {
    for (int j = 0; j < w; ++j, p += step) put_blend(p, col[j], alpha[j]);
  } else if (step == 4) {
    for (int j = 0; j < w; ++j, p += 4) store(p, col[j] | static_cast<uint32_t>(alpha[j]) << 24);
  } else {
    for (int j = 0; j < w; ++j, p += step) store(p, col[j] | static_cast<uint32_t>(alpha[j]) << 24);
  }
}

// One-bit glyphs: ink is the colour at full alpha; the background is opaque black when replacing
// and left alone when blending.
void write_bits(const Stamp& st, const uint8_t* row, const uint32_t* col, uint8_t* p,
                ptrdiff_t step, int w) {
  bool blend = st.slot->blend != 0;
  for (int j = 0; j < w; ++j, p += step) {
    bool ink = (row[j >> 3] >> (7 - (j & 7))) & 1;
    if (ink)
      store(p, col[j] | 0xFF000000u);
    else if (!blend)
      store(p, 0xFF000000u);
  }
}

// One copy of the glyph with its cell's top-left corner at (x, y); false when the cell, turned as
// it is drawn, does not lie wholly inside the surface (nothing is drawn then).
bool stamp(TextSurface& s, const Stamp& st, int64_t x, int64_t y) {
  const FontSlot& slot = *st.slot;
  CachedGlyph& g = *st.glyph;
  int w = slot.size, h = slot.height, o = slot.orientation;
  if (o > 3 || w <= 0 || h <= 0) return false;
  int fw = (o == 1 || o == 3) ? h : w, fh = (o == 1 || o == 3) ? w : h;
  if (x < 0 || y < 0 || x + fw > s.width || y + fh > s.height) return false;
  uint32_t col[kMaxGlyphSize];
  const uint8_t* coverage = st.f == 4 ? cell_coverage(g, w, h) : nullptr;
  Rgb last_left{{-1, -1, -1}}, last_right{{-1, -1, -1}};
  // Without a vertical gradient every row has the same colours.
  const bool vertical = !same(st.corners.tl, st.corners.bl) || !same(st.corners.tr, st.corners.br);
  for (int i = 0; i < h; ++i) {
    // The source row from the rasterised size: rows are stretched from size to height.
    int64_t r = int64_t{st.f} * i * w / h;
    if (r >= g.side) continue;
    Rgb left = vertical ? lerp(st.corners.tl, st.corners.bl, i, h) : st.corners.tl;
    Rgb right = vertical ? lerp(st.corners.tr, st.corners.br, i, h) : st.corners.tr;
    if (!same(left, last_left) || !same(right, last_right)) {
      row_colours(left, right, w, col);
      last_left = left;
      last_right = right;
    }
    ptrdiff_t step = 0;
    uint8_t* p = row_start(s, o, x, y, w, h, i, step);
    if (st.f == 4) {
      write_coverage(st, coverage + static_cast<size_t>(i) * w, col, p, step, w);
    } else {
      write_bits(st, r < g.rows ? g.bits + r * g.stride : kBlankRow, col, p, step, w);
    }
  }
  return true;
}

// The glyph of code in the current slot's font; nullptr (after reporting when the font could not
// be made) when there is nothing to draw with.
CachedGlyph* glyph_for(uint16_t code, int32_t size, bool bold, bool antialias) {
  const FontSlot& slot = current_slot();
  if (size <= 0 || slot.font < 0 || static_cast<size_t>(slot.font) >= font_list().size())
    return nullptr;
  GlyphKey k;
  k.font = slot.font;
  k.cell_height = antialias ? 4 * size : size;
  k.side = glyph_bitmap_side(size);
  k.code = code;
  k.bold = bold ? 1 : 0;
  CachedGlyph* g = find_glyph(k);
  if (!g) report(kErrFontCreate, true);
  return g;
}

GlyphMeasure measure(const CachedGlyph& g, uint16_t code, int32_t size, int32_t height,
                     bool antialias) {
  GlyphMeasure m;
  if (font_list()[current_slot().font].pitch == kPitchProportional) {
    int f = antialias ? 4 : 1;
    int right = std::max(g.ink_right, 0);
    int top = g.ink_top >= 0 ? g.side - g.ink_top : 0;
    m.advance = std::min(size, right / f + 4);
    m.height = std::min(height, top / f + 4);
  } else {
    m.advance = code > 0xFF ? size : size / 2;
    m.height = height;
  }
  return m;
}

// Far enough outside any surface that no stamp can reach it, near enough that no sum overflows.
constexpr int64_t kFar = int64_t{1} << 40;

}  // namespace

void start_fonts() {
  build_tables();
  start_font_list_build();
  // The slots take the default font once the list is there (see slots()).
  for (FontSlot& s : g_slots) s = FontSlot{};
  g_current = 0;
  g_slots_wait_for_list = true;
}

void reset_font_slots() {
  g_slots_wait_for_list = false;
  int font = default_font();
  for (FontSlot& s : g_slots) {
    s = FontSlot{};
    s.font = font;
  }
  g_current = 0;
  if (g_nibble[255] == 0) build_tables();
}

void release_fonts() {
  wait_for_font_list();
  clear_glyph_cache();
  if (rasterizer().release) rasterizer().release();
}

FontSlot& font_slot(int n) {
  return slots()[static_cast<size_t>(n & 7)];
}

int current_font_slot() {
  return g_current;
}

void select_font_slot(int n) {
  if (n >= 0 && n < kFontSlots) g_current = n;
}

FontSlot& current_slot() {
  return slots()[static_cast<size_t>(g_current)];
}

int glyph_bitmap_side(int32_t size) {
  return 32 * (std::clamp(size, 0, kMaxGlyphSize) / 8) + 64;
}

uint16_t next_char(std::string_view text, size_t i, size_t* length) {
  size_t n = cp932_char_len(text, i);
  if (length) *length = n;
  uint8_t c = static_cast<uint8_t>(text[i]);
  return n == 2 ? static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(text[i + 1])) : c;
}

GlyphMeasure measure_char(uint16_t code, int32_t size, int32_t height, bool bold, bool antialias) {
  size = std::min(size, kMaxGlyphSize);
  const CachedGlyph* g = glyph_for(code, size, bold, antialias);
  return g ? measure(*g, code, size, height, antialias) : GlyphMeasure{};
}

int32_t draw_char(TextSurface& s, uint16_t code, int64_t x, int64_t y, int64_t effect,
                  bool& inside) {
  FontSlot& slot = current_slot();
  slot.size = std::clamp(slot.size, 0, kMaxGlyphSize);
  slot.height = std::clamp(slot.height, 0, kMaxGlyphSize);
  CachedGlyph* g = glyph_for(code, slot.size, slot.bold != 0, slot.antialias != 0);
  if (!g) {
    slot.last_advance = slot.last_height = 0;
    return 0;
  }
  GlyphMeasure m = measure(*g, code, slot.size, slot.height, slot.antialias != 0);
  slot.last_advance = m.advance;
  slot.last_height = m.height;
  if (x <= -kFar || x >= kFar || y <= -kFar || y >= kFar || !s.pixels) return m.advance;
  Stamp st{g, &slot, corners(slot), slot.antialias ? 4 : 1};
  int64_t e = std::clamp<int64_t>(effect, 0, kFar);
  if (e == 0) {
    inside |= stamp(s, st, x, y);
  } else if (e <= 10) {
    for (int64_t dy = -e; dy <= e; dy += e)
      for (int64_t dx = -e; dx <= e; dx += e) inside |= stamp(s, st, x + dx, y + dy);
  } else {
    int64_t d = e - 10;
    inside |= stamp(s, st, x + d, y);
    inside |= stamp(s, st, x, y + d);
    inside |= stamp(s, st, x + d, y + d);
  }
  return m.advance;
}

int64_t draw_text(TextSurface& s, std::string_view text, int64_t x, int64_t y, int64_t effect,
                  bool& inside) {
  for (size_t i = 0; i < text.size() && text[i] != '\0';) {
    size_t n = 1;
    uint16_t code = next_char(text, i, &n);
    x = wrap_add(x, draw_char(s, code, x, y, effect, inside));
    if (stop_requested()) break;
    i += n;
  }
  return x;
}

}  // namespace zv
