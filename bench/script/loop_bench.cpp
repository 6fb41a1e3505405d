// The script machine's loops against Lua 5.4 and LuaJIT's interpreter: four programs written in
// both languages (a counted loop, the same loop with `while`, nested if/elif on array elements,
// a call with two parameters and a result), run headless in one frame. Lua 5.4 runs in this
// process through its C API; LuaJIT runs as `luajit -joff` (its interpreter, no compiler) and
// times itself inside the script, so its start-up is not counted. After the runs the program
// prints, for each loop, Lua's processor time over ours and LuaJIT's over ours (above 1: we are
// faster).
//
// `bench_script_loop --once zv|lua NAME` runs one program once and exits, and
// `bench_script_loop --lua-source NAME` prints its Lua text: bench/script/loop_instructions.sh
// uses them to count instructions per iteration under callgrind, where wall-clock time on a
// loaded machine is too noisy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ZV_LOOP_ITERATIONS changes the iteration count (shorter for profiling).
const int64_t kIterations = [] {
  const char* env = std::getenv("ZV_LOOP_ITERATIONS");
  long long n = env ? std::atoll(env) : 0;
  return n > 0 ? static_cast<int64_t>(n) : int64_t{2000000};
}();

// One program in both languages. "@N" stands for the iteration count; the Lua text is a chunk
// that returns the checksum, which the script leaves in variable `checksum`.
struct LoopProgram {
  const char* name;
  const char* script;
  const char* lua;
  int64_t checksum;
};

const LoopProgram kPrograms[] = {
    {"loop",
     R"(int x = 0
int y = 0
label SYSTEM_START
loop @N
  x = (x + 7) % 1000003
  if x > 500000
    y += 1
  end
end
END_PROGRAM
)",
     R"(local x, y = 0, 0
for i = 1, @N do
  x = (x + 7) % 1000003
  if x > 500000 then
    y = y + 1
  end
end
return y
)",
     1001},
    {"while",
     R"(int x = 0
int y = 0
int i = 0
label SYSTEM_START
while i < @N
  x = (x + 7) % 1000003
  if x > 500000
    y += 1
  end
  i += 1
end
END_PROGRAM
)",
     R"(local x, y, i = 0, 0, 0
while i < @N do
  x = (x + 7) % 1000003
  if x > 500000 then
    y = y + 1
  end
  i = i + 1
end
return y
)",
     1001},
    {"branches",
     R"(int s = 0
int i = 0
int a[16]
label SYSTEM_START
loop 16
  a[i] = (i * 7) % 16
  i += 1
end
i = 0
loop @N
  if a[i] < 4
    s += 1
  elif a[i] < 8
    if a[i] == 5
      s += 2
    else
      s += 3
    end
  elif a[i] < 12
    s -= 1
  else
    s = s * 3 % 1000003
  end
  i = (i + 1) % 16
end
END_PROGRAM
)",
     R"(local s, i, a = 0, 1, {}
for k = 0, 15 do
  a[k + 1] = (k * 7) % 16
end
for n = 1, @N do
  if a[i] < 4 then
    s = s + 1
  elseif a[i] < 8 then
    if a[i] == 5 then
      s = s + 2
    else
      s = s + 3
    end
  elseif a[i] < 12 then
    s = s - 1
  else
    s = s * 3 % 1000003
  end
  i = i % 16 + 1
end
return s
)",
     1000},
    {"call",
     R"(int x = 0
label SYSTEM_START
loop @N
  call add(x, 7) -> x
end
END_PROGRAM

label add
return ($arg_int[0] + $arg_int[1]) % 1000003
)",
     R"(local function add(a, b)
  return (a + b) % 1000003
end
local x = 0
for i = 1, @N do
  x = add(x, 7)
end
return x
)",
     1000},
};

std::string with_count(const char* text) {
  std::string s = text;
  const std::string n = std::to_string(kIterations);
  for (size_t at = s.find("@N"); at != std::string::npos; at = s.find("@N", at))
    s.replace(at, 2, n);
  return s;
}

const LoopProgram* program_named(const std::string& name) {
  for (const LoopProgram& p : kPrograms)
    if (name == p.name) return &p;
  return nullptr;
}

std::map<std::string, std::vector<uint8_t>> g_files;

bool serve(std::string_view name, std::vector<uint8_t>& out) {
  auto it = g_files.find(std::string(name));
  if (it == g_files.end()) return false;
  out = it->second;
  return true;
}

bool compile(const LoopProgram& p) {
  g_files.clear();
  zvcom::Project project;
  project.title_id = "zorvex-bench";
  project.scripts = {"loop.zvs"};
  zvcom::Output out;
  std::vector<std::string> diags;
  if (!zvcom::compile(project, {{"loop.zvs", with_count(p.script)}}, out, diags)) {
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

// Runs the loaded program to its end; false when it reported or left a wrong checksum.
bool run_program(const LoopProgram& p, int64_t expected) {
  run_scheduler_passes();
  return first_error_code() == 0 && int_at(p.checksum, 0) == expected;
}

// Instructions per iteration, counted once with the debug instruction counter.
double statements_per_iteration() {
  start_program();
  scheduler().debug_mode = true;
  scheduler().debug_instruction_count = 0;
  run_scheduler_passes();
  scheduler().debug_mode = false;
  return static_cast<double>(scheduler().debug_instruction_count) / kIterations;
}

bool run_lua(lua_State* L, const std::string& text, int64_t& result) {
  if (luaL_dostring(L, text.c_str()) != LUA_OK) return false;
  result = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return true;
}

// The checksum of each program, from Lua 5.4.
std::map<std::string, int64_t> g_expected;

void BM_Script(benchmark::State& state, const LoopProgram* p) {
  if (!compile(*p)) {
    state.SkipWithError("compile failed");
    return;
  }
  double per_iteration = statements_per_iteration();
  uint64_t allocations = 0;
  const int64_t expected = g_expected[p->name];
  for (auto _ : state) {
    state.PauseTiming();
    start_program();
    uint64_t before = zv::bench::allocations_so_far();
    state.ResumeTiming();
    bool ok = run_program(*p, expected);
    state.PauseTiming();
    allocations += zv::bench::allocations_so_far() - before;
    if (!ok) {
      state.SkipWithError("script failed or its checksum differs from Lua's");
      break;
    }
    state.ResumeTiming();
  }
  double statements = per_iteration * kIterations * static_cast<double>(state.iterations());
  state.counters["statements_per_s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
  state.counters["allocs_per_statement"] = static_cast<double>(allocations) / statements;
  state.counters["statements_per_iteration"] = per_iteration;
}

void BM_Lua(benchmark::State& state, const LoopProgram* p) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::string text = with_count(p->lua);
  for (auto _ : state) {
    int64_t result = 0;
    if (!run_lua(L, text, result)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  lua_close(L);
}

// LuaJIT's interpreter in its own process: the chunk runs inside a function and the script
// prints its own run time in seconds, so only the loop is measured.
void BM_LuaJitInterpreter(benchmark::State& state, const LoopProgram* p) {
  const std::string path = "/tmp/zv_loop_bench_" + std::string(p->name) + ".lua";
  {
    std::string text = "local t0 = os.clock()\nlocal r = (function()\n";
    text += with_count(p->lua);
    text += "end)()\nio.write(string.format('%.9f %d', os.clock() - t0, r))\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      if (f) std::fclose(f);
      state.SkipWithError("cannot write the Lua file");
      return;
    }
    std::fclose(f);
  }
  const std::string command = "luajit -joff " + path + " 2>/dev/null";
  for (auto _ : state) {
    std::FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1.0;
    long long result = 0;
    if (!pipe || std::fscanf(pipe, "%lf %lld", &seconds, &result) != 2) seconds = -1.0;
    if (pipe) pclose(pipe);
    if (seconds < 0 || result != g_expected[p->name]) {
      state.SkipWithError("luajit -joff did not run (is luajit installed?) or its result differs");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(path.c_str());
}

// Lua's checksums first: every other run is checked against them.
bool expected_results() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  bool ok = true;
  for (const LoopProgram& p : kPrograms) {
    int64_t r = 0;
    if (!run_lua(L, with_count(p.lua), r)) {
      std::fprintf(stderr, "Lua %s: %s\n", p.name, lua_tostring(L, -1));
      ok = false;
    }
    g_expected[p.name] = r;
  }
  lua_close(L);
  return ok;
}

void register_benchmarks() {
  for (const LoopProgram& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("Script/") + p.name).c_str(), BM_Script, &p)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Lua54/") + p.name).c_str(), BM_Lua, &p)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("LuaJitOff/") + p.name).c_str(), BM_LuaJitInterpreter,
                                 &p)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
}

// --once and --lua-source (see the top of the file); returns the exit status, or -1 when the
// arguments ask for neither.
int run_once(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--lua-source") == 0) {
    const LoopProgram* p = program_named(argv[2]);
    if (!p) return 2;
    std::fputs(with_count(p->lua).c_str(), stdout);
    return 0;
  }
  if (argc != 4 || std::strcmp(argv[1], "--once") != 0) return -1;
  const LoopProgram* p = program_named(argv[3]);
  if (!p) return 2;
  if (std::strcmp(argv[2], "lua") == 0) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    int64_t r = 0;
    bool ok = run_lua(L, with_count(p->lua), r);
    lua_close(L);
    return ok ? 0 : 1;
  }
  if (!compile(*p) || !start_program()) return 1;
  run_scheduler_passes();
  return first_error_code() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  int once = zv::run_once(argc, argv);
  if (once >= 0) return once;
  if (!zv::expected_results()) return 1;
  benchmark::Initialize(&argc, argv);
  zv::register_benchmarks();
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
      // Processor time throughout, so that a loaded machine's waits do not count: this process's
      // for the script machine and Lua 5.4, and os.clock() inside the LuaJIT process (its
      // manual time).
      for (const Run& r : runs)
        if (!r.error_occurred)
          times[r.benchmark_name()] = r.benchmark_name().rfind("LuaJitOff", 0) == 0
                                          ? r.GetAdjustedRealTime()
                                          : r.GetAdjustedCPUTime();
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%-10s %22s %28s\n", "loop", "Lua 5.4 time / ours", "LuaJIT -joff time / ours");
  for (const zv::LoopProgram& p : zv::kPrograms) {
    auto time = [&](const char* kind) {
      auto it = reporter.times.find(std::string(kind) + "/" + p.name);
      if (it == reporter.times.end() && std::string(kind) == "LuaJitOff")
        it = reporter.times.find(std::string(kind) + "/" + p.name + "/iterations:3/manual_time");
      return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double ours = time("Script");
    if (ours <= 0) continue;
    std::printf("%-10s %22.2f %28.2f\n", p.name, time("Lua54") / ours, time("LuaJitOff") / ours);
  }
  benchmark::Shutdown();
  return 0;
}
