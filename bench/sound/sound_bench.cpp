// Ogg Vorbis decoding through the engine's path (libvorbisfile on memory, 4096-byte reads, as
// the sound thread does) against `oggdec` decoding the same file to /dev/null, and the mixer
// with 32 voices resampled to 48 kHz. After the runs the program prints the decoding ratio
// (oggdec's time / ours: above 1 means faster than oggdec) and the mixer's share of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/ogg_stream.h"
#include "sound/voice.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
  double seconds = 0;
  int64_t runs = 0;
  double per_run() const { return runs ? seconds / static_cast<double>(runs) : 0; }
};
Timing g_ours, g_oggdec, g_mix;

// 30 seconds of 44.1 kHz stereo music-like tones, encoded once per machine.
const std::string& ogg_file() {
  static const std::string path = [] {
    fs::path dir = fs::temp_directory_path() / "zv_bench_sound";
    fs::create_directories(dir);
    fs::path ogg = dir / "long.ogg";
    if (!fs::exists(ogg)) {
      std::string wav = (dir / "long.wav").string();
      std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                        "' synth 30 pluck C3 pluck E4 tremolo 3 60 vol 0.6 && oggenc -Q -q 5 -o '" +
                        ogg.string() + "' '" + wav + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", ogg.c_str());
    }
    return ogg.string();
  }();
  return path;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_VorbisDecodeOurs(benchmark::State& state) {
  std::vector<uint8_t> file = read_all(ogg_file());
  std::vector<uint8_t> buf(4096);
  int64_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    zv::sound::OggDecoder* d = nullptr;
    if (zv::sound::ogg_open(file.data(), file.size(), d) != 0) {
      state.SkipWithError("cannot open the Ogg file");
      return;
    }
    for (long n; (n = zv::sound::ogg_read(d, buf.data(), 4096)) > 0;) bytes += n;
    zv::sound::ogg_close(d);
    g_ours.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_ours.runs;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_VorbisDecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VorbisDecodeOggdec(benchmark::State& state) {
  std::string cmd = "oggdec -Q -R -o /dev/null '" + ogg_file() + "'";
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("oggdec failed (is vorbis-tools installed?)");
      return;
    }
    g_oggdec.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_oggdec.runs;
  }
}
BENCHMARK(BM_VorbisDecodeOggdec)->Unit(benchmark::kMillisecond)->UseRealTime();

// 32 voices of 44.1 kHz stereo 16-bit, each at its own volume and pan, mixed 1024 frames at a
// time (one device callback) at 48 kHz.
void BM_Mix32Voices(benchmark::State& state) {
  constexpr int kFrames = 1024;
  for (int i = 0; i < 32; ++i) {
    int v = zv::sound::voice_create({2, 44100, 16}, 44100 * 4);
    zv::sound::VoiceRegions r;
    zv::sound::voice_lock(v, 0, 44100 * 4, r);
    for (uint32_t b = 0; b < r.first_size; ++b) r.first[b] = static_cast<uint8_t>(b * 7 + i);
    zv::sound::voice_unlock(v);
    zv::sound::voice_set_volume(v, -100 * i);
    zv::sound::voice_set_pan(v, 300 * (i - 16));
    zv::sound::voice_set_frequency(v, 44100 + 37 * i);
    zv::sound::voice_play(v);
  }
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    auto t0 = Clock::now();
    zv::sound::mix_voices(out.data(), kFrames, 48000);
    benchmark::DoNotOptimize(out.data());
    g_mix.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_mix.runs;
  }
  zv::sound::release_all_voices();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ours.runs && g_oggdec.runs) {
    std::printf("Vorbis decoding, oggdec's time / ours: %.2f (%.1f ms against %.1f ms)\n",
                g_oggdec.per_run() / g_ours.per_run(), g_ours.per_run() * 1e3,
                g_oggdec.per_run() * 1e3);
  }
  if (g_mix.runs) {
    double share = g_mix.per_run() * (48000.0 / 1024.0) * 100.0;
    std::printf("Mixing 32 voices at 48 kHz: %.2f %% of one core\n", share);
  }
  return 0;
}
