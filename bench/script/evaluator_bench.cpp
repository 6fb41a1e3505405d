// Evaluator speed: a ten-operator integer expression, the same in the real domain, and a text
// join, in evaluations per second, with the heap allocations per evaluation once warm (counted
// by replacing the global allocation functions; the figure must stay 0).
#include <benchmark/benchmark.h>

#include "../../tests/script/expr_builder.h"
#include "core/errors.h"
#include "script/evaluator.h"
#include "script/variables.h"
#include "support/allocation_count.h"

namespace zv {
namespace {

using test::Expr;

void setup() {
  static bool done = [] {
    reset_variables(2000);
    int64_t dims[1] = {16};
    define_variable(1000, kVarInt, nullptr, 0, {12, 0, {}});
    define_variable(1001, kVarInt, dims, 1, {3, 0, {}});
    define_variable(1002, kVarText, nullptr, 0, {0, 0, "player"});
    return true;
  }();
  (void)done;
}

// (a + 3) * arr[2] - 7 / 2 + (a % 5) * 11 > 4 & a != 0 : ten operators over literals and
// variables.
Expr ten_operators() {
  Expr e;
  e.var(1000).i8(3).op('+').elem(1001, {2}).op('*').i8(7).i8(2).op('/').op('-');
  e.var(1000).i8(5).op('%').i8(11).op('*').op('+').i8(4).op('>');
  e.var(1000).i8(0).op('!').op('&');
  return e;
}

template <typename Fn>
void run(benchmark::State& state, Fn eval) {
  setup();
  eval();  // warm: text slots are allocated on first use
  uint64_t before = zv::bench::allocations_so_far();
  for (auto _ : state) benchmark::DoNotOptimize(eval());
  state.counters["allocs_per_eval"] =
      benchmark::Counter(static_cast<double>(zv::bench::allocations_so_far() - before) /
                         static_cast<double>(state.iterations()));
  state.counters["evals_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IntegerTenOperators(benchmark::State& state) {
  Expr e = ten_operators();
  run(state, [&] { return eval_int_i(e.data(), e.size()); });
}
BENCHMARK(BM_IntegerTenOperators);

void BM_RealTenOperators(benchmark::State& state) {
  Expr e = ten_operators();
  run(state, [&] { return eval_real_r(e.data(), e.size()); });
}
BENCHMARK(BM_RealTenOperators);

void BM_TextJoin(benchmark::State& state) {
  Expr e;
  e.text("Hello, ").var(1002).op('+').text("! Score: ").op('+').var(1000).op('s').op('+');
  char out[kTextBufferSize];
  run(state, [&] { return eval_text_i(e.data(), e.size(), out); });
}
BENCHMARK(BM_TextJoin);

}  // namespace
}  // namespace zv
BENCHMARK_MAIN();
