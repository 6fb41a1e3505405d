/*
 * Drives run_scheduler_passes over a script tree of keyed nodes, with a fake runner that logs each
 * object's name and performs an action registered for it. The tests check run order by key and
 * group, waits by frames and by ticks across a wrap, deletion and reordering from inside a pass, a
 * second pass limited by key, stopping, and the pointer-corner abort through
 * debug_instruction_tick. Each test starts from fresh roots with the runner installed, and the
 * trees are destroyed afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/scheduler.h"
#include "script/script_thread.h"

namespace zv {
namespace {

// A fake interpreter: each thread's turn logs its object name and runs an optional action.
std::vector<std::string> g_log;
// Actions keyed by object name, run during that object's turn; tests use them to delete, move or
// add nodes mid-pass.
std::map<std::string, std::function<void()>> g_actions;

void fake_runner(ScriptThread&) {
  std::string name = scheduler().current_node->name;
  g_log.push_back(name);
  auto it = g_actions.find(name);
  if (it != g_actions.end()) it->second();
}

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    engine().stop_requested = false;
    reset_error_state();
    ASSERT_EQ(create_script_roots(), 0);
    set_thread_runner(fake_runner);
    g_log.clear();
    g_actions.clear();
    // run_again and its limit live in the scheduler, so each test starts with both cleared.
    scheduler().run_again = 0;
    scheduler().run_again_limit = 0;
  }
  void TearDown() override {
    set_thread_runner(nullptr);
    destroy_object_trees();
  }
  ObjectNode* root() { return object_tree(TreeKind::Scripts).root; }
  // Only non-group nodes get a thread; groups only order their children.
  ObjectNode* add(const std::string& path, int64_t key, bool group = false) {
    ObjectNode* n = create_node(root(), path, group, key, TreeKind::Scripts);
    if (n && !group) attach_thread(*n);
    return n;
  }
  std::vector<std::string> frame() {
    g_log.clear();
    run_scheduler_passes();
    return g_log;
  }
};

using Names = std::vector<std::string>;

// Higher keys run first, SYSTEM included; a group's children run at the group's place, highest key
// first, nested groups likewise; b runs before a, which was added first with the same key.
TEST_F(Scheduler, Order) {
  add("a", 10);
  add("g", 20, true);
  add("g/x", 1);
  add("g/y", 2);
  add("g/h", 0, true);
  add("g/h/z", 5);
  add("b", 10);
  EXPECT_EQ(frame(), (Names{"SYSTEM", "y", "x", "z", "b", "a"}));
}

TEST_F(Scheduler, RunSwitchesAndWaits) {
  ScriptThread* a = thread_of(add("a", 1));
  ScriptThread* b = thread_of(add("b", 2));
  // With run_switch_2 cleared, b never runs in these frames.
  b->run_switch_2 = 0;
  a->wait_frames = 2;
  EXPECT_EQ(frame(), (Names{"SYSTEM"}));  // a waits 2 frames: runs in the second
  EXPECT_EQ(frame(), (Names{"SYSTEM", "a"}));
  static uint32_t now = 0;
  scheduler_hooks().ticks = [] { return now; };
  now = 0xFFFFFFF0u;
  // 0xFFFFFFF0 + 0x20 wraps to 0x10: a still waits 0x1F ticks later, and runs once exactly 0x20
  // ticks have passed.
  a->wait_until = now + 0x20;  // wraps past zero
  EXPECT_EQ(frame(), (Names{"SYSTEM"}));
  now += 0x1F;
  EXPECT_EQ(frame(), (Names{"SYSTEM"}));
  now += 1;
  EXPECT_EQ(frame(), (Names{"SYSTEM", "a"}));
  scheduler_hooks().ticks = nullptr;
}

TEST_F(Scheduler, DeletionDuringPass) {
  add("a", 1);
  add("b", 2);
  add("g", 3, true);
  add("g/c", 1);
  add("g/d", 2);
  add("e", 4);
  // e deletes b (below it, not yet run); d deletes its own group.
  g_actions["e"] = [&] { delete_node(find_node(root(), "b")); };
  g_actions["d"] = [&] { delete_node(find_node(root(), "g", FindMode::GroupOnly)); };
  // e (key 4) runs first and removes b before b's turn; d runs inside g and removes g, so c is
  // skipped.
  EXPECT_EQ(frame(), (Names{"SYSTEM", "e", "d", "a"}));
  EXPECT_EQ(dead_node_count(), 0u);
  g_actions.clear();
  EXPECT_EQ(frame(), (Names{"SYSTEM", "e", "a"}));
}

TEST_F(Scheduler, SelfDeleteKeepsRecordUntilPassEnds) {
  add("a", 1);
  add("b", 2);
  g_actions["b"] = [&] {
    ObjectNode* self = scheduler().current_node;
    delete_node(self);
    EXPECT_TRUE(self->dead);
    EXPECT_TRUE(deletes_current(self));
    // The record is still readable while the handler finishes.
    EXPECT_EQ(scheduler().current_thread->run_switch_1, 1);
  };
  // After the pass the node is gone, and the next frame runs only SYSTEM and a.
  EXPECT_EQ(frame(), (Names{"SYSTEM", "b", "a"}));
  EXPECT_EQ(find_node(root(), "b"), nullptr);
  EXPECT_EQ(frame(), (Names{"SYSTEM", "a"}));
}

TEST_F(Scheduler, InsertAndMoveBelowDoNotRunTwice) {
  add("a", 1);
  add("b", 5);
  add("c", 9);
  // c moves itself below a and inserts a new node below b: every thread runs at most once.
  g_actions["c"] = [&] {
    set_order_key(scheduler().current_node, 0);
    add("n", 3);
  };
  g_actions["b"] = [&] { set_order_key(find_node(root(), "SYSTEM"), 4); };
  Names got = frame();
  std::map<std::string, int> counts;
  for (auto& n : got) ++counts[n];
  for (auto& [n, k] : counts) EXPECT_EQ(k, 1) << n;
  // c runs first at key 9; n (key 3) runs in this same pass after b; c at its new key 0 and SYSTEM
  // at its new key 4 are not run again.
  EXPECT_EQ(got, (Names{"SYSTEM", "c", "b", "n", "a"}));
}

// high sets run_again once with limit 50, so a second pass runs only threads keyed 50 or below;
// waiter is still waiting in both passes.
TEST_F(Scheduler, RunAgainPassWithLimit) {
  add("low", 1);
  add("mid", 50);
  add("high", 51);
  ScriptThread* w = thread_of(add("waiter", 2));
  w->wait_frames = 3;
  bool once = true;
  g_actions["high"] = [&] {
    if (!once) return;
    once = false;
    scheduler().run_again = 1;
    scheduler().run_again_limit = 50;
  };
  // SYSTEM has key 100: above the limit, so it does not run again.
  EXPECT_EQ(frame(), (Names{"SYSTEM", "high", "mid", "low", "mid", "low"}));
  EXPECT_EQ(w->wait_frames, 1);  // it counted two passes
  EXPECT_EQ(scheduler().run_again_limit, 0);
}

TEST_F(Scheduler, StopEndsThePass) {
  add("a", 1);
  g_actions["SYSTEM"] = [] { request_stop(); };
  // SYSTEM's stop request ends the pass before a's turn.
  EXPECT_EQ(frame(), (Names{"SYSTEM"}));
}

TEST_F(Scheduler, CornerAbort) {
  static int corner = 0;
  static int asked = 0;
  asked = 0;
  scheduler_hooks().pointer_on_screen = [](int& x, int& y, int& w, int& h) {
    w = 800;
    h = 600;
    // Bit 1 of corner picks the right edge and bit 0 the bottom, on an 800x600 screen.
    x = (corner & 2) ? 795 : 3;
    y = (corner & 1) ? 596 : 0;
    return true;
  };
  scheduler_hooks().confirm_corner_abort = [] {
    ++asked;
    return true;
  };
  scheduler().corner_mask = 0;
  scheduler().debug_instruction_count = 0;
  for (corner = 0; corner < 4; ++corner) {
    // Each corner is held for 1024 ticks; the stop comes only with the fourth corner, after the
    // confirm hook agrees, and the mask is then cleared again.
    for (int i = 0; i < 1024; ++i) debug_instruction_tick();
    EXPECT_EQ(stop_requested(), corner == 3);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(scheduler().corner_mask, 0);
  scheduler_hooks() = SchedulerHooks{};
}

}  // namespace
}  // namespace zv
