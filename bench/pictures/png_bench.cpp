// PNG decoders on a 1280 x 720 photo-like picture, each against libpng with zlib (the engine's
// former PNG path: the classic interface with its transforms to BGRA) in the same run, one call
// of each in turn. Counters: each side's time per decode and ratio = candidate / libpng.
// Candidates:
//   Engine        the engine's decode_png: its own chunk reader, libdeflate, vector unfilter;
//   Spng          libspng to RGBA (or RGB) and a swizzle to BGRA;
//   LibpngStored  libpng cannot be given another inflate: it calls zlib itself on its own
//                 z_stream, with no hook. The nearest it allows is inflating the IDAT data with
//                 libdeflate first and handing libpng a copy of the file whose image data is
//                 stored uncompressed, which its zlib then only copies (check value ignored).
// Each candidate's pixels are compared with libpng's before timing.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <time.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "graphics/decode/picture.h"
#include "graphics/decode/png_rows.h"
#include "platform/memory.h"
#include "storage/codecs.h"

namespace {

constexpr int kW = 1280, kH = 720;

// Smooth light and shade with fine grain and a few hard edges, as a photograph has: the encoder's
// adaptive filter choice then mixes all four filters and deflate finds few long matches.
std::vector<uint8_t> photo(bool alpha) {
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  uint32_t seed = 12345;
  auto grain = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<int>(seed % 13) - 6;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
      const int base = 90 + (x * 60) / kW + (y * 50) / kH + ((x / 160 + y / 120) % 2) * 40;
      const int tint[3] = {base + (y % 256) / 8, base + 10 - (x % 200) / 10, base - 20 + x / 64};
      for (int c = 0; c < 3; ++c) {
        const int v = tint[c] + grain();
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
      p[3] = alpha ? static_cast<uint8_t>((x + y) & 0xFF) : 255;
    }
  }
  return px;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& px, bool alpha) {
  std::vector<uint8_t> out;
  zv::encode_png(out, px.data(), kW, kH, alpha, 6);
  return out;
}

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// --- libpng with the image data inflated beforehand ---------------------------------------

struct Stored {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> joined, raw, file;
  ~Stored() { libdeflate_free_decompressor(d); }
};

// The file again with one IDAT whose zlib stream holds `raw` in stored blocks.
void restore_file(const std::vector<uint8_t>& png, const std::vector<uint8_t>& raw,
                  std::vector<uint8_t>& file) {
  file.assign(png.begin(), png.begin() + 33);  // signature and IHDR
  const size_t blocks = (raw.size() + 65534) / 65535;
  const uint32_t length = static_cast<uint32_t>(2 + raw.size() + blocks * 5 + 4);
  put32(file, length);
  const size_t type_at = file.size();
  const uint8_t head[] = {'I', 'D', 'A', 'T', 0x78, 0x01};
  file.insert(file.end(), head, head + sizeof head);
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const uint8_t last = at + n == raw.size() ? 1 : 0;
    const uint8_t block[5] = {last, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
    file.insert(file.end(), block, block + 5);
    file.insert(file.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                raw.begin() + static_cast<ptrdiff_t>(at + n));
  }
  put32(file, 0);  // the check value, ignored below
  put32(file, static_cast<uint32_t>(crc32(0, file.data() + type_at, file.size() - type_at)));
  const uint8_t end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  file.insert(file.end(), end, end + sizeof end);
}

struct MemoryRead {
  const uint8_t* data;
  size_t size, pos;
};
void read_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryRead*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// The engine's former transforms, with the zlib check value ignored.
bool libpng_bgra(const std::vector<uint8_t>& file, uint8_t* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryRead mem{file.data(), file.size(), 0};
  std::vector<png_bytep> rows(kH);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_read_fn(png, &mem, read_memory);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  for (int y = 0; y < kH; ++y) rows[y] = out + static_cast<size_t>(y) * kW * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool libpng_stored(const std::vector<uint8_t>& png, Stored& s, uint8_t* out) {
  s.joined.clear();
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(&png[at]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      s.joined.insert(s.joined.end(), png.begin() + static_cast<ptrdiff_t>(at + 8),
                      png.begin() + static_cast<ptrdiff_t>(at + 8 + n));
    at += n + 12;
  }
  size_t got = 0;
  if (libdeflate_zlib_decompress(s.d, s.joined.data(), s.joined.size(), s.raw.data(), s.raw.size(),
                                 &got) != LIBDEFLATE_SUCCESS)
    return false;
  restore_file(png, s.raw, s.file);
  return libpng_bgra(s.file, out);
}

// --- libspng ------------------------------------------------------------------------------

bool spng_bgra(const std::vector<uint8_t>& png, std::vector<uint8_t>& tmp, uint8_t* out,
               bool alpha) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  size_t n = 0;
  bool ok = spng_decoded_image_size(ctx, fmt, &n) == 0 && n <= tmp.size() &&
            spng_decode_image(ctx, tmp.data(), n, fmt, SPNG_DECODE_TRNS) == 0;
  spng_ctx_free(ctx);
  if (!ok) return false;
  const zv::PngRowOps& ops = zv::png_row_ops();
  (alpha ? ops.rgba_to_bgra : ops.rgb_to_bgra)(tmp.data(), out, static_cast<size_t>(kW) * kH);
  return true;
}

// --- The race -----------------------------------------------------------------------------

struct Files {
  std::vector<uint8_t> rgb = encode(photo(false), false);
  std::vector<uint8_t> rgba = encode(photo(true), true);
};
const Files& files() {
  static Files f;
  return f;
}

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

enum Candidate { kEngine, kSpng, kLibpngStored };

struct Racer {
  bool alpha;
  const std::vector<uint8_t>& png;
  zv::Picture reference, mine;
  std::vector<uint8_t> tmp = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4 + 64);
  Stored stored;
  Racer(bool a) : alpha(a), png(a ? files().rgba : files().rgb) {
    stored.raw.resize(static_cast<size_t>(kH) * (kW * (a ? 4 : 3) + 1));
    zv::picture_alloc(mine, kW, kH);
  }
  ~Racer() {
    zv::picture_free(reference);
    zv::picture_free(mine);
  }
  bool run(Candidate c) {
    switch (c) {
      case kEngine:
        return zv::decode_png(png.data(), png.size(), mine).ok();
      case kSpng:
        return spng_bgra(png, tmp, mine.pixels, alpha);
      case kLibpngStored:
        return libpng_stored(png, stored, mine.pixels);
    }
    return false;
  }
};

void race(benchmark::State& state, Candidate c, bool alpha) {
  Racer r(alpha);
  const size_t bytes = static_cast<size_t>(kW) * kH * 4;
  if (!zv::decode_png_libpng(r.png.data(), r.png.size(), r.reference).ok() || !r.run(c) ||
      std::memcmp(r.reference.pixels, r.mine.pixels, bytes) != 0) {
    state.SkipWithError("pixels differ from libpng's");
    return;
  }
  double ref_ms = 0, mine_ms = 0;
  for (auto _ : state) {
    double t0 = cpu_ms();
    zv::decode_png_libpng(r.png.data(), r.png.size(), r.reference);
    double t1 = cpu_ms();
    r.run(c);
    mine_ms += cpu_ms() - t1;
    ref_ms += t1 - t0;
    benchmark::DoNotOptimize(r.mine.pixels);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["libpng_ms"] = ref_ms / n;
  state.counters["candidate_ms"] = mine_ms / n;
  state.counters["ratio"] = mine_ms / ref_ms;
  state.counters["file_kb"] = static_cast<double>(r.png.size()) / 1024.0;
}

void BM_PngRgb_Engine(benchmark::State& s) {
  race(s, kEngine, false);
}
void BM_PngRgb_Spng(benchmark::State& s) {
  race(s, kSpng, false);
}
void BM_PngRgb_LibpngStored(benchmark::State& s) {
  race(s, kLibpngStored, false);
}
void BM_PngRgba_Engine(benchmark::State& s) {
  race(s, kEngine, true);
}
void BM_PngRgba_Spng(benchmark::State& s) {
  race(s, kSpng, true);
}
void BM_PngRgba_LibpngStored(benchmark::State& s) {
  race(s, kLibpngStored, true);
}
BENCHMARK(BM_PngRgb_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_Spng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_LibpngStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_Spng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_LibpngStored)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zv::load_components();
  // As the engine does at start-up (the picture threads set it).
  zv::platform::keep_large_blocks();
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
