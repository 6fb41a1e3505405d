// The fontconfig and FreeType functions the font list and the rasteriser call, as tables filled
// by the font list's own thread. The two libraries and the ones behind them (an XML parser,
// Brotli) are mapped there, beside the start-up's other work, instead of before main().
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

// clang-format off
#define ZV_FONTCONFIG_FUNCTIONS(X) \
  X(FcFini) \
  X(FcFontList) \
  X(FcFontSetDestroy) \
  X(FcInit) \
  X(FcLangSetHasLang) \
  X(FcObjectSetBuild) \
  X(FcObjectSetDestroy) \
  X(FcPatternCreate) \
  X(FcPatternDestroy) \
  X(FcPatternGetBool) \
  X(FcPatternGetInteger) \
  X(FcPatternGetLangSet) \
  X(FcPatternGetString)
#define ZV_FREETYPE_FUNCTIONS(X) \
  X(FT_Bitmap_Init) \
  X(FT_Done_Face) \
  X(FT_Done_FreeType) \
  X(FT_Get_Char_Index) \
  X(FT_Get_Sfnt_Table) \
  X(FT_Init_FreeType) \
  X(FT_Load_Glyph) \
  X(FT_New_Face) \
  X(FT_Outline_EmboldenXY) \
  X(FT_Outline_Get_Bitmap) \
  X(FT_Outline_Translate) \
  X(FT_Render_Glyph) \
  X(FT_Set_Char_Size)
// clang-format on

namespace zv {

struct FontFunctions {
#define ZV_FONT_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_FONTCONFIG_FUNCTIONS(ZV_FONT_MEMBER)
  ZV_FREETYPE_FUNCTIONS(ZV_FONT_MEMBER)
#undef ZV_FONT_MEMBER
};
extern FontFunctions g_font_functions;

// Loads both libraries the first time and fills the table; any thread may call it. False, with
// the reason once on stderr, when a library or one of its functions is missing: there are then
// no fonts, and text draws nothing.
bool load_font_libraries();

}  // namespace zv
