// Copying BGRA pictures into SDL window surfaces: plain row copies when the surface has our
// byte order, SDL's converters or a blit for any other surface format.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "platform/platform.h"

namespace zv::platform {

// Copies the part of rectangle r of a BGRA picture (width × height, stride in pixels) that lies
// inside both the picture and the surface to the same place of the surface; returns the part
// copied (w or h 0 when nothing was). The surface is locked when it must be.
SDL_Rect copy_to_surface(SDL_Surface* surface, const uint32_t* pixels, int width, int height,
                         int stride, const PresentRect& r);

// Paints black every part of the surface outside the width × height top-left area.
void clear_outside(SDL_Surface* surface, int width, int height);

}  // namespace zv::platform
