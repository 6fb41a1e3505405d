// The frame path as a player meets it, measured three ways:
// - start-up: the demo run headless to its first frame (--frames 1), wall time per run, with the
//   process's peak resident size and page faults;
// - frames per second of three scenes made from the demo's pictures (nothing moving, one sprite
//   moving, the whole screen repainted), unpaced: (time of 3001 frames - time of 1 frame) / 3000;
// - one full 1920x1080 frame of two layers (an opaque background and a picture with per-pixel
//   alpha over all of it) through the composer, against memcpy of the background plus one plain
//   AVX2 blend of the picture (bench/support/avx2_reference.cpp): ratio = plain time / ours.
// The engine and compiler run as programs; the scenes are compiled into a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "display/windows.h"
#include "graphics/layers/compose.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/kernels.h"
#include "support/avx2_reference.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
  double seconds = 0;
  long max_rss_kb = 0;
  long minor_faults = 0;
  bool ok = false;
};

// Runs a program with its output discarded; wall time and the child's resource use.
RunResult run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  RunResult r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) == pid) {
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      r.max_rss_kb = ru.ru_maxrss;
      r.minor_faults = ru.ru_minflt;
      r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// --- the scenes -------------------------------------------------------------------------------

constexpr const char* kPictures =
    "label SYSTEM_START\n"
    "LAYER_IMAGE path=\"bg\" number=0 file=\"cg/bg\"\n"
    "LAYER_IMAGE path=\"chara\" number=1 file=\"cg/chara\" x=280 y=200\n"
    "LAYER_IMAGE path=\"msg\" number=10 file=\"cg/window\" x=20 y=516 visible\n";

struct SceneGame {
  const char* name;
  const char* loop;  // the frame loop after the pictures; empty: the demo itself
};
const SceneGame kScenes[] = {
    {"demo", ""},
    {"idle", "loop\n  wait 1\nend\n"},
    {"sprite moving",
     "int x = 100\nloop\n  x += 4\n  if x > 600\n    x = 100\n  end\n"
     "  LAYER_IMAGE path=\"chara\" number=1 x=x\n  wait 1\nend\n"},
    {"full repaint",
     "int x = 0\nloop\n  x = 1 - x\n  LAYER_IMAGE path=\"bg\" number=0 x=x\n  wait 1\nend\n"},
};

fs::path g_root;
std::map<std::string, fs::path> g_games;

bool make_game(const SceneGame& s) {
  const fs::path dir = g_root / s.name;
  std::error_code ec;
  fs::copy(ZV_DEMO_DIR, dir, fs::copy_options::recursive, ec);
  if (ec) return false;
  if (*s.loop) {
    std::ofstream(dir / "main.zvs", std::ios::binary | std::ios::trunc) << kPictures << s.loop;
  }
  const RunResult c =
      run({ZV_COMPILER, "-o", (dir / "zvbin").string(), (dir / "game.zvp").string()});
  if (!c.ok) {
    std::fprintf(stderr, "frame bench: the scene '%s' did not compile\n", s.name);
    return false;
  }
  g_games[s.name] = dir;
  return true;
}

RunResult run_game(const std::string& name, int frames) {
  return run({ZV_ENGINE, "--headless", "--prebuilt", "--frames", std::to_string(frames),
              g_games[name].string()});
}

void bench_startup(benchmark::State& state) {
  long rss = 0, faults = 0;
  for (auto _ : state) {
    const RunResult r = run_game("demo", 1);
    if (!r.ok) {
      state.SkipWithError("the demo did not run");
      return;
    }
    state.SetIterationTime(r.seconds);
    rss = std::max(rss, r.max_rss_kb);
    faults = r.minor_faults;
  }
  state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
  state.counters["page_faults"] = static_cast<double>(faults);
}

constexpr int kFrames = 3000;

void bench_scene(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    const RunResult one = run_game(name, 1);
    const RunResult many = run_game(name, kFrames + 1);
    if (!one.ok || !many.ok) {
      state.SkipWithError("the scene did not run");
      return;
    }
    state.SetIterationTime(std::max(many.seconds - one.seconds, 1e-9) / kFrames);
  }
  state.counters["fps"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- one full 1080p frame ---------------------------------------------------------------------

constexpr int kW = 1920, kH = 1080;

struct Composed {
  zv::ObjectNode* display = nullptr;
  std::vector<uint32_t> background, picture, frame;
};

uint32_t g_seed = 12345;
uint32_t next_random() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return g_seed >> 8;
}

// A picture over the whole frame: opaque in the middle, fading out towards the corners, as a
// character or a window with soft edges would be.
void paint(std::vector<uint32_t>& bg, std::vector<uint32_t>& pic) {
  bg.resize(static_cast<size_t>(kW) * kH);
  pic.resize(bg.size());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      bg[i] = 0xFF000000u | (next_random() & 0xFFFFFF);
      const double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
      const int a = std::clamp(static_cast<int>((1.6 - (dx * dx + dy * dy)) * 400), 0, 255);
      pic[i] = (static_cast<uint32_t>(a) << 24) | (next_random() & 0xFFFFFF);
    }
  }
}

zv::ObjectNode* add_layer(Composed& c, const char* name, int64_t key,
                          const std::vector<uint32_t>& pixels, uint8_t has_alpha) {
  zv::ObjectNode* root = zv::object_tree(zv::TreeKind::Layers).root;
  zv::ObjectNode* n = zv::create_node(root, zv::node_path(c.display) + "/" + name, false, key,
                                      zv::TreeKind::Layers);
  zv::Layer* l = zv::create_layer(n);
  zv::alloc_pixels(l->image, kW, kH);
  std::memcpy(l->image.pixels, pixels.data(), pixels.size() * 4);
  l->width = l->image_width = kW;
  l->height = l->image_height = kH;
  l->has_alpha = has_alpha;
  zv::layer_picture_changed(*l);
  zv::mark_layer_changed(n);
  return n;
}

Composed& composed() {
  static Composed c;
  if (c.display) return c;
  zv::reset_error_state();
  zv::create_window_records();
  zv::create_object_roots();
  zv::allocate_main_frame(kW, kH);
  zv::window_state(0) = 1;
  zv::compose_windows();
  zv::end_of_frame_reset();
  c.display = zv::window_record(0).display;
  paint(c.background, c.picture);
  add_layer(c, "bg", 0, c.background, 0);
  add_layer(c, "pic", 1, c.picture, 1);
  zv::compose_windows();
  zv::end_of_frame_reset();
  c.frame.resize(c.background.size());
  return c;
}

void bench_compose(benchmark::State& state) {
  Composed& c = composed();
  for (auto _ : state) {
    zv::Rect all{0, 0, kW - 1, kH - 1};
    zv::add_damage(c.display, all);
    ++zv::engine().frame_count;
    zv::compose_windows();
    zv::end_of_frame_reset();
    benchmark::ClobberMemory();
  }
}

void bench_plain(benchmark::State& state) {
  Composed& c = composed();
  auto* frame = reinterpret_cast<uint8_t*>(c.frame.data());
  for (auto _ : state) {
    std::memcpy(frame, c.background.data(), c.frame.size() * 4);
    zv::bench::avx2_blend_src_alpha(frame, reinterpret_cast<const uint8_t*>(c.picture.data()),
                                    c.frame.size() * 4);
    benchmark::ClobberMemory();
  }
}

// The composed frame must equal the plain one, or the comparison means nothing.
bool frames_agree() {
  Composed& c = composed();
  std::memcpy(c.frame.data(), c.background.data(), c.frame.size() * 4);
  zv::bench::avx2_blend_src_alpha(reinterpret_cast<uint8_t*>(c.frame.data()),
                                  reinterpret_cast<const uint8_t*>(c.picture.data()),
                                  c.frame.size() * 4);
  zv::Rect all{0, 0, kW - 1, kH - 1};
  zv::add_damage(c.display, all);
  zv::compose_windows();
  zv::end_of_frame_reset();
  const zv::PixelBuffer& out = zv::window_record(0).surface->image;
  for (int y = 0; y < kH; ++y) {
    if (std::memcmp(zv::pixel_row(out, y), &c.frame[static_cast<size_t>(y) * kW], kW * 4) != 0)
      return false;
  }
  return true;
}

class Table : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Programs are timed by the wall clock (manual time); the composition in this process by
      // its CPU time, which other work on the machine disturbs least.
      const bool manual = r.run_name.function_name.rfind("compose", 0) != 0;
      if (r.aggregate_name == "min")
        seconds[r.run_name.function_name] =
            (manual ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) / 1e3;  // ms -> s
      for (const auto& [k, v] : r.counters) counters[r.run_name.function_name + " " + k] = v;
    }
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> counters;
};

void configure(benchmark::internal::Benchmark* b, int repetitions) {
  b->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

}  // namespace

int main(int argc, char** argv) {
  zv::select_row_ops();
  char tmpl[] = "/tmp/zv-frame-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_root = tmpl;
  for (const SceneGame& s : kScenes)
    if (!make_game(s)) return 1;
  const bool plain = zv::kernel_level_available(zv::KernelLevel::avx2);

  configure(benchmark::RegisterBenchmark("start-up demo, first frame", bench_startup)
                ->Iterations(1)
                ->UseManualTime(),
            15);
  for (const SceneGame& s : kScenes) {
    if (!*s.loop) continue;
    const std::string name = s.name;
    configure(benchmark::RegisterBenchmark(("frame " + name).c_str(),
                                           [name](benchmark::State& st) { bench_scene(st, name); })
                  ->Iterations(1)
                  ->UseManualTime(),
              5);
  }
  configure(benchmark::RegisterBenchmark("compose 1920x1080 two layers | ours", bench_compose)
                ->MinTime(0.2),
            9);
  if (plain) {
    configure(benchmark::RegisterBenchmark("compose 1920x1080 two layers | memcpy + plain avx2",
                                           bench_plain)
                  ->MinTime(0.2),
              9);
  }
  benchmark::Initialize(&argc, argv);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);

  std::printf("\n%-46s %10s\n", "measure (least over the repetitions)", "value");
  const double start = table.seconds["start-up demo, first frame"];
  std::printf("%-46s %8.1f ms (aim <= 40)\n", "start-up to the first frame", start * 1e3);
  std::printf("%-46s %8.1f MB\n", "  peak resident size",
              table.counters["start-up demo, first frame peak_rss_MB"]);
  for (const SceneGame& s : kScenes) {
    if (!*s.loop) continue;
    const double t = table.seconds[std::string("frame ") + s.name];
    const std::string label = std::string("frames: ") + s.name;
    // 3000 frames that cost less than the spread of a program's start cannot be timed this way.
    if (t < 1e-6)
      std::printf("%-46s %12s\n", label.c_str(), "below noise");
    else
      std::printf("%-46s %8.0f fps\n", label.c_str(), 1 / t);
  }
  const double ours = table.seconds["compose 1920x1080 two layers | ours"];
  const double ref = table.seconds["compose 1920x1080 two layers | memcpy + plain avx2"];
  if (plain)
    std::printf("%-46s %8.2f (aim >= 0.95; %.2f ms against %.2f ms)\n",
                "1080p frame: (memcpy + plain blend) / composer", ours > 0 ? ref / ours : 0,
                ours * 1e3, ref * 1e3);
  // Checked last: the 1080p scene would otherwise count in the peak size of every program
  // started after it (a child starts as a copy of this process).
  if (plain && !frames_agree()) std::printf("the composed frame DIFFERS from the plain one\n");
  std::error_code ec;
  fs::remove_all(g_root, ec);
  benchmark::Shutdown();
  return 0;
}
