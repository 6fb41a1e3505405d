/*
 * Wraps caller-owned pixel rows in SDL surfaces behind an opaque handle and runs SDL's
 * whole-surface software stretchers on them, turning SDL's zero-on-success result into a bool.
 * sdl_free releases the SDL surface and the handle together.
 */
#include "display/sdl_reference.h"

#include <SDL.h>

#include <cstdio>

namespace zv::bench {

struct SdlSurface {
  SDL_Surface* s;
};

SdlSurface* sdl_wrap_pixels(uint8_t* pixels, int width, int height, int pitch) {
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, SDL_PIXELFORMAT_RGB888);
  return s ? new SdlSurface{s} : nullptr;
}

void sdl_free(SdlSurface* surface) {
  if (!surface) return;
  SDL_FreeSurface(surface->s);
  delete surface;
}

bool sdl_stretch_linear(SdlSurface* src, SdlSurface* dst) {
  return SDL_SoftStretchLinear(src->s, nullptr, dst->s, nullptr) == 0;
}

bool sdl_stretch_nearest(SdlSurface* src, SdlSurface* dst) {
  return SDL_SoftStretch(src->s, nullptr, dst->s, nullptr) == 0;
}

const char* sdl_version_text() {
  // Static buffer: each call rewrites and returns the same text.
  static char text[32];
  SDL_version v;
  SDL_GetVersion(&v);
  std::snprintf(text, sizeof text, "%d.%d.%d", v.major, v.minor, v.patch);
  return text;
}

}  // namespace zv::bench
