// Edit to first frame: the engine started in development mode on the demo's sources (it compiles
// them through the compiler link) until its first frame has run, against the compiler writing
// zvbin/ followed by the engine started on the compiled files. The ratio is link ÷ separate runs
// (below 1.10: the link adds under 10 % over compiling and running one after the other).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::string g_root;
double g_best[2] = {1e30, 1e30};  // seconds: link, separate

std::string copy_demo(const std::string& name) {
  std::string dir = g_root + name;
  fs::copy(ZV_DEMO, dir, fs::copy_options::recursive);
  return dir;
}

bool run(const std::vector<std::string>& args) {
  std::vector<std::string> rest(args.begin() + 1, args.end());
  int pid = zv::platform::launch_process(args[0], rest);
  return pid > 0 && zv::platform::wait_process(pid) == 0;
}

template <typename Body>
void timed(benchmark::State& state, int which, Body body) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!body()) {
      state.SkipWithError("a run failed");
      return;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    g_best[which] = std::min(g_best[which], s);
  }
}

void BM_DevelopmentModeFirstFrame(benchmark::State& state) {
  static const std::string game = copy_demo("dev");
  static const bool ready = run({ZV_ZVCOM, "init", game});
  if (!ready) return state.SkipWithError("zvcom init failed");
  timed(state, 0, [] { return run({ZV_ZORVEX, "--headless", "--frames", "1", game}); });
}

void BM_CompileThenPrebuiltFirstFrame(benchmark::State& state) {
  static const std::string game = copy_demo("pre");
  timed(state, 1, [] {
    return run({ZV_ZVCOM, "-o", game + "/zvbin", game + "/game.zvp"}) &&
           run({ZV_ZORVEX, "--headless", "--prebuilt", "--frames", "1", game});
  });
}

BENCHMARK(BM_DevelopmentModeFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileThenPrebuiltFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/zvbench_devXXXXXX";
  g_root = std::string(mkdtemp(tmpl)) + "/";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_best[0] < 1e30 && g_best[1] < 1e30) {
    std::printf(
        "\nedit to first frame, best of each: link %.1f ms, zvcom + --prebuilt %.1f ms, "
        "ratio %.3f\n",
        g_best[0] * 1e3, g_best[1] * 1e3, g_best[0] / g_best[1]);
  }
  fs::remove_all(g_root);
  return 0;
}
