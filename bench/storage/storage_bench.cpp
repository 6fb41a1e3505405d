// Pack survey, lookups, reads from a pack against the same files loose (same loader, warm), and
// the two inflaters on the same entries. Compare the pairs as ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/codecs.h"
#include "storage/loader.h"
#include "storage/pack.h"
#include "storage/pack_writer.h"
#include "storage/paths.h"

namespace {

using namespace zv;

std::string make_dir() {
  char tmpl[] = "/tmp/zvbenchXXXXXX";
  // mkdtemp fills in the XXXXXX of the buffer in place. The trailing slash lets callers append
  // file names directly.
  return std::string(mkdtemp(tmpl)) + "/";
}

void write_file(const std::string& path, const std::vector<uint8_t>& data) {
  // The parent folders are made first, so nested names such as "scr/s0.txt" can be written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// Builds n bytes from words picked by a linear congruential generator, with the last word cut at
// n. The same seed always gives the same bytes.
std::vector<uint8_t> text_like(size_t n, uint32_t seed) {
  static const char* words[] = {"layer ", "image ", "text ", "sound ", "wait ", "jump ", "\r\n"};
  std::vector<uint8_t> v;
  uint32_t x = seed;
  while (v.size() < n) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % 7];
    v.insert(v.end(), w, w + std::strlen(w));
  }
  v.resize(n);
  return v;
}

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Only the top byte of each step is kept, because the low bits of this generator repeat with
    // short periods. The result hardly compresses.
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// 100 packs of 2,000 entries each.
struct SurveyFixture {
  std::string dir = make_dir();
  std::vector<std::string> names;
  SurveyFixture() {
    for (int p = 0; p < 100; ++p) {
      // Every entry holds one byte and is stored uncompressed (compression 0), so the survey's
      // cost is all in the index of 2,000 names per pack.
      std::vector<PackSource> src(2000);
      for (int i = 0; i < 2000; ++i) {
        src[i].name = "cg\\p" + std::to_string(p) + "\\img" + std::to_string(i) + ".png";
        src[i].data = {static_cast<uint8_t>(i)};
        src[i].compression = 0;
        names.push_back(src[i].name);
      }
      std::vector<uint8_t> out;
      std::string error;
      PackWriteOptions o;
      o.recovery = false;
      build_pack(std::move(src), o, out, error);
      write_file(dir + "p" + std::to_string(p) + ".zpf", out);
    }
  }
  ~SurveyFixture() { std::filesystem::remove_all(dir); }
};

// The fixture is a function-local static, so the 100 packs are written once on first use and
// shared by the survey and lookup benchmarks. They are removed when the program exits.
SurveyFixture& survey_fixture() {
  static SurveyFixture f;
  return f;
}

void quiet() {
  // The static initialiser runs load_components once per process, however many benchmarks call
  // quiet.
  static bool done = [] {
    load_components();
    return true;
  }();
  (void)done;
}

void BM_Survey100Packs200kEntries(benchmark::State& state) {
  quiet();
  SurveyFixture& f = survey_fixture();
  for (auto _ : state) benchmark::DoNotOptimize(survey_pack_folder(f.dir));
  // The count is read after the last timed survey and should be 100 × 2,000 = 200,000.
  state.counters["entries"] = static_cast<double>(pack_index().entries.size());
}
BENCHMARK(BM_Survey100Packs200kEntries)->Unit(benchmark::kMillisecond);

void BM_LookupFound(benchmark::State& state) {
  quiet();
  SurveyFixture& f = survey_fixture();
  survey_pack_folder(f.dir);
  size_t i = 0;
  PackHit hit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pack_lookup(f.names[i], hit));
    // 7919 is a prime that divides neither 2 nor 5, so it shares no factor with 200,000. Stepping
    // by it therefore reaches every name once per cycle, in an order that jumps across packs.
    i = (i + 7919) % f.names.size();
  }
}
BENCHMARK(BM_LookupFound)->Iterations(1000000);

void BM_LookupMissing(benchmark::State& state) {
  quiet();
  SurveyFixture& f = survey_fixture();
  survey_pack_folder(f.dir);
  std::vector<std::string> missing;
  // These names sit under the folder "none", which no pack contains, so every lookup misses.
  for (int i = 0; i < 1000; ++i) missing.push_back("cg\\none\\img" + std::to_string(i) + ".png");
  size_t i = 0;
  PackHit hit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pack_lookup(missing[i], hit));
    i = (i + 1) % missing.size();
  }
}
BENCHMARK(BM_LookupMissing)->Iterations(1000000);

// 1,800 small compressible entries and 200 large incompressible ones, as a pack and loose.
struct ReadFixture {
  std::string packed = make_dir();
  std::string loose = make_dir();
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> zstreams;  // the compressed small entries
  std::vector<size_t> zsizes;
  ReadFixture() {
    std::vector<PackSource> src;
    for (int i = 0; i < 2000; ++i) {
      PackSource s;
      bool small = i < 1800;
      s.name =
          small ? "scr\\s" + std::to_string(i) + ".txt" : "bgm\\b" + std::to_string(i) + ".ogg";
      // Small entries are text of 2,000 to 8,000 bytes (i = 13 gives 2000 + 6 × 1000 = 8000) and
      // use compression 1. Large entries are 256 KiB of noise, stored as they are.
      s.data = small ? text_like(2000 + (i % 7) * 1000, i) : noise(256 * 1024, i);
      s.compression = small ? 1 : 0;
      // replace returns the name itself, so the loose copy is written at "scr/s0.txt". The next
      // line puts the backslash back before the name goes into names and the pack.
      write_file(loose + s.name.replace(s.name.find('\\'), 1, "/"), s.data);
      s.name.replace(s.name.find('/'), 1, "\\");
      names.push_back(s.name);
      if (small) {
        std::vector<uint8_t> z(components().zlib.bound(s.data.size()));
        size_t n = z.size();
        // n enters as the buffer's bound and comes back as the compressed length, which the
        // following resize keeps.
        components().zlib.compress(z.data(), &n, s.data.data(), s.data.size(), 9);
        z.resize(n);
        zstreams.push_back(std::move(z));
        zsizes.push_back(s.data.size());
      }
      src.push_back(std::move(s));
    }
    std::vector<uint8_t> out;
    std::string error;
    build_pack(std::move(src), PackWriteOptions{}, out, error);
    write_file(packed + "data.zpf", out);
  }
  ~ReadFixture() {
    std::filesystem::remove_all(packed);
    std::filesystem::remove_all(loose);
  }
};

ReadFixture& read_fixture() {
  quiet();
  static ReadFixture f;
  return f;
}

void read_all(benchmark::State& state, bool from_pack, bool thread) {
  ReadFixture& f = read_fixture();
  // For loose reads the survey is pointed at a new, empty directory instead of the pack folder, so
  // the reads are served from the loose files under the resource root.
  survey_pack_folder(from_pack ? f.packed : make_dir());
  set_resource_root(from_pack ? f.packed : f.loose);
  // Clearing the cache keeps paths resolved by a previous benchmark, under the other root, from
  // carrying over.
  clear_path_cache();
  // The stop flag is never set and is static, so it stays alive for as long as the read thread may
  // look at it.
  static std::atomic<bool> never{false};
  if (thread) start_file_read_thread(&never, true);
  std::vector<uint8_t> out;
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& n : f.names) {
      if (!read_resource(n, out)) state.SkipWithError("read failed");
      bytes += out.size();
    }
  }
  if (thread) stop_file_read_thread();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Read2000FromPack(benchmark::State& s) {
  read_all(s, true, false);
}
void BM_Read2000Loose(benchmark::State& s) {
  read_all(s, false, false);
}
void BM_Read2000FromPackOnReadThread(benchmark::State& s) {
  read_all(s, true, true);
}
void BM_Read2000LooseOnReadThread(benchmark::State& s) {
  read_all(s, false, true);
}
BENCHMARK(BM_Read2000FromPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read2000Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read2000FromPackOnReadThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read2000LooseOnReadThread)->Unit(benchmark::kMillisecond);

void inflate_all(benchmark::State& state,
                 int (*inflate)(uint8_t*, size_t*, const uint8_t*, size_t)) {
  ReadFixture& f = read_fixture();
  // 16,384 bytes holds the largest small entry (8,000 bytes). n goes in as the known inflated
  // size, and whatever inflate leaves in it is added to the byte count.
  std::vector<uint8_t> out(16384);
  size_t bytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < f.zstreams.size(); ++i) {
      size_t n = f.zsizes[i];
      inflate(out.data(), &n, f.zstreams[i].data(), f.zstreams[i].size());
      bytes += n;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
void BM_InflateZlib(benchmark::State& s) {
  inflate_all(s, zlib_decompress_zlib);
}
void BM_InflateLibdeflate(benchmark::State& s) {
  inflate_all(s, zlib_decompress_libdeflate);
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateLibdeflate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
