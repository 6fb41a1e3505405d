// The quick forms of the commands a tight script loop is made of, inline for the interpreter's
// loop. Each one checks what the general handler checks, in full, before changing anything;
// when a check fails it declines and the general handler runs instead, so reports and their
// order stay those of the general path.
#pragma once

#include "script/command_table.h"
#include "script/fast_expr.h"
#include "script/labels.h"
#include "script/prepared_code.h"
#include "script/quick_calls.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace zv {

// Sets each instruction's active kind for the handler table as it now stands: its quick form
// while the table binds the general handler it stands in for, none otherwise.
void refresh_quick_forms(const PreparedCode& p);

// Each routine runs instruction ip and returns the next instruction, or -1 (declined, nothing
// changed). The caller has checked eval_fast_ready().

// Marks the evaluation as run to its end, as eval_fast_int does.
[[gnu::always_inline]] inline bool quick_eval(const FastExpr& e, int64_t& out) {
  if (!fast_value(e, out)) return false;
  g_eval_status.ok = true;
  return true;
}

// The value of a condition: through the expression (Fused kQuickNone), or for the fused kinds
// by a range test on the variable (kQuickIfVar) or the element (kQuickIfElem).
template <int Fused>
[[gnu::always_inline]] inline bool quick_condition(const QuickInstr& q, int64_t& cond) {
  if constexpr (Fused == kQuickNone) {
    return quick_eval(*q.expr, cond);
  } else {
    const FastExpr& e = *q.expr;
    int64_t x, k;
    if constexpr (Fused == kQuickIfVar) {
      if (!fast_var(e.a, x)) return false;
    } else {
      if (!fast_var(e.c, k) || !fast_element(e.a, k, x)) return false;
    }
    g_eval_status.ok = true;
    cond = (static_cast<uint64_t>(x) - static_cast<uint64_t>(q.low) <= q.span) != q.negate;
    return true;
  }
}

[[gnu::always_inline]] inline int32_t quick_let(const QuickInstr& q, int32_t ip) {
  Variable* var = defined_variable_fast(q.var);
  int64_t value = 0;
  if (!var || var->type != kVarInt || !quick_eval(*q.expr, value)) return -1;
  int64_t& x = var->ints[0];
  x = let_int_result(q.op, x, value);
  return ip + 1;
}

// x op= k, without the expression.
[[gnu::always_inline]] inline int32_t quick_let_const(const QuickInstr& q, int32_t ip) {
  Variable* var = defined_variable_fast(q.var);
  if (!var || var->type != kVarInt) return -1;
  g_eval_status.ok = true;
  int64_t& x = var->ints[0];
  x = let_int_result(q.op, x, q.expr->a);
  return ip + 1;
}

// x = (x op1 b) [op2 c]: the variable is looked up once.
[[gnu::always_inline]] inline int32_t quick_let_self(const QuickInstr& q, int32_t ip) {
  Variable* var = defined_variable_fast(q.var);
  if (!var || var->type != kVarInt) return -1;
  g_eval_status.ok = true;
  const FastExpr& e = *q.expr;
  int64_t& x = var->ints[0];
  const int64_t first = fast_apply(e.op1, x, e.b);
  x = e.shape == kShapeVarK ? first : fast_apply(e.op2, first, e.c);
  return ip + 1;
}

template <int Fused = kQuickNone>
[[gnu::always_inline]] inline int32_t quick_if(ScriptThread& t, const QuickInstr& q, int32_t ip) {
  const uint8_t depth = t.block_depth;
  const uint32_t limit = static_cast<uint32_t>(t.ip_limit);
  int64_t cond = 0;
  if (depth >= kStackLimit - 1 || !t.blocks || q.end >= limit || q.next >= limit ||
      !quick_condition<Fused>(q, cond))
    return -1;
  BlockFrame& f = (*t.blocks)[depth];
  f.loop_depth = t.loop_depth;
  f.open_ip = ip;
  f.end_ip = static_cast<int32_t>(q.end);
  t.block_depth = static_cast<uint8_t>(depth + 1);
  if (cond != 0) return ip + 1;
  return static_cast<int32_t>(q.next != 0 ? q.next : q.end);
}

template <int Fused = kQuickNone>
[[gnu::always_inline]] inline int32_t quick_else_if(ScriptThread& t, const QuickInstr& q,
                                                    int32_t ip) {
  if (t.block_depth == 0 || !t.blocks) return -1;
  if (!q.expr) return ip + 1;
  const uint32_t target =
      q.next != 0 ? q.next : static_cast<uint32_t>((*t.blocks)[t.block_depth - 1u].end_ip);
  int64_t cond = 0;
  if (target >= static_cast<uint32_t>(t.ip_limit) || !quick_condition<Fused>(q, cond)) return -1;
  return cond != 0 ? ip + 1 : static_cast<int32_t>(target);
}

[[gnu::always_inline]] inline int32_t quick_block_end(ScriptThread& t, int32_t ip) {
  if (t.block_depth == 0) return -1;
  --t.block_depth;
  return ip + 1;
}

[[gnu::always_inline]] inline int32_t quick_branch_end(ScriptThread& t) {
  if (t.block_depth == 0 || !t.blocks) return -1;
  const int32_t target = (*t.blocks)[t.block_depth - 1u].end_ip;
  if (static_cast<uint32_t>(target) >= static_cast<uint32_t>(t.ip_limit)) return -1;
  return target;
}

// The count of BLOCK_BREAK and its kin (1 without a record); false when it declines.
[[gnu::always_inline]] inline bool quick_count(const QuickInstr& q, int64_t& n) {
  n = 1;
  return !q.expr || quick_eval(*q.expr, n);
}

// BLOCK_BREAK (Continue false) and BLOCK_CONTINUE: out of the n-th enclosing block, to its end
// or back to its opening instruction.
template <bool Continue>
[[gnu::always_inline]] inline int32_t quick_block_leave(ScriptThread& t, const QuickInstr& q,
                                                        int32_t ip) {
  int64_t n;
  if (!quick_count(q, n)) return -1;
  if (n <= 0) return ip + 1;
  if (n > t.block_depth || !t.blocks) return -1;
  const int depth = t.block_depth - static_cast<int>(n) + (Continue ? 0 : 1);
  const BlockFrame& f = (*t.blocks)[static_cast<size_t>(Continue ? depth : depth - 1)];
  const int32_t target = Continue ? f.open_ip : f.end_ip;
  if (static_cast<uint32_t>(target) >= static_cast<uint32_t>(t.ip_limit)) return -1;
  t.block_depth = static_cast<uint8_t>(depth);
  t.loop_depth = f.loop_depth;
  return target;
}

// LOOP_BREAK (Break true) and LOOP_CONTINUE: to the end of the n-th enclosing loop, which a
// break also finishes.
template <bool Break>
[[gnu::always_inline]] inline int32_t quick_loop_leave(ScriptThread& t, const QuickInstr& q,
                                                       int32_t ip) {
  int64_t n;
  if (!quick_count(q, n)) return -1;
  if (n <= 0) return ip + 1;
  if (n > t.loop_depth || !t.loops) return -1;
  const int depth = t.loop_depth - static_cast<int>(n) + 1;
  LoopFrame& f = (*t.loops)[static_cast<size_t>(depth - 1)];
  if (static_cast<uint32_t>(f.end_ip) >= static_cast<uint32_t>(t.ip_limit)) return -1;
  if (Break) {
    f.counter = 0;
    f.count = 0;
  }
  t.loop_depth = static_cast<uint8_t>(depth);
  t.block_depth = f.block_depth;
  return f.end_ip;
}

[[gnu::always_inline]] inline int32_t quick_loop_end(ScriptThread& t, int32_t ip) {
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

// Runs quick forms from instruction ip on, for as long as the instructions have an active one
// and none declines, and returns the first instruction not run. A jump backwards also returns
// when `leave` says so (a stop or a pause to honour), so a loop made only of quick forms still
// sees them. The caller has checked ip against the file.
template <typename Leave>
inline int32_t run_quick_forms(ScriptThread& t, const ScriptFile& f, int32_t ip, Leave leave) {
  if (!eval_fast_ready()) return ip;
  if (f.prepared.handler_generation != g_handler_generation) refresh_quick_forms(f.prepared);
  const QuickInstr* quick = f.prepared.quick.data();
  const int32_t count = f.data.count;
  while (ip < count) {
    const QuickInstr& q = quick[ip];
    int32_t next;
    switch (q.active) {
      case kQuickLet:
        next = quick_let(q, ip);
        break;
      case kQuickIf:
        next = quick_if(t, q, ip);
        break;
      case kQuickElseIf:
        next = quick_else_if(t, q, ip);
        break;
      case kQuickBlockEnd:
        next = quick_block_end(t, ip);
        break;
      case kQuickBranchEnd:
        next = quick_branch_end(t);
        break;
      case kQuickLoopEnd:
        next = quick_loop_end(t, ip);
        break;
      case kQuickBlockBreak:
        next = quick_block_leave<false>(t, q, ip);
        break;
      case kQuickBlockContinue:
        next = quick_block_leave<true>(t, q, ip);
        break;
      case kQuickLoopBreak:
        next = quick_loop_leave<true>(t, q, ip);
        break;
      case kQuickLoopContinue:
        next = quick_loop_leave<false>(t, q, ip);
        break;
      case kQuickCall:
        next = quick_call(t, q, ip);
        break;
      case kQuickReturn:
        next = quick_return(t, q);
        break;
      case kQuickIfVar:
        next = quick_if<kQuickIfVar>(t, q, ip);
        break;
      case kQuickIfElem:
        next = quick_if<kQuickIfElem>(t, q, ip);
        break;
      case kQuickElseIfVar:
        next = quick_else_if<kQuickIfVar>(t, q, ip);
        break;
      case kQuickElseIfElem:
        next = quick_else_if<kQuickIfElem>(t, q, ip);
        break;
      case kQuickLetConst:
        next = quick_let_const(q, ip);
        break;
      case kQuickLetSelf:
        next = quick_let_self(q, ip);
        break;
      case kQuickLabelMark:
        next = quick_label_mark(ip);
        break;
      case kQuickLetParam:
        next = quick_let_param(q, ip);
        break;
      default:
        return ip;
    }
    if (next < 0) return ip;
    if (next <= ip && leave()) return next;
    ip = next;
  }
  return ip;
}

}  // namespace zv
