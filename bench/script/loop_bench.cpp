// The script machine's inner loop against Lua 5.4: ten million iterations of an integer LET with
// a small expression and an IF inside a LOOP, run headless in one frame. Reports statements per
// second and heap allocations per statement (after a warm-up run), and the same loop in Lua in
// the same process; the ratio is Lua's time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "support/allocation_count.h"
#include "zvcom/compiler.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace zv {
namespace {

// ZV_LOOP_ITERATIONS shortens the loop for profiling under an instruction counter.
const int64_t kIterations = [] {
  const char* env = std::getenv("ZV_LOOP_ITERATIONS");
  long long n = env ? std::atoll(env) : 0;
  return n > 0 ? static_cast<int64_t>(n) : int64_t{10000000};
}();

// The loop in both languages, with the iteration count written in.
std::string with_count(const char* head, const char* tail) {
  std::string text = head;
  text += std::to_string(kIterations);
  text += tail;
  return text;
}

const std::string kScript = with_count(R"zv(int x = 0
int y = 0
label SYSTEM_START
loop )zv",
                                       R"zv(
  x = (x + 7) % 1000003
  if x > 500000
    y += 1
  end
end
END_PROGRAM
)zv");

const std::string kLua = with_count(R"lua(local x, y = 0, 0
for i = 1, )lua",
                                    R"lua( do
  x = (x + 7) % 1000003
  if x > 500000 then
    y = y + 1
  end
end
return y
)lua");

std::map<std::string, std::vector<uint8_t>> g_files;

bool serve(std::string_view name, std::vector<uint8_t>& out) {
  auto it = g_files.find(std::string(name));
  if (it == g_files.end()) return false;
  out = it->second;
  return true;
}

bool compile_once() {
  if (!g_files.empty()) return true;
  zvcom::Project project;
  project.title_id = "zorvex-bench";
  project.scripts = {"loop.zvs"};
  zvcom::Output out;
  std::vector<std::string> diags;
  if (!zvcom::compile(project, {{"loop.zvs", kScript}}, out, diags)) {
    for (auto& d : diags) std::fprintf(stderr, "%s\n", d.c_str());
    return false;
  }
  for (auto& [name, bytes] : out) g_files["zvbin\\" + name] = bytes;
  return true;
}

// Loads the program afresh, SYSTEM positioned at its start.
bool start_program() {
  destroy_object_trees();
  reset_script_system();
  reset_error_state();
  engine().stop_requested = false;
  engine().title_id = "zorvex-bench";
  set_error_presenter([](int, const std::string&) {});
  set_resource_reader(serve);
  create_script_roots();
  install_system_variables();
  register_script_commands();
  return start_script_system() == 0;
}

// Instructions per iteration, counted once with the debug instruction counter (ZV_LOOP_NO_COUNT
// skips the count, for profiling the timed run alone).
double statements_per_iteration() {
  if (std::getenv("ZV_LOOP_NO_COUNT")) return 0.0;
  start_program();
  scheduler().debug_mode = true;
  scheduler().debug_instruction_count = 0;
  run_scheduler_passes();
  scheduler().debug_mode = false;
  return static_cast<double>(scheduler().debug_instruction_count) / kIterations;
}

void BM_ScriptLoop(benchmark::State& state) {
  if (!compile_once()) {
    state.SkipWithError("compile failed");
    return;
  }
  double per_iteration = statements_per_iteration();
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    start_program();
    uint64_t before = zv::bench::allocations_so_far();
    state.ResumeTiming();
    run_scheduler_passes();
    state.PauseTiming();
    allocations += zv::bench::allocations_so_far() - before;
    if (first_error_code() != 0 || int_at(1001, 0) == 0) {
      state.SkipWithError("script failed");
      break;
    }
    state.ResumeTiming();
  }
  double statements = per_iteration * kIterations * static_cast<double>(state.iterations());
  state.counters["statements_per_s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
  state.counters["allocs_per_statement"] = static_cast<double>(allocations) / statements;
  state.counters["statements_per_iteration"] = per_iteration;
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (auto _ : state) {
    if (luaL_dostring(L, kLua.c_str()) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

// Prints the ratio after the two runs: Lua's time per run over the script machine's.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto s = reporter.times.find("BM_ScriptLoop"), l = reporter.times.find("BM_LuaLoop");
  if (s != reporter.times.end() && l != reporter.times.end() && s->second > 0) {
    std::printf("ratio (Lua time / script machine time): %.2f\n", l->second / s->second);
  }
  benchmark::Shutdown();
  return 0;
}
