// IMAGE_PROCESS filters on a 1920 x 1080 picture, one core, in Mpixel/s: the row kernels side by
// side with a plain per-pixel loop that calls a routine through a pointer for every pixel (the
// shape the kernels avoid); the brightness pair gives the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/image_ops/distort_pixels.h"
#include "graphics/image_ops/fill_region.h"
#include "graphics/image_ops/filter_colour.h"
#include "graphics/image_ops/filter_layout.h"

namespace {

// Every benchmark counts kW * kH = 2,073,600 pixels per iteration.
constexpr int kW = 1920, kH = 1080;

// src holds random bytes; dst is only allocated. Each kernel writes dst from src.
struct Pictures {
  zv::PixelBuffer src, dst;
  Pictures() {
    zv::alloc_pixels(src, kW, kH);
    zv::alloc_pixels(dst, kW, kH);
    uint32_t x = 12345;
    // Four bytes per pixel, each taken from the top byte of a linear congruential step with a
    // fixed seed.
    for (size_t i = 0; i < size_t{kW} * kH * 4; ++i) {
      x = x * 1664525u + 1013904223u;
      src.pixels[i] = static_cast<uint8_t>(x >> 24);
    }
  }
};
// Built on first use and shared by all benchmarks.
Pictures& pictures() {
  static Pictures p;
  return p;
}

void finish(benchmark::State& state) {
  // kIsRate divides by elapsed time. For example, 100 iterations in 1 s give 207.36 Mpx/s.
  const double px = double(kW) * kH * static_cast<double>(state.iterations());
  state.counters["Mpx/s"] = benchmark::Counter(px / 1e6, benchmark::Counter::kIsRate);
}

// filter and value come from the BENCHMARK_CAPTURE lines below.
void BM_Colour(benchmark::State& state, zv::ColourFilter filter, int64_t value) {
  Pictures& p = pictures();
  for (auto _ : state) {
    zv::filter_colour(zv::view_of(p.dst), zv::view_of(p.src), filter, value);
    benchmark::ClobberMemory();
  }
  finish(state);
}

// The naive shape: one call through a pointer per pixel.
using PixelFn = void (*)(uint8_t* d, const uint8_t* s, int value);
// Adds delta to the three colour channels in int before clamping, so 200 + 72 = 272 stores 255.
// Alpha is copied.
void brightness_pixel(uint8_t* d, const uint8_t* s, int delta) {
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::clamp(s[c] + delta, 0, 255));
  d[3] = s[3];
}
// A volatile pointer has to be read, so the compiler cannot know the target and inline it.
PixelFn volatile g_pixel_fn = brightness_pixel;

void BM_NaiveBrightness(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) {
    // Read once per pass, then called once per pixel.
    PixelFn fn = g_pixel_fn;
    for (size_t i = 0; i < size_t{kW} * kH * 4; i += 4) fn(p.dst.pixels + i, p.src.pixels + i, 72);
    benchmark::ClobberMemory();
  }
  finish(state);
}

void BM_Mirror(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) zv::filter_mirror_rows(zv::view_of(p.dst), zv::view_of(p.src));
  finish(state);
}

void BM_Mosaic(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) zv::filter_mosaic(zv::view_of(p.dst), zv::view_of(p.src), 8, kW / 2, kH / 2);
  finish(state);
}

void BM_WavesBoth(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state)
    zv::distort_waves(zv::view_of(p.dst), zv::view_of(p.src), zv::WaveKind::kBoth, 12, 0, 0, 0);
  finish(state);
}

void BM_Swirl(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) zv::distort_swirl(zv::view_of(p.dst), zv::view_of(p.src), 900);
  finish(state);
}

void BM_AlphaFade(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) zv::fill_alpha_fade(zv::view_of(p.dst), 0, 100, 1800);
  finish(state);
}

}  // namespace

// Each capture becomes BM_Colour/<name>. Brightness sits beside the naive loop it is compared
// with.
BENCHMARK_CAPTURE(BM_Colour, brightness, zv::ColourFilter::kBrightness, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveBrightness)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Colour, sepia, zv::ColourFilter::kSepia, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Colour, threshold, zv::ColourFilter::kThreshold, 100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Colour, negative, zv::ColourFilter::kNegative, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Colour, tone, zv::ColourFilter::kTone, 0x604020)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Colour, saturation, zv::ColourFilter::kSaturation, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavesBoth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swirl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaFade)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
