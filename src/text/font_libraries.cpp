/*
 * Resolves every fontconfig and FreeType function named in font_libraries.h into a local
 * FontFunctions, and copies it into g_font_functions only when both libraries loaded in full.
 */
#include "text/font_libraries.h"

#include <cstdio>
#include <string>

#include "platform/shared_library.h"

namespace zv {

FontFunctions g_font_functions;

bool load_font_libraries() {
  // A function-local static is initialised once even with concurrent first callers, so the loading
  // runs once and a failure is kept, never retried.
  static const bool loaded = [] {
    FontFunctions f;
#define ZV_FONT_SLOT(name) {#name, &f.name},
    const platform::LibraryFunction fontconfig[] = {ZV_FONTCONFIG_FUNCTIONS(ZV_FONT_SLOT)};
    const platform::LibraryFunction freetype[] = {ZV_FREETYPE_FUNCTIONS(ZV_FONT_SLOT)};
#undef ZV_FONT_SLOT
    std::string error;
    if (!platform::load_library_functions("libfontconfig.so.1", fontconfig, error) ||
        !platform::load_library_functions("libfreetype.so.6", freetype, error)) {
      std::fprintf(stderr, "zorvex: the font libraries could not be loaded: %s\n", error.c_str());
      return false;
    }
    g_font_functions = f;
    return true;
  }();
  return loaded;
}

}  // namespace zv
