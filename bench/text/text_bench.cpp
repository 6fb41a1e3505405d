// Glyphs against FreeType in the same run, with the same font and the same characters:
//  - cached 24-pixel glyph stamps per second (ours) against FreeType loading and rendering each
//    glyph (FT_Load_Char + FT_Render_Glyph, anti-aliased) at the same cell size;
//  - the first draw of a 40-character Japanese line with an empty cache against FreeType
//    rendering the same 40 characters.
// The lines at the end give the ratios from CPU time (per core, as the machine may be shared):
// ours / FreeType speed for the stamps, ours / FreeType time for the first draw. The stamps also
// count the allocations per cached stamp.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "support/allocation_count.h"
#include "text/font_list.h"
#include "text/glyph_cache.h"
#include "text/glyphs.h"

namespace {

using namespace zv;

constexpr int kSize = 24;
// 40 characters of a Japanese message line, CP932.
const std::string kLine = utf8_to_cp932(
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ");

struct Chars {
  std::vector<uint16_t> codes;
  std::vector<uint32_t> points;
};

const Chars& line_chars() {
  static Chars c = [] {
    Chars out;
    std::string utf8 = cp932_to_utf8(kLine);
    for (size_t i = 0; i < kLine.size();) {
      size_t n = 1;
      out.codes.push_back(next_char(kLine, i, &n));
      i += n;
    }
    for (size_t i = 0; i < utf8.size();) {
      auto u = static_cast<unsigned char>(utf8[i]);
      int n = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
      uint32_t cp = n == 1 ? u : u & (0xFF >> (n + 1));
      for (int k = 1; k < n; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
      out.points.push_back(cp);
      i += n;
    }
    return out;
  }();
  return c;
}

bool start() {
  static bool ok = [] {
    start_fonts();
    FontSlot& s = current_slot();
    s.size = s.height = kSize;
    return !font_list().empty();
  }();
  return ok;
}

// FreeType's face of the slot's font sized to the same cell (Windows ascent plus descent).
struct Reference {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Reference() {
    const FontEntry& e = font_list()[current_slot().font];
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, e.regular.file.c_str(), e.regular.index, &face);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    long cell = os2 ? os2->usWinAscent + os2->usWinDescent : face->units_per_EM;
    FT_Set_Char_Size(face, 0, int64_t{kSize} * face->units_per_EM * 64 / cell, 72, 72);
  }
  ~Reference() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  void render(uint32_t cp) {
    FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
};

std::vector<uint8_t> g_pixels(64 * 64 * 4);

void BM_CachedStamp_Ours(benchmark::State& state) {
  if (!start()) return state.SkipWithError("no fonts");
  TextSurface s{g_pixels.data(), 64, 64};
  const Chars& c = line_chars();
  bool inside = false;
  for (uint16_t code : c.codes) draw_char(s, code, 0, 0, 0, inside);
  uint64_t before = bench::allocations_so_far();
  size_t i = 0;
  for (auto _ : state) {
    draw_char(s, c.codes[i], 0, 0, 0, inside);
    if (++i == c.codes.size()) i = 0;
  }
  state.counters["allocs_per_stamp"] =
      static_cast<double>(bench::allocations_so_far() - before) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

void BM_CachedStamp_FreeType(benchmark::State& state) {
  if (!start()) return state.SkipWithError("no fonts");
  Reference ref;
  const Chars& c = line_chars();
  size_t i = 0;
  for (auto _ : state) {
    ref.render(c.points[i]);
    if (++i == c.points.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FirstLine_Ours(benchmark::State& state) {
  if (!start()) return state.SkipWithError("no fonts");
  std::vector<uint8_t> px(1000 * 32 * 4);
  TextSurface s{px.data(), 1000, 32};
  for (auto _ : state) {
    clear_glyph_cache();
    bool inside = false;
    draw_text(s, kLine, 0, 0, 0, inside);
  }
}

void BM_FirstLine_FreeType(benchmark::State& state) {
  if (!start()) return state.SkipWithError("no fonts");
  Reference ref;
  const Chars& c = line_chars();
  for (auto _ : state)
    for (uint32_t cp : c.points) ref.render(cp);
}

BENCHMARK(BM_CachedStamp_Ours);
BENCHMARK(BM_CachedStamp_FreeType);
BENCHMARK(BM_FirstLine_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLine_FreeType)->Unit(benchmark::kMicrosecond);

// Keeps each run for the ratio lines.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, Run> runs;
  void ReportRuns(const std::vector<Run>& report) override {
    ConsoleReporter::ReportRuns(report);
    for (const Run& r : report) runs[r.benchmark_name()] = r;
  }
};

double ns_per_iteration(const benchmark::BenchmarkReporter::Run& r) {
  return r.GetAdjustedCPUTime() * (r.time_unit == benchmark::kMicrosecond   ? 1e3
                                   : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                            : 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  auto has = [&](const char* n) { return c.runs.count(n) != 0; };
  if (has("BM_CachedStamp_Ours") && has("BM_CachedStamp_FreeType")) {
    double ours = ns_per_iteration(c.runs["BM_CachedStamp_Ours"]);
    double ft = ns_per_iteration(c.runs["BM_CachedStamp_FreeType"]);
    std::printf("\ncached 24-px stamps: ours %.0f/s, FreeType %.0f/s, ratio ours/FreeType %.1fx\n",
                1e9 / ours, 1e9 / ft, ft / ours);
  }
  if (has("BM_FirstLine_Ours") && has("BM_FirstLine_FreeType")) {
    double ours = ns_per_iteration(c.runs["BM_FirstLine_Ours"]);
    double ft = ns_per_iteration(c.runs["BM_FirstLine_FreeType"]);
    std::printf(
        "first draw of a 40-character line: ours %.0f us, FreeType %.0f us, time ratio "
        "ours/FreeType %.2f\n",
        ours / 1e3, ft / 1e3, ours / ft);
  }
  benchmark::Shutdown();
  return 0;
}
