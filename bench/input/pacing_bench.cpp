// Pacing accuracy on an idle loop: 600 frames at 60 frames per second through the engine's
// pacer (absolute waits on the monotonic clock, the 16.16 accumulator) beside the naive loop of
// SDL_Delay(16). Reported per loop: the mean period and its difference from the accumulator's
// (9999 ms over 600 frames from a zero accumulator), and the p99 wake error: how late each wait
// returned after the time it was asked to end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "input/pacer.h"
#include "platform/clock.h"
#include "sdl_delay_reference.h"

namespace zv {
namespace {

constexpr int kFrames = 600;
uint64_t g_epoch = 0;

// The desktop backend's clock: milliseconds since an epoch on the monotonic clock, and absolute
// waits to the nanosecond a tick begins.
uint32_t bench_ticks() {
  return static_cast<uint32_t>((platform::monotonic_ns() - g_epoch) / 1000000u);
}
void bench_sleep_until(uint32_t tick) {
  platform::sleep_until_ns(g_epoch + uint64_t{tick} * 1000000u);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(v.size() * p)) - 1)];
}

// What the accumulator gives over kFrames frames at 60 fps.
double expected_total_ms() {
  PacerState s;
  double total = 0;
  for (int i = 0; i < kFrames; ++i) total += next_period(s);
  return total;
}

void report(benchmark::State& state, double total_ms, const std::vector<double>& errors) {
  state.counters["mean_period_ms"] = total_ms / kFrames;
  state.counters["mean_vs_pacer_ms"] = (total_ms - expected_total_ms()) / kFrames;
  state.counters["p50_wake_error_ms"] = percentile(errors, 0.5);
  state.counters["p99_wake_error_ms"] = percentile(errors, 0.99);
}

void BM_PacerSixtyFps(benchmark::State& state) {
  std::vector<double> errors(kFrames);
  double total_ms = 0;
  for (auto _ : state) {
    g_epoch = platform::monotonic_ns();
    PacerState s;
    s.base = bench_ticks();
    const uint64_t start = g_epoch + uint64_t{s.base} * 1000000u;
    for (int i = 0; i < kFrames; ++i) {
      pace_frame(s, PacerClock{bench_ticks, bench_sleep_until});
      const uint64_t woke = platform::monotonic_ns();
      errors[static_cast<size_t>(i)] =
          static_cast<double>(woke - (g_epoch + uint64_t{s.base} * 1000000u)) / 1e6;
    }
    total_ms = static_cast<double>(g_epoch + uint64_t{s.base} * 1000000u - start) / 1e6;
  }
  report(state, total_ms, errors);
}

void BM_SdlDelay16(benchmark::State& state) {
  std::vector<double> errors(kFrames);
  double total_ms = 0;
  for (auto _ : state) {
    const uint64_t start = platform::monotonic_ns();
    uint64_t last = start;
    for (int i = 0; i < kFrames; ++i) {
      bench::sdl_delay_16();
      const uint64_t woke = platform::monotonic_ns();
      errors[static_cast<size_t>(i)] = static_cast<double>(woke - last) / 1e6 - 16.0;
      last = woke;
    }
    total_ms = static_cast<double>(last - start) / 1e6;
  }
  report(state, total_ms, errors);
}

BENCHMARK(BM_PacerSixtyFps)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlDelay16)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
