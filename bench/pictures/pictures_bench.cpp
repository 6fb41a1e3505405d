// What load_picture adds to a decode: each 1280 x 720 picture is decoded through load_picture
// (name resolution, file read, hand-over to the decode thread, normalisation, installing in a
// layer) and by calling the same library directly on the same bytes in memory, both producing
// BGRA. The ratio of the two times is the overhead. The CPU column is the whole process's time
// (the loader decodes on its own thread), steadier than wall time on a busy machine; for exact
// counts run it under valgrind --tool=callgrind. ZCG pictures are decoded with one and with two
// workers. Encoding the pictures first raises the allocator's adaptive thresholds, hiding the
// page faults a fresh process meets; GLIBC_TUNABLES=glibc.malloc.trim_threshold=131072 brings
// them back in a build whose picture threads do not pin the thresholds.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/worker_pool.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/decode/zcg_format.h"
#include "graphics/layers/layer.h"
#include "storage/codecs.h"
#include "storage/loader.h"

namespace {

constexpr int kW = 1280, kH = 720;
namespace fs = std::filesystem;

// A picture with smooth areas and detail, like a background with a character.
std::vector<uint8_t> scene() {
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = static_cast<uint8_t>(x / 5 + y / 9);
      p[1] = static_cast<uint8_t>(y / 3);
      p[2] = static_cast<uint8_t>(((x * y) >> 7) ^ (x / 11));
      p[3] = 255;
    }
  }
  return px;
}

// The same scene as a character on a transparent ground: a soft-edged ellipse of opaque pixels.
std::vector<uint8_t> scene_with_alpha() {
  std::vector<uint8_t> px = scene();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double dx = (x - kW / 2) / 360.0, dy = (y - kH / 2) / 330.0;
      const double d = dx * dx + dy * dy;
      const int a = d < 0.8 ? 255 : (d > 1.0 ? 0 : static_cast<int>((1.0 - d) * 1275));
      px[(static_cast<size_t>(y) * kW + x) * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  return px;
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& px, int w = kW, int h = kH) {
  FILE* f = std::tmpfile();
  zv::components().png.save(f, px.data(), w, h, false, 6);
  std::vector<uint8_t> out(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  size_t n = std::fread(out.data(), 1, out.size(), f);
  out.resize(n);
  std::fclose(f);
  return out;
}

std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&px[static_cast<size_t>(c.next_scanline) * kW * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

std::vector<uint8_t> encode_webp(const std::vector<uint8_t>& px, int quality) {
  std::vector<uint8_t> out(px.size() * 2);
  size_t n = zv::components().webp.encode(px.data(), out.data(), out.size(), kW, kH, 4, quality);
  out.resize(n);
  return out;
}

struct Files {
  fs::path dir;
  std::vector<uint8_t> png, jpeg, webp_lossy, webp_lossless, webp_alpha, zcg_zlib, zcg_snappy,
      tiny_png;
  std::vector<uint8_t> out = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4);  // direct
  Files() {
    zv::load_components();
    zv::set_error_presenter([](int, const std::string&) {});
    std::vector<uint8_t> px = scene();
    png = encode_png(px);
    jpeg = encode_jpeg(px);
    webp_lossy = encode_webp(px, 90);
    webp_lossless = encode_webp(px, -1);
    webp_alpha = encode_webp(scene_with_alpha(), -1);
    tiny_png = encode_png(px, 1, 1);
    zcg_zlib = zv::write_zcg(px.data(), kW, kH, zv::kZcgZlib);
    zcg_snappy = zv::write_zcg(px.data(), kW, kH, zv::kZcgSnappy);
    dir = fs::temp_directory_path() / ("zv_bench_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    put("scene.png", png);
    put("scene.jpg", jpeg);
    put("lossy.webp", webp_lossy);
    put("lossless.webp", webp_lossless);
    put("alpha.webp", webp_alpha);
    put("tiny.png", tiny_png);
    zv::set_resource_root(dir.string());
    zv::start_picture_threads();
  }
  ~Files() {
    zv::stop_picture_threads();
    fs::remove_all(dir);
  }
  void put(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
};

Files& files() {
  static Files f;
  return f;
}

// Page faults of the whole process (every thread) per iteration: a decode that gets fresh memory
// from the system pays for it here, beside the instructions.
struct FaultCount {
  long start = faults();
  static long faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
  }
  void report(benchmark::State& state) const {
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults() - start),
                                                  benchmark::Counter::kAvgIterations);
  }
};

void through_loader(benchmark::State& state, const char* name) {
  files();
  zv::Layer layer;
  FaultCount faults;
  for (auto _ : state) {
    if (zv::load_picture(layer, name) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(layer.image.pixels);
  }
  faults.report(state);
  zv::free_pixels(layer.image);
}

void BM_Png_LoadPicture(benchmark::State& s) {
  through_loader(s, "scene.png");
}
void BM_Jpeg_LoadPicture(benchmark::State& s) {
  through_loader(s, "scene.jpg");
}
void BM_WebpLossy_LoadPicture(benchmark::State& s) {
  through_loader(s, "lossy.webp");
}
// The fixed cost of a load (resolving, reading, the hand-over to the decode thread and back,
// installing) on a 1 x 1 picture, against decoding its bytes on the calling thread.
void BM_Tiny_LoadPicture(benchmark::State& s) {
  through_loader(s, "tiny.png");
}
void BM_Tiny_DecodeHere(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = files().tiny_png;
  zv::Picture pic;
  for (auto _ : state) {
    zv::decode_picture_now(bytes.data(), bytes.size(), zv::kKindPng, pic, "tiny.png");
    benchmark::DoNotOptimize(pic.pixels);
  }
  zv::picture_free(pic);
}
void BM_WebpLossless_LoadPicture(benchmark::State& s) {
  through_loader(s, "lossless.webp");
}

// The bare library calls: the file's bytes in memory to BGRA in a buffer kept across calls.
void png_library(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&img, bytes.data(), bytes.size());
  img.format = PNG_FORMAT_BGRA;
  png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
}

void jpeg_library(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, bytes.data(), bytes.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = &out[static_cast<size_t>(c.output_scanline) * kW * 4];
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

void webp_library_call(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  WebPDecodeBGRAInto(bytes.data(), bytes.size(), out.data(), out.size(), kW * 4);
}

using LibraryCall = void (*)(const std::vector<uint8_t>&, std::vector<uint8_t>&);

void library(benchmark::State& state, LibraryCall call, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t>& out = files().out;
  FaultCount faults;
  for (auto _ : state) {
    call(bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  faults.report(state);
}

void BM_Png_Library(benchmark::State& s) {
  library(s, png_library, files().png);
}
void BM_Jpeg_Library(benchmark::State& s) {
  library(s, jpeg_library, files().jpeg);
}
void webp_library(benchmark::State& s, const std::vector<uint8_t>& bytes) {
  library(s, webp_library_call, bytes);
}

// The loader and the bare library take turns on the same file in the same run, so a busy machine
// slows both alike. Counters: each side's process CPU time per load (the loader decodes on its
// own thread) and page faults per load, and ratio = loader / library.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Side {
  double ms = 0;
  long faults = 0;
  template <typename F>
  void run(F&& f) {
    const long f0 = FaultCount::faults();
    const double t0 = process_cpu_ms();
    f();
    ms += process_cpu_ms() - t0;
    faults += FaultCount::faults() - f0;
  }
};

void load_vs_library(benchmark::State& state, const char* name, LibraryCall call,
                     const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t>& out = files().out;
  zv::Layer layer;
  Side loader, lib;
  for (auto _ : state) {
    loader.run([&] {
      if (zv::load_picture(layer, name) != 0) state.SkipWithError("load failed");
    });
    lib.run([&] { call(bytes, out); });
    benchmark::DoNotOptimize(out.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["loader_ms"] = loader.ms / n;
  state.counters["library_ms"] = lib.ms / n;
  state.counters["ratio"] = loader.ms / lib.ms;
  state.counters["loader_faults"] = static_cast<double>(loader.faults) / n;
  state.counters["library_faults"] = static_cast<double>(lib.faults) / n;
  zv::free_pixels(layer.image);
}

void BM_LoadVsLibrary_Png(benchmark::State& s) {
  load_vs_library(s, "scene.png", png_library, files().png);
}
void BM_LoadVsLibrary_Jpeg(benchmark::State& s) {
  load_vs_library(s, "scene.jpg", jpeg_library, files().jpeg);
}
void BM_LoadVsLibrary_WebpLossy(benchmark::State& s) {
  load_vs_library(s, "lossy.webp", webp_library_call, files().webp_lossy);
}
void BM_LoadVsLibrary_WebpLosslessAlpha(benchmark::State& s) {
  load_vs_library(s, "alpha.webp", webp_library_call, files().webp_alpha);
}
BENCHMARK(BM_LoadVsLibrary_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsLibrary_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsLibrary_WebpLossy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsLibrary_WebpLosslessAlpha)->Unit(benchmark::kMillisecond);
void BM_WebpLossy_Library(benchmark::State& s) {
  webp_library(s, files().webp_lossy);
}
void BM_WebpLossless_Library(benchmark::State& s) {
  webp_library(s, files().webp_lossless);
}
void BM_WebpAlpha_Library(benchmark::State& s) {
  webp_library(s, files().webp_alpha);
}
void BM_WebpAlpha_LoadPicture(benchmark::State& s) {
  through_loader(s, "alpha.webp");
}

void zcg(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  zv::register_zcg_jobs();
  int workers = static_cast<int>(state.range(0));
  if (workers > 1) zv::create_worker_pool(workers);
  zv::Picture pic;
  for (auto _ : state) {
    if (!zv::decode_zcg(bytes.data(), bytes.size(), pic).ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pic.pixels);
  }
  zv::picture_free(pic);
  zv::stop_worker_pool();
}
void BM_ZcgZlib(benchmark::State& s) {
  zcg(s, files().zcg_zlib);
}
void BM_ZcgSnappy(benchmark::State& s) {
  zcg(s, files().zcg_snappy);
}

BENCHMARK(BM_Png_Library)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Png_LoadPicture)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Jpeg_Library)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Jpeg_LoadPicture)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpLossy_Library)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpLossy_LoadPicture)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpLossless_Library)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpLossless_LoadPicture)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpAlpha_Library)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_WebpAlpha_LoadPicture)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Tiny_DecodeHere)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Tiny_LoadPicture)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ZcgZlib)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ZcgSnappy)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

// The test pictures are encoded before any benchmark runs, so that a profile started at the
// first benchmark (valgrind --tool=callgrind --zero-before=benchmark::RunSpecifiedBenchmarks*)
// counts decoding only.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
