// SDL's software stretchers as a reference for the frame scalers. The benchmark sees only these
// plain functions; SDL itself stays inside sdl_reference.cpp.
#pragma once

#include <cstdint>

namespace zv::bench {

struct SdlSurface;

// A 32-bit XRGB surface over caller-owned pixels (rows of `pitch` bytes); nullptr on failure.
SdlSurface* sdl_wrap_pixels(uint8_t* pixels, int width, int height, int pitch);
void sdl_free(SdlSurface* surface);
// The whole of src stretched over the whole of dst; false when SDL refuses.
bool sdl_stretch_linear(SdlSurface* src, SdlSurface* dst);
bool sdl_stretch_nearest(SdlSurface* src, SdlSurface* dst);
// "major.minor.patch" of the SDL library in use.
const char* sdl_version_text();

}  // namespace zv::bench
