// The quick forms of the commands a tight script loop is made of, inline for the interpreter's
// loop. Each one checks what the general handler checks, in full, before changing anything;
// when a check fails it declines and the general handler runs instead, so reports and their
// order stay those of the general path.
#pragma once

#include "script/prepared_code.h"
#include "script/script_thread.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace zv {

inline int8_t quick_let(const QuickInstr& q) {
  Variable* var = defined_variable_fast(q.var);
  int64_t value = 0;
  if (!var || var->type != kVarInt || !eval_fast_int(*q.expr, value)) return kQuickDeclined;
  int64_t& x = var->ints[0];
  x = let_int_result(q.op, x, value);
  return 0;
}

inline int8_t quick_if(ScriptThread& t, const QuickInstr& q) {
  const uint8_t depth = t.block_depth;
  const uint32_t limit = static_cast<uint32_t>(t.ip_limit);
  int64_t cond = 0;
  if (depth >= kStackLimit - 1 || !t.blocks || q.end >= limit || q.next >= limit ||
      !eval_fast_int(*q.expr, cond))
    return kQuickDeclined;
  BlockFrame& f = (*t.blocks)[depth];
  f.loop_depth = t.loop_depth;
  f.open_ip = scheduler().current_ip;
  f.end_ip = static_cast<int32_t>(q.end);
  t.block_depth = static_cast<uint8_t>(depth + 1);
  if (cond == 0) t.ip = static_cast<int32_t>(q.next != 0 ? q.next : q.end);
  return 0;
}

inline int8_t quick_block_end(ScriptThread& t) {
  if (t.block_depth == 0) return kQuickDeclined;
  --t.block_depth;
  return 0;
}

inline int8_t quick_branch_end(ScriptThread& t) {
  if (t.block_depth == 0 || !t.blocks) return kQuickDeclined;
  const int32_t target = (*t.blocks)[t.block_depth - 1u].end_ip;
  if (static_cast<uint32_t>(target) >= static_cast<uint32_t>(t.ip_limit)) return kQuickDeclined;
  t.ip = target;
  return 0;
}

inline int8_t quick_loop_end(ScriptThread& t) {
  if (t.loop_depth == 0 || !t.loops) return kQuickDeclined;
  LoopFrame& f = (*t.loops)[t.loop_depth - 1u];
  if (f.count == -1 || f.counter < f.count) {
    if (static_cast<uint32_t>(f.body_ip) >= static_cast<uint32_t>(t.ip_limit))
      return kQuickDeclined;
    f.counter = f.counter + 1;
    t.ip = f.body_ip;
    t.block_depth = f.block_depth;
    return 0;
  }
  f.counter = 0;
  f.count = 0;
  f.body_ip = 0;
  --t.loop_depth;
  return 0;
}

inline int8_t run_quick(ScriptThread& t, const QuickInstr& q) {
  switch (q.kind) {
    case kQuickLet:
      return quick_let(q);
    case kQuickIf:
      return quick_if(t, q);
    case kQuickBlockEnd:
      return quick_block_end(t);
    case kQuickBranchEnd:
      return quick_branch_end(t);
    case kQuickLoopEnd:
      return quick_loop_end(t);
    default:
      return kQuickDeclined;
  }
}

}  // namespace zv
