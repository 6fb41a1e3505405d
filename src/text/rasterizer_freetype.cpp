// FreeType glyphs. Faces are opened on first use and kept until release; the cell is sized from
// the OS/2 table's Windows ascent and descent (hhea's when the font has no OS/2 table), as the
// system sizes a font asked for by cell height.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "text/font_calls.h"
#include "text/rasterizer.h"

namespace zv {
namespace {

struct OpenFace {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  FT_F26Dot6 char_size = 0;
  long ascent = 0, descent = 0;  // font units
};

constexpr uint32_t kUnknown = 0xFFFFFFFF;
// Outlines without hinting: at four times the size, the reduction to coverage does what hinting
// would, and the bytecode interpreter would cost more than the rest of the glyph.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO;
FT_Library g_library = nullptr;
bool g_library_failed = false;
std::vector<OpenFace> g_faces;

void font_metrics(OpenFace& f) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    f.ascent = os2->usWinAscent;
    f.descent = os2->usWinDescent;
  } else {
    f.ascent = f.face->ascender;
    f.descent = -f.face->descender;
  }
  if (f.ascent + f.descent <= 0) {
    f.ascent = f.face->units_per_EM;
    f.descent = 0;
  }
}

OpenFace* open_face(const FontFace& want) {
  if (want.file.empty()) return nullptr;
  for (OpenFace& f : g_faces)
    if (f.index == want.index && f.file == want.file) return f.face ? &f : nullptr;
  if (!g_library && !g_library_failed &&
      (!load_font_libraries() || FT_Init_FreeType(&g_library) != 0)) {
    g_library = nullptr;
    g_library_failed = true;
  }
  OpenFace f;
  f.file = want.file;
  f.index = want.index;
  if (g_library && FT_New_Face(g_library, want.file.c_str(), want.index, &f.face) != 0)
    f.face = nullptr;
  if (f.face) font_metrics(f);
  g_faces.push_back(std::move(f));
  return g_faces.back().face ? &g_faces.back() : nullptr;
}

// The Unicode code point of a CP932 character; 0 when it has none. Each code is converted once.
uint32_t code_point(uint16_t code) {
  static std::vector<uint32_t> known(0x10000, kUnknown);
  if (known[code] != kUnknown) return known[code];
  char bytes[2];
  size_t n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
  bytes[n++] = static_cast<char>(code & 0xFF);
  std::string utf8;
  uint32_t cp = 0;
  if (cp932_to_utf8(std::string_view(bytes, n), utf8) && !utf8.empty()) {
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    if (u[0] < 0x80)
      cp = u[0];
    else if (u[0] < 0xE0 && utf8.size() >= 2)
      cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
    else if (u[0] < 0xF0 && utf8.size() >= 3)
      cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  }
  known[code] = cp;
  return cp;
}

// ORs the one-bit FreeType bitmap into out with its top-left pixel at (left, top), clipped: whole
// bytes shifted into place rather than bit by bit.
void copy_bitmap(const FT_GlyphSlot slot, int baseline, GlyphBits& out) {
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return;
  int left = slot->bitmap_left, top = baseline - slot->bitmap_top;
  int width = static_cast<int>(bm.width);
  // Source columns that land inside the bitmap.
  int c0 = std::max(0, -left), c1 = std::min(width, out.side - left);
  if (c0 >= c1) return;
  for (unsigned r = 0; r < bm.rows; ++r) {
    int y = top + static_cast<int>(r);
    if (y < 0 || y >= out.side) continue;
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint8_t* dst = out.bits + static_cast<size_t>(y) * out.stride;
    if (c0 == 0 && c1 == width) {
      // Wholly inside: each source byte lands across two bytes (FreeType pads rows with 0 bits).
      int shift = left & 7, at = left >> 3, bytes = (width + 7) / 8;
      for (int b = 0; b < bytes; ++b) {
        if (at + b < out.stride) dst[at + b] |= static_cast<uint8_t>(src[b] >> shift);
        if (shift && at + b + 1 < out.stride)
          dst[at + b + 1] |= static_cast<uint8_t>(src[b] << (8 - shift));
      }
      continue;
    }
    for (int c = c0; c < c1; ++c) {
      if (!(src[c >> 3] & (0x80 >> (c & 7)))) continue;
      int x = left + c;
      dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

bool render(const FontEntry& font, int cell_height, bool bold, uint16_t code, GlyphBits& out) {
  bool own_bold = bold && !font.bold.file.empty();
  OpenFace* f = open_face(own_bold ? font.bold : font.regular);
  if (!f) return false;
  if (cell_height <= 0) return true;
  // 26.6 points at 72 dpi are 26.6 pixels per em: the em that makes ascent + descent the cell.
  FT_F26Dot6 size = static_cast<FT_F26Dot6>((int64_t{cell_height} * f->face->units_per_EM * 64) /
                                            (f->ascent + f->descent));
  if (size < 1) size = 1;
  if (size != f->char_size) {
    if (FT_Set_Char_Size(f->face, 0, size, 72, 72) != 0) return false;
    f->char_size = size;
  }
  if (code < 0x20) return true;  // control bytes draw nothing
  uint32_t cp = code_point(code);
  FT_UInt index = cp ? FT_Get_Char_Index(f->face, cp) : 0;
  if (FT_Load_Glyph(f->face, index, kLoadFlags) != 0) return true;
  FT_GlyphSlot slot = f->face->glyph;
  if (bold && !own_bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Pos strength = std::max<FT_Pos>(64, cell_height * 64 / 24);
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
  }
  int baseline = static_cast<int>(
      (int64_t{cell_height} * f->ascent + (f->ascent + f->descent) / 2) / (f->ascent + f->descent));
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Straight into the glyph's bitmap, clipped by the rasteriser: the outline's origin is the
    // bitmap's lower-left corner, so the baseline moves up from there.
    FT_Outline_Translate(&slot->outline, 0, static_cast<FT_Pos>(out.side - baseline) * 64);
    slot->outline.flags |= FT_OUTLINE_IGNORE_DROPOUTS;
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = static_cast<unsigned>(out.side);
    target.width = static_cast<unsigned>(out.side);
    target.pitch = out.stride;
    target.buffer = out.bits;
    target.pixel_mode = FT_PIXEL_MODE_MONO;
    target.num_grays = 2;
    FT_Outline_Get_Bitmap(g_library, &slot->outline, &target);
    return true;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return true;
  copy_bitmap(slot, baseline, out);
  return true;
}

void release() {
  for (OpenFace& f : g_faces)
    if (f.face) FT_Done_Face(f.face);
  g_faces.clear();
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
  g_library_failed = false;
}

const Rasterizer kFreeType{render, release};
const Rasterizer* g_current = &kFreeType;

}  // namespace

const Rasterizer& freetype_rasterizer() {
  return kFreeType;
}

void set_rasterizer(const Rasterizer* r) {
  g_current = r ? r : &kFreeType;
}

const Rasterizer& rasterizer() {
  return *g_current;
}

void set_bits(GlyphBits& g, int y, int x0, int x1) {
  if (y < 0 || y >= g.side) return;
  for (int x = std::max(x0, 0); x < std::min(x1, g.side); ++x)
    g.bits[static_cast<size_t>(y) * g.stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

}  // namespace zv
