// Drawing kernels against pixman on the same buffers, one core: a frame-sized picture that fits
// the caches and a 4096 x 4096 one that does not. Prints Mpixel/s and the ratio to pixman (the
// median of the repetitions) in one table after the usual benchmark output. Where the processor
// has AVX2, the normal-mode kernels of the AVX2 level (and of the AVX-512BW level, where there is
// one) are also set against plain AVX2 forms of their formulas (bench/support/avx2_reference.cpp),
// checked first to give the same bytes, on random bytes and on the demo's pictures.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "graphics/decode/picture.h"
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "support/avx2_reference.h"

namespace {

using zv::DrawVariant;

// A picture size under test. The name goes into every benchmark name and table key built for that
// size.
struct Size {
  const char* name;
  int w, h;
};
// The first entry is also the size plain_matches checks the forms on.
constexpr Size kSizes[] = {{"1280x720", 1280, 720}, {"4096x4096", 4096, 4096}};

// One set of test pictures: a 32-bit source, destination and rule mask, and an 8-bit copy of the
// mask for pixman's a8 image. weights is the rule table the masked kernels read. w stays 0 until
// the set is filled, which marks an entry as not built yet.
struct Buffers {
  int w = 0, h = 0;
  std::vector<uint32_t> src, dst, mask32;
  std::vector<uint8_t> mask8;
  int32_t weights[256];
};

// Builds the random set once per width and returns the same set afterwards, so every benchmark of
// a size draws into one shared destination. Entries are keyed by width alone, so each entry of
// kSizes needs its own width. At 4096 x 4096 each 32-bit vector holds 16,777,216 pixels, which is
// 64 MiB.
Buffers& buffers(const Size& size) {
  static std::map<int, Buffers> all;
  Buffers& b = all[size.w];
  if (b.w == 0) {
    b.w = size.w;
    b.h = size.h;
    const size_t n = static_cast<size_t>(size.w) * size.h;
    b.src.resize(n);
    b.dst.resize(n);
    b.mask32.resize(n);
    b.mask8.resize(n);
    // A linear congruential step from a fixed seed gives the same bytes on every run. dst and both
    // masks are derived from the same value as src.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1664525u + 1013904223u;
      b.src[i] = x;
      b.dst[i] = x * 2654435761u;
      b.mask32[i] = x >> 8;
      // The low byte of mask32's value, so pixman's a8 mask and our 32-bit mask start from the
      // same bits.
      b.mask8[i] = static_cast<uint8_t>(x >> 8);
    }
    // Uses the same arguments as content_buffers, so random and picture rows share one rule
    // setting.
    zv::build_mask_table(b.weights, 128, 64, 256);
  }
  return b;
}

// Ours: one draw over every row.
void run_ours(benchmark::State& state, const Size& size, DrawVariant variant, int mode,
              int opacity) {
  Buffers& b = buffers(size);
  zv::DrawRows job;
  job.variant = variant;
  job.mode = mode;
  job.opacity = opacity;
  job.dst = reinterpret_cast<uint8_t*>(b.dst.data());
  job.src = reinterpret_cast<const uint8_t*>(b.src.data());
  job.mask = reinterpret_cast<const uint8_t*>(b.mask32.data());
  // All three planes are packed rows of w pixels at 4 bytes each, so one stride serves them all.
  job.dst_stride = job.src_stride = job.mask_stride = b.w * 4;
  job.weights = b.weights;
  job.row_bytes = static_cast<size_t>(b.w) * 4;
  for (auto _ : state) {
    // Draws rows 0 to h-1 in one call. dst is not restored between iterations, so each pass draws
    // over the previous result.
    zv::draw_rows(job, 0, b.h);
    // Keeps the stores into dst from being treated as unused.
    benchmark::ClobberMemory();
  }
  // Items are pixels, so the items_per_second counter that TableReporter reads is pixels per
  // second.
  state.SetItemsProcessed(state.iterations() * b.w * b.h);
}

void run_memcpy(benchmark::State& state, const Size& size) {
  Buffers& b = buffers(size);
  for (auto _ : state) {
    // The same byte count as one full picture: pixels times 4.
    std::memcpy(b.dst.data(), b.src.data(), b.dst.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * b.w * b.h);
}

// Selects no mask, a solid fill carrying the opacity, or the 8-bit rule bytes.
enum class PixmanMask { none, solid, a8 };

void run_pixman(benchmark::State& state, const Size& size, pixman_op_t op, pixman_format_code_t fmt,
                PixmanMask mask_kind, int opacity) {
  Buffers& b = buffers(size);
  // pixman wraps the vectors' storage, so both libraries read and write the same memory. The
  // stride is given in bytes.
  pixman_image_t* src = pixman_image_create_bits(fmt, b.w, b.h, b.src.data(), b.w * 4);
  pixman_image_t* dst = pixman_image_create_bits(fmt, b.w, b.h, b.dst.data(), b.w * 4);
  pixman_image_t* mask = nullptr;
  if (mask_kind == PixmanMask::solid) {
    // Scales our 0..256 opacity to pixman's 16-bit channel. 128 gives 128*65535/256 = 32767, and
    // 256 gives 65535. All four channels carry the value, so the mask scales every component.
    const uint16_t a = static_cast<uint16_t>(opacity * 0xFFFF / 256);
    const pixman_color_t c = {a, a, a, a};
    mask = pixman_image_create_solid_fill(&c);
  } else if (mask_kind == PixmanMask::a8) {
    // The stride is b.w because each pixel is one byte. The pointer is cast because create_bits
    // takes a uint32_t pointer.
    mask = pixman_image_create_bits(PIXMAN_a8, b.w, b.h,
                                    reinterpret_cast<uint32_t*>(b.mask8.data()), b.w);
  }
  for (auto _ : state) {
    // Composites the whole picture, with source, mask and destination all starting at the origin.
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, b.w, b.h);
    benchmark::ClobberMemory();
  }
  // The images are released only after timing. The pixel storage stays owned by buffers().
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * b.w * b.h);
}

void configure(benchmark::internal::Benchmark* b) {
  // Five repetitions with only the aggregates reported; the median among them is what
  // TableReporter keeps. Each repetition runs for at least 0.2 s.
  b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.2)->Unit(benchmark::kMillisecond);
}

// The normal-mode kernels and their plain AVX2 forms, on random bytes (where the short forms
// for flat alpha and flat rule weights find nothing) and on the demo's pictures tiled over the
// frame (a sprite over a background, the background as the rule).
enum class Content { random, picture };
// Also the row order of the normal-mode table.
constexpr Content kContents[] = {Content::random, Content::picture};
const char* content_name(Content c) {
  return c == Content::random ? "random" : "picture";
}

// Yields an empty vector when the file cannot be opened, because the stream then gives no
// characters.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A demo picture repeated over w x h pixels (empty when it does not decode).
std::vector<uint32_t> tiled_picture(const char* name, int w, int h) {
  // ZV_DEMO_DIR has to be defined when this file is compiled.
  const std::vector<uint8_t> file = read_bytes(std::string(ZV_DEMO_DIR) + "/cg/" + name);
  zv::Picture pic;
  if (file.empty() || !zv::decode_png(file.data(), file.size(), pic).ok()) return {};
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Wraps in both directions: output row y reads picture row y % height, and column x reads
    // column x % width. For example, with an 800-pixel-wide picture, x = 900 copies column 100.
    const uint8_t* row = zv::pixel_row(pic, y % pic.height);
    for (int x = 0; x < w; ++x)
      std::memcpy(&out[static_cast<size_t>(y) * w + x], row + (x % pic.width) * 4, 4);
  }
  zv::picture_free(pic);
  return out;
}

// Picture content has its own cache, keyed by width like buffers(). Random content is passed
// straight through to the shared random set.
Buffers& content_buffers(const Size& size, Content content) {
  if (content == Content::random) return buffers(size);
  static std::map<int, Buffers> all;
  Buffers& b = all[size.w];
  if (b.w == 0) {
    b.w = size.w;
    b.h = size.h;
    b.src = tiled_picture("chara.png", b.w, b.h);
    b.dst = tiled_picture("bg.png", b.w, b.h);
    // A copy, so drawing into dst leaves the rule unchanged.
    b.mask32 = b.dst;
    // A rule half way through its transition, with a soft edge.
    zv::build_mask_table(b.weights, 128, 64, 256);
    if (b.src.empty() || b.dst.empty()) {
      std::fprintf(stderr, "the demo pictures did not load; picture rows use random bytes\n");
      // Copies the whole random set, vectors and weights alike, so the picture rows still run, on
      // random bytes.
      b = buffers(size);
    }
  }
  return b;
}

// One normal-mode case. variant picks the kernel form; opacity 256 or more counts as full.
struct PlainCase {
  std::string name;
  DrawVariant variant;
  int opacity;
};

const std::vector<PlainCase>& plain_cases() {
  static const std::vector<PlainCase> all = {
      {"blend_const 128", DrawVariant::opaque, 128},
      {"blend_src_alpha", DrawVariant::src_alpha, 256},
      {"blend_src_alpha_const 128", DrawVariant::src_alpha, 128},
      {"blend_masked", DrawVariant::masked, 256},
  };
  return all;
}

// Chooses a plain routine per row. opaque uses the const blend with the opacity. masked uses the
// rule weights and ignores the opacity. src_alpha uses the plain form at 256 or more and the const
// form below that.
__attribute__((noinline)) void plain_rows(const Buffers& b, uint8_t* dst, const PlainCase& c) {
  const size_t row = static_cast<size_t>(b.w) * 4;
  const auto* src = reinterpret_cast<const uint8_t*>(b.src.data());
  const auto* mask = reinterpret_cast<const uint8_t*>(b.mask32.data());
  for (int y = 0; y < b.h; ++y) {
    const size_t o = row * static_cast<size_t>(y);
    if (c.variant == DrawVariant::opaque)
      zv::bench::avx2_blend_const(dst + o, src + o, c.opacity, row);
    else if (c.variant == DrawVariant::masked)
      zv::bench::avx2_blend_masked(dst + o, src + o, mask + o, b.weights, row);
    else if (c.opacity >= 256)
      zv::bench::avx2_blend_src_alpha(dst + o, src + o, row);
    else
      zv::bench::avx2_blend_src_alpha_const(dst + o, src + o, c.opacity, row);
  }
}

// One kernel level's drawing routine over every row, as the composer calls it.
__attribute__((noinline)) void level_rows(const Buffers& b, uint8_t* dst, const PlainCase& c,
                                          zv::KernelLevel level) {
  // The middle index is fixed at 0. The last index is 1 at full opacity and 0 otherwise, the same
  // split plain_rows makes for src_alpha.
  const zv::DrawKernel k =
      zv::kernel_set(level).draw[static_cast<int>(c.variant)][0][c.opacity >= 256 ? 1 : 0];
  const size_t row = static_cast<size_t>(b.w) * 4;
  const auto* src = reinterpret_cast<const uint8_t*>(b.src.data());
  const auto* mask = reinterpret_cast<const uint8_t*>(b.mask32.data());
  for (int y = 0; y < b.h; ++y) {
    const size_t o = row * static_cast<size_t>(y);
    // Every kernel gets the full argument list; the plain forms take only the arguments they use.
    k(dst + o, src + o, mask + o, b.weights, c.opacity, row);
  }
}

// The vector levels measured beside the plain form: AVX2 and, where present, AVX-512BW.
std::vector<zv::KernelLevel> measured_levels() {
  std::vector<zv::KernelLevel> out = {zv::KernelLevel::avx2};
  // AVX2 is always listed. main reaches this path only when AVX2 is available.
  if (zv::kernel_level_available(zv::KernelLevel::avx512)) out.push_back(zv::KernelLevel::avx512);
  return out;
}

// Every form on copies of the same destination must give the same bytes.
bool plain_matches(const PlainCase& c, Content content) {
  Buffers& b = content_buffers(kSizes[0], content);
  std::vector<uint32_t> plain = b.dst;
  plain_rows(b, reinterpret_cast<uint8_t*>(plain.data()), c);
  for (zv::KernelLevel level : measured_levels()) {
    std::vector<uint32_t> ours = b.dst;
    level_rows(b, reinterpret_cast<uint8_t*>(ours.data()), c, level);
    if (ours != plain) return false;
  }
  return true;
}

// The same key is used when registering and when printing the table.
std::string plain_base(const PlainCase& c, const Size& size, Content content) {
  return c.name + " " + size.name + " " + content_name(content);
}

void run_plain(benchmark::State& state, const Size& size, Content content, const PlainCase& c) {
  Buffers& b = content_buffers(size, content);
  for (auto _ : state) {
    // Draws in place over the shared destination, like run_ours.
    plain_rows(b, reinterpret_cast<uint8_t*>(b.dst.data()), c);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * b.w * b.h);
}

void run_level(benchmark::State& state, const Size& size, Content content, const PlainCase& c,
               zv::KernelLevel level) {
  Buffers& b = content_buffers(size, content);
  for (auto _ : state) {
    level_rows(b, reinterpret_cast<uint8_t*>(b.dst.data()), c, level);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * b.w * b.h);
}

void register_plain_cases() {
  for (const PlainCase& c : plain_cases()) {
    for (Content content : kContents) {
      // A mismatch only prints a warning; the case is still registered and timed.
      if (!plain_matches(c, content))
        std::fprintf(stderr, "%s %s: the forms differ\n", c.name.c_str(), content_name(content));
      for (const Size& size : kSizes) {
        const std::string base = plain_base(c, size, content);
        for (zv::KernelLevel level : measured_levels()) {
          // The lambdas capture c and size by reference. This stays valid because both refer to
          // static storage: plain_cases' vector and kSizes.
          benchmark::RegisterBenchmark((base + " | " + zv::kernel_level_name(level)).c_str(),
                                       [&c, &size, content, level](benchmark::State& st) {
                                         run_level(st, size, content, c, level);
                                       })
              ->Apply(configure);
        }
        benchmark::RegisterBenchmark((base + " | plain avx2").c_str(), [&c, &size, content](
                                                                           benchmark::State& st) {
          run_plain(st, size, content, c);
        })->Apply(configure);
      }
    }
  }
}

// ours ÷ plain for each level, per case, size and content.
void print_plain_table(const std::map<std::string, double>& mpix) {
  // A name that never ran reads as 0. Without AVX-512, for example, the avx512 column and 512/pl
  // both print 0.
  auto at = [&mpix](const std::string& k) {
    auto it = mpix.find(k);
    return it == mpix.end() ? 0.0 : it->second;
  };
  std::printf("\n%-44s %8s %8s %8s %8s %8s\n", "normal mode (Mpixel/s, median)", "avx2", "avx512",
              "plain", "avx2/pl", "512/pl");
  for (const PlainCase& c : plain_cases()) {
    for (Content content : kContents) {
      for (const Size& size : kSizes) {
        const std::string base = plain_base(c, size, content);
        // These suffixes have to match kernel_level_name's output, or the level columns stay at 0.
        const double v2 = at(base + " | avx2"), v5 = at(base + " | avx512");
        const double ref = at(base + " | plain avx2");
        std::printf("%-44s %8.0f %8.0f %8.0f %8.2f %8.2f\n", base.c_str(), v2, v5, ref,
                    ref > 0 ? v2 / ref : 0, ref > 0 ? v5 / ref : 0);
      }
    }
  }
}

// Our draw setup paired with the pixman operator, format and mask it is compared against.
struct Case {
  std::string name;
  DrawVariant variant;
  int mode, opacity;
  pixman_op_t op;
  pixman_format_code_t fmt;
  PixmanMask mask;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"source alpha, normal", DrawVariant::src_alpha, 0, 256, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8,
       PixmanMask::none},
      {"source alpha, normal, opacity 128", DrawVariant::src_alpha, 0, 128, PIXMAN_OP_OVER,
       PIXMAN_a8r8g8b8, PixmanMask::solid},
      {"opaque copy", DrawVariant::opaque, 0, 256, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8,
       PixmanMask::none},
      {"opaque, opacity 128", DrawVariant::opaque, 0, 128, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8,
       PixmanMask::solid},
      {"rule mask, normal", DrawVariant::masked, 0, 256, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8,
       PixmanMask::a8},
      {"add", DrawVariant::opaque, 1, 256, PIXMAN_OP_ADD, PIXMAN_a8r8g8b8, PixmanMask::none},
      {"multiply", DrawVariant::src_alpha, 3, 256, PIXMAN_OP_MULTIPLY, PIXMAN_a8r8g8b8,
       PixmanMask::none},
      {"screen", DrawVariant::src_alpha, 5, 256, PIXMAN_OP_SCREEN, PIXMAN_a8r8g8b8,
       PixmanMask::none},
      {"overlay", DrawVariant::src_alpha, 10, 256, PIXMAN_OP_OVERLAY, PIXMAN_a8r8g8b8,
       PixmanMask::none},
      {"soft light", DrawVariant::src_alpha, 15, 256, PIXMAN_OP_SOFT_LIGHT, PIXMAN_a8r8g8b8,
       PixmanMask::none},
  };
  return all;
}

// Collects the medians for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Forwards to the console first, so the usual output is unchanged, then keeps only the median
  // rows. For example, 250,000,000 items/s is stored as 250.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.aggregate_name != "median") continue;
      auto it = r.counters.find("items_per_second");
      // function_name carries the name given at registration, which is the key the tables build.
      if (it != r.counters.end()) mpix[r.run_name.function_name] = it->second.value / 1e6;
    }
  }
  std::map<std::string, double> mpix;
};

}  // namespace

int main(int argc, char** argv) {
  // Row operations are selected before any benchmark runs. The installed level is added to the
  // run's context.
  zv::select_row_ops();
  const zv::KernelLevel installed = zv::installed_kernel_level();
  const char* level = zv::kernel_level_name(installed);
  for (const Size& size : kSizes) {
    for (const Case& c : cases()) {
      const std::string base = c.name + " " + size.name;
      // Ours and pixman are registered as a pair whose names differ only in the suffix; the
      // closing table looks both up by that suffix.
      benchmark::RegisterBenchmark((base + " | ours").c_str(), [&c, &size](benchmark::State& st) {
        run_ours(st, size, c.variant, c.mode, c.opacity);
      })->Apply(configure);
      benchmark::RegisterBenchmark((base + " | pixman").c_str(), [&c, &size](benchmark::State& st) {
        run_pixman(st, size, c.op, c.fmt, c.mask, c.opacity);
      })->Apply(configure);
    }
    benchmark::RegisterBenchmark((std::string("memcpy ") + size.name + " | ours").c_str(),
                                 [&size](benchmark::State& st) { run_memcpy(st, size); })
        ->Apply(configure);
  }
  // The plain forms are AVX2 code, so their rows exist only where AVX2 is available.
  const bool plain = zv::kernel_level_available(zv::KernelLevel::avx2);
  if (plain) register_plain_cases();
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("kernel level", level);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-44s %12s %12s %8s\n", "case (Mpixel/s, median)", "ours", "pixman", "ratio");
  for (const Size& size : kSizes) {
    // operator[] inserts 0 for names that did not run, for instance when filtered out, and the
    // ratio then prints 0.
    const double copy = reporter.mpix[std::string("memcpy ") + size.name + " | ours"];
    for (const Case& c : cases()) {
      const std::string base = c.name + " " + size.name;
      const double ours = reporter.mpix[base + " | ours"];
      const double px = reporter.mpix[base + " | pixman"];
      std::printf("%-44s %12.0f %12.0f %8.2f\n", base.c_str(), ours, px, px > 0 ? ours / px : 0);
    }
    // Our opaque copy at this size, set against memcpy of the same bytes.
    const double opaque = reporter.mpix[std::string("opaque copy ") + size.name + " | ours"];
    std::printf("%-44s %12.0f %12s %8.2f  (opaque copy / memcpy)\n",
                (std::string("memcpy ") + size.name).c_str(), copy, "-",
                copy > 0 ? opaque / copy : 0);
  }
  if (plain) print_plain_table(reporter.mpix);
  benchmark::Shutdown();
  return 0;
}
