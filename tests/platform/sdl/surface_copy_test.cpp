// Copying BGRA pictures into window surfaces of several pixel formats: each changed rectangle
// lands in place, colours survive the conversion, and nothing outside the rectangle moves.
#include "platform/sdl/surface_copy.h"

#include <gtest/gtest.h>

#include "platform/sdl/sdl_library.h"

#include <vector>

namespace zv::platform {
namespace {

constexpr int kW = 7, kH = 5, kStride = 9;

// Distinct colours per pixel that survive 5- and 6-bit channels (multiples of 8 and 4).
uint32_t colour(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 32) << 16 | static_cast<uint32_t>(y * 40) << 8 |
         static_cast<uint32_t>(200 - x * 8 - y * 16);
}

SDL_Color read(SDL_Surface* s, int x, int y) {
  SDL_LockSurface(s);
  const uint8_t* p =
      static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  Uint32 v = 0;
  switch (s->format->BytesPerPixel) {
    case 1:
      v = *p;
      break;
    case 2:
      v = *reinterpret_cast<const Uint16*>(p);
      break;
    case 3:
      v = p[0] | p[1] << 8 | p[2] << 16;
      break;
    default:
      v = *reinterpret_cast<const Uint32*>(p);
  }
  SDL_UnlockSurface(s);
  SDL_Color c{};
  SDL_GetRGB(v, s->format, &c.r, &c.g, &c.b);
  return c;
}

// The copies call SDL through the table the backend fills when it starts.
class SurfaceCopy : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(load_sdl_library()); }
};

TEST_F(SurfaceCopy, RectanglesLandInPlaceInEveryFormat) {
  std::vector<uint32_t> pic(static_cast<size_t>(kStride) * kH, 0xDEADBEEF);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pic[static_cast<size_t>(y) * kStride + x] = colour(x, y);
  struct Case {
    uint32_t format;
    int tolerance;  // per channel, from the format's precision
  } cases[] = {
      {SDL_PIXELFORMAT_RGB888, 0},   {SDL_PIXELFORMAT_ARGB8888, 0}, {SDL_PIXELFORMAT_BGR888, 0},
      {SDL_PIXELFORMAT_RGB24, 0},    {SDL_PIXELFORMAT_RGB565, 7},   {SDL_PIXELFORMAT_RGB555, 7},
      {SDL_PIXELFORMAT_INDEX8, 255},  // a palette: only the place is checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetPixelFormatName(c.format));
    // One pixel wider and taller than the picture, so cutting to the picture is seen too.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW + 1, kH + 1, 32, c.format);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    if (s->format->palette) {
      SDL_Color ramp[256];
      for (int i = 0; i < 256; ++i)
        ramp[i] =
            SDL_Color{static_cast<Uint8>((i >> 5) * 36), static_cast<Uint8>((i >> 2 & 7) * 36),
                      static_cast<Uint8>((i & 3) * 85), 255};
      SDL_SetPaletteColors(s->format->palette, ramp, 0, 256);
    }
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    // Partly outside the picture: only the part inside both is copied.
    SDL_Rect d = copy_to_surface(s, pic.data(), kW, kH, kStride, PresentRect{2, 1, 10, 3});
    EXPECT_EQ(d.x, 2);
    EXPECT_EQ(d.y, 1);
    EXPECT_EQ(d.w, kW - 2);
    EXPECT_EQ(d.h, 3);
    for (int y = 0; y <= kH; ++y) {
      for (int x = 0; x <= kW; ++x) {
        SDL_Color got = read(s, x, y);
        const bool inside = x >= 2 && x < kW && y >= 1 && y < 4;
        const uint32_t want = inside ? colour(x, y) : 0;
        if (c.format == SDL_PIXELFORMAT_INDEX8) {
          EXPECT_EQ(got.r | got.g | got.b ? 1 : 0, inside && (want & 0xFFFFFF) ? 1 : 0)
              << x << "," << y;
          continue;
        }
        EXPECT_NEAR(got.r, (want >> 16) & 0xFF, c.tolerance) << x << "," << y;
        EXPECT_NEAR(got.g, (want >> 8) & 0xFF, c.tolerance) << x << "," << y;
        EXPECT_NEAR(got.b, want & 0xFF, c.tolerance) << x << "," << y;
      }
    }
    SDL_FreeSurface(s);
  }
}

TEST_F(SurfaceCopy, NothingOutsideAndBlackAroundASmallerPicture) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  std::vector<uint32_t> pic(4 * 2, 0xFF112233);
  EXPECT_EQ(copy_to_surface(s, pic.data(), 4, 2, 4, PresentRect{5, 0, 3, 3}).w, 0);
  EXPECT_EQ(copy_to_surface(s, pic.data(), 4, 2, 4, PresentRect{-3, -3, 2, 2}).w, 0);
  EXPECT_EQ(read(s, 0, 0).r, 255);
  copy_to_surface(s, pic.data(), 4, 2, 4, PresentRect{0, 0, 4, 2});
  clear_outside(s, 4, 2);
  EXPECT_EQ(read(s, 3, 1).r, 0x11);
  EXPECT_EQ(read(s, 4, 0).r, 0);
  EXPECT_EQ(read(s, 0, 2).g, 0);
  EXPECT_EQ(read(s, 5, 3).b, 0);
  SDL_FreeSurface(s);
}

}  // namespace
}  // namespace zv::platform
