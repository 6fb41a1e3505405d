/*
 * Fills the global SDL function table from the system's SDL2 library, at most once per run, and
 * reports a failure on stderr.
 */
#include "platform/sdl/sdl_library.h"

#include <cstdio>
#include <string>

#include "platform/shared_library.h"

namespace zv::platform {

SdlFunctions g_sdl;

bool load_sdl_library() {
  // A function-local static is initialised once, even when callers race, so a failed load is
  // neither retried nor reported twice.
  static const bool loaded = [] {
    const LibraryFunction table[] = {
#define ZV_SDL_SLOT(name) {#name, &g_sdl.name},
        ZV_SDL_FUNCTIONS(ZV_SDL_SLOT)
#undef ZV_SDL_SLOT
    };
    std::string error;
    if (load_library_functions("libSDL2-2.0.so.0", table, error)) return true;
    std::fprintf(stderr, "zorvex: SDL2 could not be loaded: %s\n", error.c_str());
    return false;
  }();
  return loaded;
}

}  // namespace zv::platform
