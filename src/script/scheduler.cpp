#include "script/scheduler.h"

#include "core/engine_state.h"
#include "platform/platform.h"

namespace zv {
namespace {

ThreadRunner g_runner = nullptr;

constexpr const char* kCornerAbortText =
    "\x83\x7d\x83\x45\x83\x58\x82\xc9\x82\xe6\x82\xe9\x89\xe6\x96\xca\x8e\x6c\x8b\xf7\x82\xd6\x82"
    "\xcc\x88\xda\x93\xae\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x0a\x0a"
    "\x8b\xad\x90\xa7\x93\x49\x82\xc9\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82"
    "\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";
constexpr const char* kCornerAbortCaption =
    "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d";

// The pointer and the screen from the platform: the pointer's place on the desktop and the
// desktop's size.
bool platform_pointer(int& x, int& y, int& w, int& h) {
  const platform::Backend& b = platform::backend();
  if (!b.pointer_position || !b.desktop_metrics || !b.pointer_position(x, y)) return false;
  int refresh = 0;
  b.desktop_metrics(w, h, refresh);
  return w > 0 && h > 0;
}

bool platform_confirm() {
  return platform::backend().message_box(kCornerAbortText, kCornerAbortCaption,
                                         platform::MessageBoxKind::YesNo,
                                         platform::MessageBoxIcon::Info, 0) == platform::kAnswerYes;
}

// Whether the pointer lies within 8 pixels of a corner: bit 0 top-left, 1 bottom-left,
// 2 top-right, 3 bottom-right.
uint8_t corner_bits(int x, int y, int w, int h) {
  constexpr int kReach = 8;
  bool left = x < kReach, right = x >= w - kReach;
  bool top = y < kReach, bottom = y >= h - kReach;
  uint8_t bits = 0;
  if (left && top) bits |= 1;
  if (left && bottom) bits |= 2;
  if (right && top) bits |= 4;
  if (right && bottom) bits |= 8;
  return bits;
}

// Wrap-safe: the tick counter runs over every 49.7 days.
bool tick_reached(uint32_t now, uint32_t until) {
  return static_cast<int32_t>(now - until) >= 0;
}

// Steps 4 to 6 for one script object: the wait countdown, then the thread's turn.
void give_turn(ObjectNode* node, ScriptThread* t, uint64_t pass) {
  SchedulerState& s = scheduler();
  s.current_node = node;
  s.current_thread = t;
  t->last_pass = pass;
  if (t->text_ended) {
    t->text_ended = 0;
    if (scheduler_hooks().clear_text) scheduler_hooks().clear_text();
  }
  if (t->wait_frames > 0) {
    --t->wait_frames;
  } else {
    t->wait_frames = 0;
  }
  if (t->wait_until != 0 && tick_reached(scheduler_ticks(), t->wait_until)) t->wait_until = 0;
  if (t->wait_frames == 0 && t->wait_until == 0 && !stop_requested() && g_runner) g_runner(*t);
  s.current_node = nullptr;
  s.current_thread = nullptr;
}

}  // namespace

SchedulerHooks& scheduler_hooks() {
  static SchedulerHooks hooks;
  return hooks;
}

uint32_t scheduler_ticks() {
  return scheduler_hooks().ticks ? scheduler_hooks().ticks() : platform::ticks();
}

void set_thread_runner(ThreadRunner runner) {
  g_runner = runner;
}

bool deletes_current(const ObjectNode* node) {
  return node_within(scheduler().current_node, node);
}

bool run_scheduler(ObjectNode* group) {
  if (!group) return stop_requested();
  SchedulerState& s = scheduler();
  uint64_t pass = engine().scheduler_pass_count;
  begin_tree_walk();
  // Walk by identity from the top down. The next lower sibling is taken before a turn, since
  // the turn may move or delete the node itself; a deleted node keeps its prev link until the
  // pass is over, so the walk can step off it, and the last_pass mark keeps a thread from
  // running twice when siblings move around it.
  ObjectNode* node = group->last_child;
  while (node && !stop_requested()) {
    ObjectNode* below = node->prev;
    if (node->dead) {
      node = below;
      continue;
    }
    if (s.run_again == 0 && s.run_again_limit != 0) {
      if (node->order_key > s.run_again_limit) {
        node = below;
        continue;
      }
      s.run_again_limit = 0;
    }
    ScriptThread* t = thread_of(node);
    if (node->is_group) {
      if (!t || (t->run_switch_1 != 0 && t->run_switch_2 != 0)) run_scheduler(node);
    } else if (t && t->run_switch_1 != 0 && t->run_switch_2 != 0 && t->last_pass != pass) {
      give_turn(node, t, pass);
    }
    node = below;
  }
  end_tree_walk();
  return stop_requested();
}

bool run_scheduler_passes() {
  SchedulerState& s = scheduler();
  bool stop = false;
  do {
    s.run_again = 0;
    ++engine().scheduler_pass_count;
    stop = run_scheduler(object_tree(TreeKind::Scripts).root);
  } while (!stop && s.run_again != 0);
  free_dead_nodes();
  return stop;
}

void debug_instruction_tick() {
  SchedulerState& s = scheduler();
  if ((++s.debug_instruction_count & 1023) != 0) return;
  auto& hooks = scheduler_hooks();
  auto pointer = hooks.pointer_on_screen ? hooks.pointer_on_screen : platform_pointer;
  auto confirm = hooks.confirm_corner_abort ? hooks.confirm_corner_abort : platform_confirm;
  int x = 0, y = 0, w = 0, h = 0;
  if (!pointer(x, y, w, h)) return;
  s.corner_mask |= corner_bits(x, y, w, h);
  if (s.corner_mask != 15) return;
  s.corner_mask = 0;
  if (confirm()) request_stop();
}

}  // namespace zv
