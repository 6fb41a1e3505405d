// Distortions: waves that shift rows and columns along a sine, the swirl about the centre, and
// the scatter that shuffles the colours inside 2 x 2 blocks.
#pragma once

#include <cstdint>

#include "graphics/image_ops/filter_view.h"

namespace zv {

enum class WaveKind : uint8_t { kHorizontal, kVertical, kBoth };

// Each output pixel takes the source pixel displaced by amplitude * sin((row + phase) degrees)
// along its row (horizontal), by amplitude * cos((column + phase) degrees) along its column
// (vertical), or both; displacements truncate towards zero and displaced positions are clamped
// to the view. first_column and first_row are the picture coordinates of the view's first pixel
// (the rows and columns are counted in the picture). dst and src do not overlap.
void distort_waves(const PixelView& dst, const PixelView& src, WaveKind kind, int64_t amplitude,
                   int64_t phase, int64_t first_column, int64_t first_row);

// Rotates each pixel about the view's centre by an angle that falls linearly from
// tenths / 10 degrees at the centre to 0 at the corners; angles are taken in 256 steps of a full
// turn. Nearest sampling, clamped to the view. dst and src do not overlap.
void distort_swirl(const PixelView& dst, const PixelView& src, int64_t tenths);

// The scatter's random source: a small seeded generator (xorshift64*), so runs that start from
// the same seed shuffle the same way.
struct ScatterRandom {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  void seed(uint64_t s) { state = s ? s : 0x9E3779B97F4A7C15ull; }
  uint32_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
  }
};

// passes rounds in place; round k takes the 2 x 2 blocks of a grid shifted by k pixels in both
// directions (blocks cut by the edge are left) and gives the four pixels' colour bytes one of
// the 24 orders of four, drawn from rnd. Alpha stays with its pixel.
void distort_scatter(const PixelView& pic, int passes, ScatterRandom& rnd);

}  // namespace zv
