// A 720p Ogg Theora movie decoded and converted to BGRA frame by frame through the player's path
// (pages from memory, every frame decoded, each one converted into a layer-sized picture) against
// `ffmpeg -threads 1 -benchmark -i F -f null -pix_fmt bgra -` on the same file. Both are timed in
// processor time (ours: this thread's; ffmpeg's: the utime and stime it reports, its start-up
// included), which stays fair on a loaded machine; the real times are printed too. After the runs
// the program prints our time over ffmpeg's: 1 or below means at least as fast. The decoding and
// the conversion alone are measured as well, to show where the time goes.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/theora_convert.h"
#include "movie/theora_stream.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
  double seconds = 0, cpu_seconds = 0;
  int64_t frames = 0;
  double per_frame() const { return frames ? seconds / static_cast<double>(frames) : 0; }
  double cpu_per_frame() const { return frames ? cpu_seconds / static_cast<double>(frames) : 0; }
};

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
Timing g_ours, g_ffmpeg;

// Four seconds of 1280 x 720 at 30 fps, encoded once per machine.
const std::string& movie_file() {
  static const std::string path = [] {
    fs::path dir = fs::temp_directory_path() / "zv_bench_movie";
    fs::create_directories(dir);
    fs::path ogv = dir / "m720.ogv";
    if (!fs::exists(ogv)) {
      std::string cmd =
          "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=4 "
          "-pix_fmt yuv420p -c:v libtheora -q:v 7 '" +
          ogv.string() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", ogv.c_str());
    }
    return ogv.string();
  }();
  return path;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame of the movie decoded, converted when `convert`; returns the frames shown.
int64_t play_through(const std::vector<uint8_t>& file, std::vector<uint8_t>& picture,
                     bool convert) {
  zv::TheoraStream s;
  if (zv::open_theora_stream(s, file.data(), file.size()) != zv::TheoraOpen::kOk) return -1;
  int64_t frames = 0;
  for (int64_t n = 0; n < s.total_frames; ++n) {
    zv::YCbCrView v;
    if (zv::decode_theora_frame(s, n, v) != 1) continue;
    if (convert) zv::convert_ycbcr_to_bgra(v, picture.data(), 1280 * 4, 1280, 720);
    ++frames;
  }
  zv::close_theora_stream(s);
  return frames;
}

void run_ours(benchmark::State& state, bool convert, Timing* timing) {
  const std::vector<uint8_t> file = read_all(movie_file());
  std::vector<uint8_t> picture(1280 * 720 * 4);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    const int64_t frames = play_through(file, picture, convert);
    if (frames < 0) {
      state.SkipWithError("cannot open the movie");
      return;
    }
    benchmark::DoNotOptimize(picture.data());
    if (timing) {
      timing->cpu_seconds += thread_cpu_seconds() - c0;
      timing->seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      timing->frames += frames;
    }
    state.counters["frames"] = static_cast<double>(frames);
  }
}

void BM_TheoraOurs(benchmark::State& state) {
  run_ours(state, true, &g_ours);
}
BENCHMARK(BM_TheoraOurs)->Unit(benchmark::kMillisecond);

void BM_TheoraDecodeOnly(benchmark::State& state) {
  run_ours(state, false, nullptr);
}
BENCHMARK(BM_TheoraDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_ConvertOneFrame(benchmark::State& state) {
  const std::vector<uint8_t> file = read_all(movie_file());
  std::vector<uint8_t> picture(1280 * 720 * 4);
  zv::TheoraStream s;
  zv::YCbCrView v;
  if (zv::open_theora_stream(s, file.data(), file.size()) != zv::TheoraOpen::kOk ||
      zv::decode_theora_frame(s, 0, v) != 1) {
    state.SkipWithError("cannot open the movie");
    return;
  }
  for (auto _ : state) {
    zv::convert_ycbcr_to_bgra(v, picture.data(), 1280 * 4, 1280, 720);
    benchmark::DoNotOptimize(picture.data());
  }
  zv::close_theora_stream(s);
}
BENCHMARK(BM_ConvertOneFrame)->Unit(benchmark::kMicrosecond);

// ffmpeg's -benchmark figures: real time and processor time (user and system); false when
// they are missing.
bool ffmpeg_times(const std::string& cmd, double& real, double& cpu, int64_t& frames) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (pclose(p) != 0) return false;
  const size_t r = out.rfind("rtime="), u = out.rfind("utime="), st = out.rfind("stime=");
  const size_t f = out.rfind("frame=");
  if (r == std::string::npos || u == std::string::npos || st == std::string::npos) return false;
  if (f != std::string::npos) frames = std::atoll(out.c_str() + f + 6);
  real = std::atof(out.c_str() + r + 6);
  cpu = std::atof(out.c_str() + u + 6) + std::atof(out.c_str() + st + 6);
  return true;
}

void BM_TheoraFfmpeg(benchmark::State& state) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -threads 1 -benchmark -i '" + movie_file() +
                          "' -f null -pix_fmt bgra - 2>&1";
  for (auto _ : state) {
    int64_t frames = 0;
    double real = 0, cpu = 0;
    if (!ffmpeg_times(cmd, real, cpu, frames)) {
      state.SkipWithError("ffmpeg failed (is it installed?)");
      return;
    }
    state.SetIterationTime(cpu);
    g_ffmpeg.seconds += real;
    g_ffmpeg.cpu_seconds += cpu;
    g_ffmpeg.frames += frames;
    state.counters["frames"] = static_cast<double>(frames);
  }
}
BENCHMARK(BM_TheoraFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ours.frames && g_ffmpeg.frames) {
    std::printf(
        "720p Theora to BGRA per frame, our processor time / ffmpeg's: %.2f (%.2f ms "
        "against %.2f ms); real time: %.2f (%.2f ms against %.2f ms)\n",
        g_ours.cpu_per_frame() / g_ffmpeg.cpu_per_frame(), g_ours.cpu_per_frame() * 1e3,
        g_ffmpeg.cpu_per_frame() * 1e3, g_ours.per_frame() / g_ffmpeg.per_frame(),
        g_ours.per_frame() * 1e3, g_ffmpeg.per_frame() * 1e3);
  }
  return 0;
}
