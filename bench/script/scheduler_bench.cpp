// Scheduler speed: one pass over 1,000 waiting threads, and creating then deleting 4,096
// children under one group (the name index and the sorted child list).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "script/scheduler.h"
#include "script/script_thread.h"

namespace zv {
namespace {

// Each timed iteration is one scheduler pass over 1,000 threads that all still have frames left to
// wait. The runner is an empty lambda, so any thread the pass does hand to it adds no work of its
// own, and the figure is the pass's own cost.
void BM_SchedulerPassOverWaitingThreads(benchmark::State& state) {
  create_script_roots();
  ObjectNode* root = object_tree(TreeKind::Scripts).root;
  std::vector<ScriptThread*> threads;
  for (int i = 0; i < 1000; ++i) {
    // The fourth argument cycles through 0..36 (for example, t40 gets 40 % 37 = 3), so the 1,000
    // children don't all share one value.
    ObjectNode* n = create_node(root, "t" + std::to_string(i), false, i % 37, TreeKind::Scripts);
    threads.push_back(attach_thread(*n));
  }
  thread_of(find_node(root, "SYSTEM"))->run_switch_1 = 0;
  set_thread_runner([](ScriptThread&) {});
  for (auto _ : state) {
    state.PauseTiming();
    // The waits are set outside the timed part before every pass, so each timed pass starts from
    // the same large wait, whatever the previous pass did to it.
    for (ScriptThread* t : threads) t->wait_frames = 1000000;
    state.ResumeTiming();
    run_scheduler_passes();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  set_thread_runner(nullptr);
  destroy_object_trees();
}
BENCHMARK(BM_SchedulerPassOverWaitingThreads);

void BM_CreateDelete4096Children(benchmark::State& state) {
  create_script_roots();
  ObjectNode* layers = object_tree(TreeKind::Layers).root;
  std::vector<std::string> paths;
  for (int i = 0; i < 4096; ++i) paths.push_back("W0/g/n" + std::to_string(i));
  for (auto _ : state) {
    ObjectNode* g = create_node(layers, "W0/g", true, 0, TreeKind::Layers);
    for (int i = 0; i < 4096; ++i) {
      // 7919 is odd and so shares no factor with 4096, which makes (i * 7919) % 4096 visit every
      // value in 0..4095 exactly once, in scattered order (i = 1 gives 3823). The sorted child
      // list therefore takes insertions out of order.
      create_node(layers, paths[i], false, (i * 7919) % 4096, TreeKind::Layers);
    }
    // Even-numbered children are found through the name index and deleted one at a time. The group
    // is then deleted with the 2,048 odd-numbered children still under it.
    for (int i = 0; i < 4096; i += 2) delete_node(find_node(layers, paths[i]));
    delete_node(g);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  destroy_object_trees();
}
BENCHMARK(BM_CreateDelete4096Children);

}  // namespace
}  // namespace zv
BENCHMARK_MAIN();
