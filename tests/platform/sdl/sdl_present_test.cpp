// The SDL backend's present under the dummy video driver, read back from the window surface:
// only the listed rectangles change, and a picture or surface of another size goes out whole
// with black around it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace zv::platform {
namespace {

class SdlPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!sdl_backend().start()) GTEST_SKIP() << "SDL video cannot start here";
    started = true;
    WindowDesc d;
    d.width = 8;
    d.height = 6;
    ASSERT_TRUE(sdl_backend().create_window(0, d));
    for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (started) sdl_backend().stop();
  }
  static std::vector<uint32_t> picture(int w, int h, uint32_t base) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | (base + static_cast<uint32_t>(i));
    return p;
  }
  // The surface's pixel at (x, y) as 0xRRGGBB.
  uint32_t at(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGB888));
    return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                              y * s->pitch + x * 4) &
           0xFFFFFF;
  }
  bool started = false;
  SDL_Window* window = nullptr;
};

TEST_F(SdlPresent, OnlyListedRectanglesChangeAndOtherSizesGoWhole) {
  const Backend& b = sdl_backend();
  std::vector<uint32_t> a = picture(8, 6, 0x100), c = picture(8, 6, 0x200);
  b.present(0, a.data(), 8, 6, 8, nullptr, 0);
  EXPECT_EQ(at(0, 0), 0x100u);
  EXPECT_EQ(at(7, 5), 0x100u + 47);
  PresentRect r[] = {{1, 1, 2, 2}, {6, 4, 9, 9}};
  b.present(0, c.data(), 8, 6, 8, r, 2);
  EXPECT_EQ(at(1, 1), 0x200u + 9);
  EXPECT_EQ(at(2, 2), 0x200u + 18);
  EXPECT_EQ(at(7, 5), 0x200u + 47);  // the second rectangle, cut to the picture
  EXPECT_EQ(at(3, 1), 0x100u + 11);  // outside both: as before
  EXPECT_EQ(at(0, 0), 0x100u);
  // A smaller picture (the window is being resized): all of it, black beside and below.
  std::vector<uint32_t> small = picture(4, 3, 0x300);
  b.present(0, small.data(), 4, 3, 4, r, 1);
  EXPECT_EQ(at(3, 2), 0x300u + 11);
  EXPECT_EQ(at(4, 0), 0u);
  EXPECT_EQ(at(0, 3), 0u);
  // A new surface after a resize gets the whole picture even when a rectangle is listed.
  b.set_window_size(0, 10, 7);
  b.present(0, a.data(), 8, 6, 8, r, 1);
  EXPECT_EQ(SDL_GetWindowSurface(window)->w, 10);
  EXPECT_EQ(at(0, 0), 0x100u);
  EXPECT_EQ(at(7, 5), 0x100u + 47);
  EXPECT_EQ(at(9, 6), 0u);
}

}  // namespace
}  // namespace zv::platform
