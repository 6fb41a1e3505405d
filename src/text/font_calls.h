// The font calls by their usual names, each going through the table that load_font_libraries()
// fills. Included after the fontconfig and FreeType headers, by the text sources that call them.
#pragma once

#include "text/font_libraries.h"

// clang-format off
#define FcFini ::zv::g_font_functions.FcFini
// These are object-like macros, so every later use of the names, declarations included, becomes
// the table member; that is why they must follow the library headers, and why font_libraries.h can
// still take decltype(&::name) of the real functions.
#define FcFontList ::zv::g_font_functions.FcFontList
#define FcFontSetDestroy ::zv::g_font_functions.FcFontSetDestroy
#define FcInit ::zv::g_font_functions.FcInit
#define FcLangSetHasLang ::zv::g_font_functions.FcLangSetHasLang
#define FcObjectSetBuild ::zv::g_font_functions.FcObjectSetBuild
#define FcObjectSetDestroy ::zv::g_font_functions.FcObjectSetDestroy
#define FcPatternCreate ::zv::g_font_functions.FcPatternCreate
#define FcPatternDestroy ::zv::g_font_functions.FcPatternDestroy
#define FcPatternGetBool ::zv::g_font_functions.FcPatternGetBool
#define FcPatternGetInteger ::zv::g_font_functions.FcPatternGetInteger
#define FcPatternGetLangSet ::zv::g_font_functions.FcPatternGetLangSet
#define FcPatternGetString ::zv::g_font_functions.FcPatternGetString
// The members stay nullptr until load_font_libraries() returns true, so these calls belong only
// after that success, as in build_font_list.
#define FT_Bitmap_Init ::zv::g_font_functions.FT_Bitmap_Init
#define FT_Done_Face ::zv::g_font_functions.FT_Done_Face
#define FT_Done_FreeType ::zv::g_font_functions.FT_Done_FreeType
#define FT_Get_Char_Index ::zv::g_font_functions.FT_Get_Char_Index
#define FT_Get_Sfnt_Table ::zv::g_font_functions.FT_Get_Sfnt_Table
#define FT_Init_FreeType ::zv::g_font_functions.FT_Init_FreeType
#define FT_Load_Glyph ::zv::g_font_functions.FT_Load_Glyph
#define FT_New_Face ::zv::g_font_functions.FT_New_Face
#define FT_Outline_EmboldenXY ::zv::g_font_functions.FT_Outline_EmboldenXY
#define FT_Outline_Get_Bitmap ::zv::g_font_functions.FT_Outline_Get_Bitmap
#define FT_Outline_Translate ::zv::g_font_functions.FT_Outline_Translate
#define FT_Render_Glyph ::zv::g_font_functions.FT_Render_Glyph
// A function added here also needs its X(name) line in ZV_FONTCONFIG_FUNCTIONS or
// ZV_FREETYPE_FUNCTIONS, or the member it expands to does not exist.
#define FT_Set_Char_Size ::zv::g_font_functions.FT_Set_Char_Size
// clang-format on
