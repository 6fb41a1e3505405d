/*
 * Copies a clipped rectangle of a 32-bit BGRA picture into an SDL surface, and blackens the part
 * of the surface the picture leaves uncovered. copy_to_surface clips first, then picks a path by
 * the surface's format: a row-by-row memcpy when the layout matches, SDL_ConvertPixels for other
 * direct formats, and a blit from a temporary surface for indexed formats or when conversion
 * fails. The surface lock is held only around the direct writes, and it is released before any
 * blit.
 */
#include "platform/sdl/surface_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_calls.h"

namespace zv::platform {
namespace {

// B, G, R, A in memory on a little-endian machine: SDL calls it ARGB8888; XRGB8888 (RGB888)
// has the same layout with the top byte unused.
bool same_layout(uint32_t format) {
  return SDL_BYTEORDER == SDL_LIL_ENDIAN &&
         (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888);
}

void copy_rows(SDL_Surface* s, const uint32_t* src, int stride, const SDL_Rect& d) {
  // d.x * 4 holds only because both formats accepted by same_layout use 4 bytes per pixel.
  auto* dst = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(d.y) * s->pitch + d.x * 4;
  const size_t bytes = static_cast<size_t>(d.w) * 4;
  for (int row = 0; row < d.h; ++row) {
    std::memcpy(dst, src, bytes);
    dst += s->pitch;
    src += stride;
  }
}

// Formats SDL_ConvertPixels cannot write (palettes, odd packings): a blit with blending off.
void blit(SDL_Surface* s, const uint32_t* src, int stride, SDL_Rect d) {
  // The temporary surface wraps the picture's own rows (pitch stride * 4 bytes), starting at the
  // clipped corner, d.w by d.h.
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(src), d.w, d.h, 32,
                                                         stride * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!from) return;
  SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
  // d is a copy, so the rectangle that SDL clips and writes back here never changes what
  // copy_to_surface returns.
  SDL_BlitSurface(from, nullptr, s, &d);
  SDL_FreeSurface(from);
}

}  // namespace

SDL_Rect copy_to_surface(SDL_Surface* s, const uint32_t* pixels, int width, int height, int stride,
                         const PresentRect& r) {
  SDL_Rect d{0, 0, 0, 0};
  if (!s || !pixels) return d;
  // The bounds are computed in 64 bits, so r.x + r.w cannot overflow. Example: r = {-10, 5, 100,
  // 50}, a picture of 80×40 and a surface of 1024×768 give x1 = 0, y1 = 5, x2 = min(90, 80, 1024)
  // = 80 and y2 = 40, so d = {0, 5, 80, 35}.
  const int64_t x1 = std::max<int64_t>(r.x, 0), y1 = std::max<int64_t>(r.y, 0);
  const int64_t x2 = std::min<int64_t>({int64_t{r.x} + r.w, width, s->w});
  const int64_t y2 = std::min<int64_t>({int64_t{r.y} + r.h, height, s->h});
  if (x1 >= x2 || y1 >= y2) return d;
  d = SDL_Rect{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
               static_cast<int>(y2 - y1)};
  const uint32_t* src = pixels + static_cast<ptrdiff_t>(d.y) * stride + d.x;
  const uint32_t format = s->format->format;
  // Indexed (palette) surfaces skip the lock and go straight to the blit, since this is the case
  // SDL_ConvertPixels cannot write.
  if (!same_layout(format) && SDL_ISPIXELFORMAT_INDEXED(format)) {
    blit(s, src, stride, d);
    return d;
  }
  const bool lock = SDL_MUSTLOCK(s);
  // When the lock fails, the result is an empty rectangle, so the caller treats the frame as not
  // copied.
  if (lock && SDL_LockSurface(s) != 0) return SDL_Rect{0, 0, 0, 0};
  if (same_layout(format)) {
    copy_rows(s, src, stride, d);
  } else {
    auto* dst = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(d.y) * s->pitch +
                d.x * s->format->BytesPerPixel;
    if (SDL_ConvertPixels(d.w, d.h, SDL_PIXELFORMAT_ARGB8888, src, stride * 4, format, dst,
                          s->pitch) != 0) {
      // SDL refuses to blit onto a locked surface, so the lock is dropped before falling back.
      if (lock) SDL_UnlockSurface(s);
      blit(s, src, stride, d);
      return d;
    }
  }
  if (lock) SDL_UnlockSurface(s);
  return d;
}

void clear_outside(SDL_Surface* s, int width, int height) {
  if (!s) return;
  const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
  const int w = std::clamp(width, 0, s->w), h = std::clamp(height, 0, s->h);
  // Example: a 640×480 picture on an 800×600 surface gives right = {640, 0, 160, 600} and below =
  // {0, 480, 640, 120}. Below spans only the picture's width, so the corner is painted once.
  SDL_Rect right{w, 0, s->w - w, s->h};
  SDL_Rect below{0, h, w, s->h - h};
  if (right.w > 0) SDL_FillRect(s, &right, black);
  if (below.h > 0 && below.w > 0) SDL_FillRect(s, &below, black);
}

}  // namespace zv::platform
