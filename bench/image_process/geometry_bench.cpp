// Resize, rotation and box blur side by side with pixman in the same run:
// - resize 1280x720 -> 1920x1080: our bilinear (sharpened and raw weights) against pixman's
//   bilinear scaled transform; our bicubic and windowed filter against pixman's separable
//   convolution filter with its cubic and Lanczos-3 kernels;
// - rotation of 1920x1080 by 30 degrees: our bilinear and nearest samplers against pixman's
//   affine transform with the same filters;
// - box blur of radius 8 on 1920x1080, one pass along the rows and one along the columns, in
//   Mpixel/s per pass on one core, beside a naive loop that sums the whole window per pixel.
// Each case runs in short repetitions and reports the fastest in CPU time (every case runs on one
// thread, and on a shared machine CPU time is the steadier measure); the closing table prints the
// speed ratio ours / reference (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "graphics/image_ops/blur_ops.h"
#include "graphics/image_ops/resize_filters.h"
#include "graphics/image_ops/resize_scalers.h"
#include "graphics/image_ops/rotate_ops.h"

namespace {

using zv::PixelBuffer;

// Holds our pixel buffer and a pixman image built over that same memory, so our code and pixman
// read and write identical pixels.
struct Picture {
  PixelBuffer buf;
  pixman_image_t* pix = nullptr;
  Picture(int w, int h, uint32_t seed) {
    zv::alloc_pixels(buf, w, h);
    // Smooth gradients with some noise: a photograph more than white noise.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = zv::pixel_row(buf, y) + x * 4;
        // Each colour channel is a ramp across the picture plus 0 to 15 of noise; at x = 640 of
        // 1280 the first channel's ramp is 640 * 255 / 1280 = 127.
        p[0] = static_cast<uint8_t>(x * 255 / w + rng() % 16);
        p[1] = static_cast<uint8_t>(y * 255 / h + rng() % 16);
        p[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + rng() % 16);
        p[3] = 255;
      }
    // pixman's a8r8g8b8 reads each pixel as one 32-bit word, which on a little-endian host puts
    // p[0] in the blue and p[3] in the alpha byte; alpha 255 keeps every pixel opaque.
    pix = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(buf.pixels),
                                   w * 4);
  }
  // The pixman image is released before the pixels it points at are freed.
  ~Picture() {
    pixman_image_unref(pix);
    zv::free_pixels(buf);
  }
  // The row stride is width * 4 bytes, widened to ptrdiff_t before the multiply.
  zv::ScaleTarget target() {
    return zv::ScaleTarget{buf.pixels, buf.width, buf.height,
                           static_cast<ptrdiff_t>(buf.width) * 4};
  }
  zv::ScaleSource source() const { return zv::scale_source(buf); }
};

// Each picture is built on first use and then shared by every case for the rest of the run;
// distinct seeds give each its own noise. output is the destination of every case, so cases
// overwrite each other's results.
Picture& small_picture() {
  static Picture p(1280, 720, 1);
  return p;
}
Picture& large_picture() {
  static Picture p(1920, 1080, 2);
  return p;
}
Picture& output() {
  static Picture p(1920, 1080, 3);
  return p;
}
// Only the whole-picture blur uses this one, as its intermediate buffer.
Picture& scratch() {
  static Picture p(1920, 1080, 4);
  return p;
}

// kIsRate makes the library divide by the elapsed time, so 100 iterations of 1920 x 1080 in 0.5 s
// read 2073600 * 100 / 1e6 / 0.5 ≈ 414.7 Mpixel/s.
void rate(benchmark::State& state, double pixels) {
  state.counters["Mpixel/s"] = benchmark::Counter(
      pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// pixman draws src (with the transform and filter already set) into the 1080p dst; the
// transform is taken off afterwards so the next case starts plain.
void time_pixman_frame(benchmark::State& state, Picture& src, Picture& dst) {
  for (auto _ : state) {
    // PIXMAN_OP_SRC replaces the destination rather than blending it, and the 1920 x 1080
    // rectangle covers the whole output.
    pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, dst.pix, 0, 0, 0, 0, 0, 0, 1920,
                             1080);
    benchmark::ClobberMemory();
  }
  pixman_image_set_transform(src.pix, nullptr);
  rate(state, 1920.0 * 1080);
}

// --- resize --------------------------------------------------------------------------------

enum class Ours { bilinear, bilinear_raw, bicubic, lanczos };

void resize_ours(benchmark::State& state, Ours which) {
  Picture &src = small_picture(), &dst = output();
  // Built once outside the loop; every variant below gets this same span, so only the scaler and
  // its options differ.
  const zv::ScaleSpan span{0, 0, 127900, 71900, 192000, 108000};
  for (auto _ : state) {
    // The switch sits inside the timed loop, but which never changes, so the branch costs almost
    // nothing next to a full frame.
    switch (which) {
      case Ours::bilinear:
        zv::scale_bilinear_span(dst.target(), src.source(), span, zv::BilinearOptions{});
        break;
      case Ours::bilinear_raw:
        // The same scaler with every option field given explicitly as false or zero, in place of
        // the defaults of the case above.
        zv::scale_bilinear_span(dst.target(), src.source(), span,
                                zv::BilinearOptions{false, false, 0, 0});
        break;
      case Ours::bicubic:
        zv::scale_bicubic_span(dst.target(), src.source(), span);
        break;
      case Ours::lanczos:
        zv::scale_lanczos_span(dst.target(), src.source(), span);
        break;
    }
    // ClobberMemory stops the compiler from treating the frame's stores as dead, since nothing
    // reads output inside the loop.
    benchmark::ClobberMemory();
  }
  rate(state, 1920.0 * 1080);
}

// pixman scales with a transform from destination to source coordinates.
void resize_pixman(benchmark::State& state, pixman_kernel_t kernel, bool separable) {
  Picture &src = small_picture(), &dst = output();
  pixman_transform_t t;
  // Factors are source over destination, 1280 / 1920 ≈ 0.667 in 16.16 fixed point, so destination
  // x = 960 reads source x = 640.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 1920.0),
                              pixman_double_to_fixed(720.0 / 1080.0));
  pixman_image_set_transform(src.pix, &t);
  // Padding repeats edge pixels for taps that fall outside the source, so wide kernels at the
  // borders see the edge colour rather than transparency.
  pixman_image_set_repeat(src.pix, PIXMAN_REPEAT_PAD);
  if (separable) {
    int n = 0;
    // Scale 1 on both axes with an impulse sampling kernel leaves kernel as the only filter shape;
    // 4 subsample bits give 16 filter phases per axis. n receives the count of fixed-point values
    // that set_filter needs.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_int_to_fixed(1), pixman_int_to_fixed(1), kernel, kernel, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, 4, 4);
    pixman_image_set_filter(src.pix, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
  } else {
    // kernel is not read on this branch: the bilinear case passes PIXMAN_KERNEL_LINEAR only to
    // fill the argument.
    pixman_image_set_filter(src.pix, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  // The transform stays on the shared small picture until time_pixman_frame removes it; filter and
  // repeat mode are not reset, so each pixman case sets its own.
  time_pixman_frame(state, src, dst);
}

// --- rotation ------------------------------------------------------------------------------

void rotate_ours(benchmark::State& state, int sampler) {
  Picture &src = large_picture(), &dst = output();
  for (auto _ : state) {
    // 0 selects nearest, 1 bilinear and any other value bicubic.
    if (sampler == 0)
      zv::rotate_nearest(dst.target(), src.source(), 30);
    else
      zv::rotate_smooth(dst.target(), src.source(), 30,
                        sampler == 1 ? zv::RotateSampler::kBilinear : zv::RotateSampler::kBicubic);
    benchmark::ClobberMemory();
  }
  rate(state, 1920.0 * 1080);
}

void rotate_pixman(benchmark::State& state, pixman_filter_t filter) {
  Picture &src = large_picture(), &dst = output();
  // Destination to source: about the centre, turned back by 30 degrees.
  const double r = 30 * std::numbers::pi / 180, cx = 959.5, cy = 539.5;
  pixman_f_transform_t f;
  pixman_f_transform_init_identity(&f);
  // Each call multiplies its step onto the left of f, so a destination point is moved to the
  // origin, rotated with cos 30 and -sin 30 (by -30 degrees), then moved back.
  pixman_f_transform_translate(&f, nullptr, -cx - 0.5, -cy - 0.5);
  pixman_f_transform_rotate(&f, nullptr, std::cos(r), -std::sin(r));
  pixman_f_transform_translate(&f, nullptr, cx + 0.5, cy + 0.5);
  pixman_transform_t t;
  // Converts to the 16.16 fixed-point matrix that set_transform accepts.
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src.pix, &t);
  // With no repeat, samples outside the source are transparent, so with OP_SRC the corners the
  // rotated picture leaves uncovered are written as zero.
  pixman_image_set_repeat(src.pix, PIXMAN_REPEAT_NONE);
  // The plain filters take no parameters, hence nullptr and 0.
  pixman_image_set_filter(src.pix, filter, nullptr, 0);
  time_pixman_frame(state, src, dst);
}

// --- box blur ------------------------------------------------------------------------------

constexpr int kRadius = 8;

void blur_pass(benchmark::State& state, bool rows) {
  Picture &src = large_picture(), &dst = output();
  for (auto _ : state) {
    // Each pass reads the large picture and writes output in one direction only; the remaining two
    // arguments are the same for both passes.
    if (rows)
      zv::box_rows(dst.target(), src.source(), kRadius, true, nullptr);
    else
      zv::box_columns(dst.target(), src.source(), kRadius, true, nullptr);
    benchmark::ClobberMemory();
  }
  rate(state, 1920.0 * 1080);
}

// The naive form: every output byte sums its whole window.
void blur_naive(benchmark::State& state) {
  Picture &src = large_picture(), &dst = output();
  const int w = 1920, h = 1080;
  for (auto _ : state) {
    // Rows are independent: each output row reads only the same input row.
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = zv::pixel_row(src.buf, y);
      uint8_t* out = zv::pixel_row(dst.buf, y);
      for (int x = 0; x < w; ++x) {
        // Near the edges the window is clipped rather than padded: at x = 3 it spans 0..11, twelve
        // samples divided by 12; at x = 1919 it spans 1911..1919, nine samples; inside it holds 2
        // * 8 + 1 = 17.
        const int lo = std::max(0, x - kRadius), hi = std::min(w - 1, x + kRadius);
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          // Each sum is recomputed from scratch, 17 reads per byte in the interior, with no reuse
          // between neighbouring x.
          for (int k = lo; k <= hi; ++k) sum += in[k * 4 + c];
          // Integer division truncates: a sum of 100 over 17 samples gives 5.
          out[x * 4 + c] = static_cast<uint8_t>(sum / (hi - lo + 1));
        }
      }
    }
    benchmark::ClobberMemory();
  }
  rate(state, 1920.0 * 1080);
}

void blur_whole(benchmark::State& state, zv::BlurKind kind) {
  Picture &src = large_picture(), &dst = output(), &tmp = scratch();
  for (auto _ : state) {
    // scratch is handed over as the intermediate buffer, kept apart from both the source and the
    // output.
    zv::blur_picture(dst.target(), src.source(), tmp.target(), zv::BlurParams{kind, 16, true, 0});
    benchmark::ClobberMemory();
  }
  rate(state, 1920.0 * 1080);
}

// --- the table -----------------------------------------------------------------------------

class TableReporter : public benchmark::ConsoleReporter {
 public:
  // The console output is kept; then only the "min" aggregate from configure is stored per case,
  // keyed by the registered name, in the case's unit of milliseconds. A name seen twice keeps its
  // latest run.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.aggregate_name == "min") ms[r.run_name.function_name] = r.GetAdjustedCPUTime();
  }
  // Returns 0 for a case that did not run, for instance one excluded by --benchmark_filter; the
  // closing table skips any pair with a zero.
  double get(const std::string& name) const {
    auto it = ms.find(name);
    return it == ms.end() ? 0 : it->second;
  }
  std::map<std::string, double> ms;
};

void configure(benchmark::internal::Benchmark* b) {
  // Seven repetitions of at least 0.05 s each, printing only aggregates; "min" is added beside the
  // library's own aggregates and is the figure the closing table reads.
  b->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->MinTime(0.05)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

template <typename Fn>
void add(const std::string& name, Fn fn) {
  // Every case is registered under its display name with the same configuration; main's table
  // finds results by these exact names.
  benchmark::RegisterBenchmark(name.c_str(), fn)->Apply(configure);
}

}  // namespace

int main(int argc, char** argv) {
  // Registration happens before Initialize, and the cases run in this order.
  add("resize bilinear | ours", [](benchmark::State& s) { resize_ours(s, Ours::bilinear); });
  add("resize bilinear raw | ours",
      [](benchmark::State& s) { resize_ours(s, Ours::bilinear_raw); });
  add("resize bilinear | pixman",
      [](benchmark::State& s) { resize_pixman(s, PIXMAN_KERNEL_LINEAR, false); });
  add("resize bicubic | ours", [](benchmark::State& s) { resize_ours(s, Ours::bicubic); });
  add("resize bicubic | pixman separable cubic",
      [](benchmark::State& s) { resize_pixman(s, PIXMAN_KERNEL_CUBIC, true); });
  add("resize lanczos3 | ours", [](benchmark::State& s) { resize_ours(s, Ours::lanczos); });
  add("resize lanczos3 | pixman separable lanczos3",
      [](benchmark::State& s) { resize_pixman(s, PIXMAN_KERNEL_LANCZOS3, true); });
  add("rotate 30 bilinear | ours", [](benchmark::State& s) { rotate_ours(s, 1); });
  add("rotate 30 bilinear | pixman",
      [](benchmark::State& s) { rotate_pixman(s, PIXMAN_FILTER_BILINEAR); });
  add("rotate 30 nearest | ours", [](benchmark::State& s) { rotate_ours(s, 0); });
  add("rotate 30 nearest | pixman",
      [](benchmark::State& s) { rotate_pixman(s, PIXMAN_FILTER_NEAREST); });
  // The bicubic rotation, the columns pass and the gaussian have no reference case and appear only
  // in the console output.
  add("rotate 30 bicubic | ours", [](benchmark::State& s) { rotate_ours(s, 2); });
  add("box blur r8 rows pass | ours", [](benchmark::State& s) { blur_pass(s, true); });
  add("box blur r8 columns pass | ours", [](benchmark::State& s) { blur_pass(s, false); });
  add("box blur r8 rows pass | naive", [](benchmark::State& s) { blur_naive(s); });
  add("gaussian r16 (6 passes) | ours",
      [](benchmark::State& s) { blur_whole(s, zv::BlurKind::kGaussian); });

  benchmark::Initialize(&argc, argv);
  TableReporter table;
  // The reporter both prints the usual console table and collects the minima for the closing
  // table.
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();

  struct Pair {
    const char* what;
    const char* ours;
    const char* reference;
  };
  // Names must match the registration exactly; a mismatch makes get return 0 and the row is
  // dropped without notice. Both bilinear rows compare against the same pixman case.
  const Pair pairs[] = {
      {"resize bilinear", "resize bilinear | ours", "resize bilinear | pixman"},
      {"resize bilinear (raw weights)", "resize bilinear raw | ours", "resize bilinear | pixman"},
      {"resize bicubic", "resize bicubic | ours", "resize bicubic | pixman separable cubic"},
      {"resize lanczos3", "resize lanczos3 | ours", "resize lanczos3 | pixman separable lanczos3"},
      {"rotate 30 bilinear", "rotate 30 bilinear | ours", "rotate 30 bilinear | pixman"},
      {"rotate 30 nearest", "rotate 30 nearest | ours", "rotate 30 nearest | pixman"},
      {"box blur r8 rows pass vs naive", "box blur r8 rows pass | ours",
       "box blur r8 rows pass | naive"},
  };
  std::printf("\n%-34s %10s %10s %8s\n", "case (1920x1080 out)", "ours ms", "ref ms", "ratio");
  for (const Pair& p : pairs) {
    const double o = table.get(p.ours), r = table.get(p.reference);
    // The ratio is reference time over ours: 10 ms against 4 ms prints 2.50x.
    if (o > 0 && r > 0) std::printf("%-34s %10.2f %10.2f %7.2fx\n", p.what, o, r, r / o);
  }
  for (const char* pass : {"box blur r8 rows pass | ours", "box blur r8 columns pass | ours"}) {
    const double ms = table.get(pass);
    // 1920 * 1080 pixels over the time in microseconds gives Mpixel/s: a 5 ms pass gives 2073600 /
    // 5000 ≈ 414.7.
    if (ms > 0)
      std::printf("%-34s %10.0f Mpixel/s per pass on one core (aim >= 300)\n", pass,
                  1920.0 * 1080 / (ms * 1e3));
  }
  return 0;
}
