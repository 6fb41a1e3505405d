// Layer pictures saved with zlib level 9 against libdeflate level 12 (time, and the record size
// as the "bytes" counter), for 1280 x 720 and 1920 x 1080 pictures; and loading a save of 100
// variables and 10 layers against only reading the same file's bytes from disk, the fixed cost
// any load pays.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/codecs.h"
#include "storage/save_data.h"
#include "storage/save_format.h"

namespace {

using namespace zv;

// A picture like a game's backgrounds: smooth gradients, a few hard-edged shapes and a little
// noise in the low bits.
std::vector<uint8_t> picture(int w, int h, uint32_t seed) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  uint32_t x = seed;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w; ++i) {
      x = x * 1103515245u + 12345u;
      uint8_t* p = &px[(size_t(y) * w + i) * 4];
      const bool shape = ((i / 97 + y / 61) % 5 == 0) ||
                         (i - w / 2) * (i - w / 2) + (y - h / 2) * (y - h / 2) < h * h / 16;
      const uint8_t noise = static_cast<uint8_t>((x >> 29) & 3);
      p[0] = static_cast<uint8_t>((shape ? 200 : i * 255 / w) + noise);
      p[1] = static_cast<uint8_t>((shape ? 40 : y * 255 / h) + noise);
      p[2] = static_cast<uint8_t>(((i + y) * 255 / (w + h)) ^ (shape ? 0x55 : 0));
      p[3] = 0xFF;
    }
  }
  return px;
}

void BM_SaveLayer(benchmark::State& state) {
  load_components();
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto coder = state.range(2) ? save::LayerCoder::Deflate12 : save::LayerCoder::Zlib9;
  const std::vector<uint8_t> px = picture(w, h, 7);
  std::vector<uint8_t> rec;
  for (auto _ : state) {
    if (save::layer_record(w, h, px.data(), rec, coder) != 0) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(rec.data());
  }
  state.counters["bytes"] = static_cast<double>(rec.size());
  state.SetLabel(state.range(2) ? "libdeflate 12" : "zlib 9");
}
BENCHMARK(BM_SaveLayer)
    ->ArgsProduct({{1280}, {720}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 100 integer arrays of 100 values (DNO 1-100) and 10 pictures of 640 x 360 (DNO 101-110).
struct SaveFixture {
  std::string path;
  SaveFixture() {
    load_components();
    char tmpl[] = "/tmp/zvbenchsaveXXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/bench.sd";
    reset_save_data();
    std::vector<int64_t> values(100);
    uint32_t n = 100;
    for (int d = 1; d <= 100; ++d) {
      for (size_t i = 0; i < values.size(); ++i) values[i] = int64_t(d) * 1000 + int64_t(i);
      save::variable_record(uint16_t(999 + d), {1, 1, &n, 100, values.data(), nullptr, nullptr},
                            save_data().slots[d]);
    }
    for (int d = 101; d <= 110; ++d) {
      std::vector<uint8_t> px = picture(640, 360, uint32_t(d));
      save::layer_record(640, 360, px.data(), save_data().slots[d]);
    }
    write_save_file(path, nullptr, nullptr);
  }
  ~SaveFixture() {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
};

SaveFixture& fixture() {
  static SaveFixture f;
  return f;
}

void BM_LoadSave(benchmark::State& state) {
  const std::string& path = fixture().path;
  LoadedRecord rec;
  save::VariableData v;
  save::LayerData l;
  for (auto _ : state) {
    for (int d = 1; d <= 110; ++d) {
      if (read_save_record(path, d, rec) != 0) state.SkipWithError("read failed");
      int r = d <= 100 ? save::decode_variable(rec.header, rec.payload.data(), v)
                       : save::decode_layer(rec.header, rec.payload.data(), l);
      if (r != 0) state.SkipWithError("decode failed");
    }
  }
}
BENCHMARK(BM_LoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same file's bytes read from disk, nothing decoded.
void BM_ReadSaveBytes(benchmark::State& state) {
  const std::string& path = fixture().path;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    platform::ReadFile f;
    if (!platform::open_read_file(path, f)) state.SkipWithError("open failed");
    bytes.resize(f.size);
    platform::read_file_at(f, 0, bytes.data(), bytes.size());
    platform::close_read_file(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadSaveBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
