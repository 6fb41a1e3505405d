// The quick forms of the commands a tight script loop is made of, inline for the interpreter's
// loop. Each one checks what the general handler checks, in full, before changing anything;
// when a check fails it declines and the general handler runs instead, so reports and their
// order stay those of the general path.
#pragma once

#include "script/command_table.h"
#include "script/prepared_code.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace zv {

// Each routine runs instruction ip and returns the next instruction, or -1 (declined, nothing
// changed).
inline int32_t quick_let(const QuickInstr& q, int32_t ip) {
  Variable* var = defined_variable_fast(q.var);
  int64_t value = 0;
  if (!var || var->type != kVarInt || !eval_fast_int(*q.expr, value)) return -1;
  int64_t& x = var->ints[0];
  x = let_int_result(q.op, x, value);
  return ip + 1;
}

inline int32_t quick_if(ScriptThread& t, const QuickInstr& q, int32_t ip) {
  const uint8_t depth = t.block_depth;
  const uint32_t limit = static_cast<uint32_t>(t.ip_limit);
  int64_t cond = 0;
  if (depth >= kStackLimit - 1 || !t.blocks || q.end >= limit || q.next >= limit ||
      !eval_fast_int(*q.expr, cond))
    return -1;
  BlockFrame& f = (*t.blocks)[depth];
  f.loop_depth = t.loop_depth;
  f.open_ip = ip;
  f.end_ip = static_cast<int32_t>(q.end);
  t.block_depth = static_cast<uint8_t>(depth + 1);
  if (cond != 0) return ip + 1;
  return static_cast<int32_t>(q.next != 0 ? q.next : q.end);
}

inline int32_t quick_block_end(ScriptThread& t, int32_t ip) {
  if (t.block_depth == 0) return -1;
  --t.block_depth;
  return ip + 1;
}

inline int32_t quick_branch_end(ScriptThread& t) {
  if (t.block_depth == 0 || !t.blocks) return -1;
  const int32_t target = (*t.blocks)[t.block_depth - 1u].end_ip;
  if (static_cast<uint32_t>(target) >= static_cast<uint32_t>(t.ip_limit)) return -1;
  return target;
}

inline int32_t quick_loop_end(ScriptThread& t, int32_t ip) {
  if (t.loop_depth == 0 || !t.loops) return -1;
  LoopFrame& f = (*t.loops)[t.loop_depth - 1u];
  if (f.count == -1 || f.counter < f.count) {
    if (static_cast<uint32_t>(f.body_ip) >= static_cast<uint32_t>(t.ip_limit)) return -1;
    f.counter = f.counter + 1;
    t.block_depth = f.block_depth;
    return f.body_ip;
  }
  f.counter = 0;
  f.count = 0;
  f.body_ip = 0;
  --t.loop_depth;
  return ip + 1;
}

// Runs quick forms from instruction ip on, for as long as the instructions have one that the
// handler table still stands behind and none declines, and returns the first instruction not
// run. A loop's jump back also returns when `leave` says so (a stop or a pause to honour), so a
// loop made only of quick forms still sees them. The caller has checked ip against the file.
template <typename Leave>
inline int32_t run_quick_forms(ScriptThread& t, const ScriptFile& f, int32_t ip, Leave leave) {
  const QuickInstr* quick = f.prepared.quick.data();
  const int32_t count = f.data.count;
  while (ip < count) {
    const QuickInstr& q = quick[ip];
    if (g_handler_table[q.code] != q.general) return ip;
    int32_t next;
    switch (q.kind) {
      case kQuickLet:
        next = quick_let(q, ip);
        break;
      case kQuickIf:
        next = quick_if(t, q, ip);
        break;
      case kQuickBlockEnd:
        next = quick_block_end(t, ip);
        break;
      case kQuickBranchEnd:
        next = quick_branch_end(t);
        break;
      case kQuickLoopEnd:
        next = quick_loop_end(t, ip);
        if (next >= 0 && next <= ip && leave()) return next;
        break;
      default:
        return ip;
    }
    if (next < 0) return ip;
    ip = next;
  }
  return ip;
}

}  // namespace zv
