// The quick forms of the commands a tight script loop is made of, inline for the interpreter's
// loop. Each one checks what the general handler checks, in full, before changing anything;
// when a check fails it declines and the general handler runs instead, so reports and their
// order stay those of the general path.
#pragma once

#include <iterator>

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
// while the table binds the general handler it stands in for, none otherwise; then the forms of
// the fused blocks whose every instruction has its quick form.
void refresh_quick_forms(const PreparedCode& p);
// The routine of kQuickLetSelf for an expression of shape kShapeVarK or kShapeVarKK.
SelfRoutine self_routine_for(const FastExpr& e);
// Entering the run inside fused blocks: true, with their frames no longer counted, when the top
// of the block stack holds exactly the frames their IFs would have written; false (nothing
// changed) otherwise, and the general handlers finish the blocks.
bool enter_fused_blocks(ScriptThread& t, const PreparedCode& p, int32_t ip);
// Points the quick forms' variables at the table's entries as it now stands.
void resolve_quick_variables(const PreparedCode& p);

// Each routine runs instruction ip and returns the next instruction, or -1 (declined, nothing
// changed). The caller has checked eval_fast_ready() and resolved the variables.

// Element 0 of a resolved variable as an integer; false when it is not a defined number.
[[gnu::always_inline]] inline bool quick_read(const Variable* v, int64_t& out) {
  return fast_number(*v, 0, out);
}

// Element k of a resolved one-dimensional variable, as fast_element reads it.
[[gnu::always_inline]] inline bool quick_element(const Variable* v, int64_t k, int64_t& out) {
  if (v->dim_count != 1 || static_cast<uint64_t>(k) >= v->dims[0]) return false;
  return fast_number(*v, k, out);
}

// The variables of an instruction's expression through its resolved entries.
struct ResolvedReads {
  const QuickInstr& q;
  [[gnu::always_inline]] bool first(int64_t& x) const { return quick_read(q.first, x); }
  [[gnu::always_inline]] bool second(int64_t& y) const { return quick_read(q.second, y); }
  [[gnu::always_inline]] bool element(int64_t k, int64_t& x) const {
    return quick_element(q.first, k, x);
  }
};

// The instruction's expression in the integer domain, as fast_value computes it, reading its
// variables through the resolved entries.
[[gnu::always_inline]] inline bool quick_expr_value(const QuickInstr& q, int64_t& out) {
  return shape_value(*q.expr, ResolvedReads{q}, out);
}

// Marks the evaluation as run to its end, as eval_fast_int does.
[[gnu::always_inline]] inline bool quick_eval(const QuickInstr& q, int64_t& out) {
  if (!quick_expr_value(q, out)) return false;
  g_eval_status.ok = true;
  return true;
}

// The value of a condition: through the expression (Fused kQuickNone), or for the fused kinds
// by a range test on the variable (kQuickIfVar) or the element (kQuickIfElem).
template <int Fused>
[[gnu::always_inline]] inline bool quick_condition(const QuickInstr& q, int64_t& cond) {
  if constexpr (Fused == kQuickNone) {
    return quick_eval(q, cond);
  } else {
    int64_t x, k;
    if constexpr (Fused == kQuickIfVar) {
      if (!quick_read(q.first, x)) return false;
    } else {
      if (!quick_read(q.second, k) || !quick_element(q.first, k, x)) return false;
    }
    g_eval_status.ok = true;
    cond = (static_cast<uint64_t>(x) - static_cast<uint64_t>(q.low) <= q.span) != q.negate;
    return true;
  }
}

// The LET target as an integer variable, or nullptr.
[[gnu::always_inline]] inline int64_t* quick_target(const QuickInstr& q) {
  Variable* var = q.target;
  return var->type == kVarInt ? var->ints.data() : nullptr;
}

// The LET forms and the fused IF forms return false, or kQuickDecline, when they decline.
[[gnu::always_inline]] inline bool quick_let(const QuickInstr& q) {
  int64_t* x = quick_target(q);
  int64_t value = 0;
  if (!x || !quick_eval(q, value)) return false;
  *x = let_int_result(q.op, *x, value);
  return true;
}

// x op= k, without the expression.
[[gnu::always_inline]] inline bool quick_let_const(const QuickInstr& q) {
  int64_t* x = quick_target(q);
  if (!x) return false;
  g_eval_status.ok = true;
  *x = let_int_result(q.op, *x, q.expr->a);
  return true;
}

// x = (x op1 b) [op2 c]: the variable is looked up once, and the operators are those of the
// instruction's own routine.
[[gnu::always_inline]] inline bool quick_let_self(const QuickInstr& q) {
  int64_t* x = quick_target(q);
  if (!x) return false;
  g_eval_status.ok = true;
  *x = q.self_op(*x, *q.expr);
  return true;
}

inline constexpr int kQuickDecline = -1;
inline constexpr int kQuickOn = 0;    // to the next instruction
inline constexpr int kQuickJump = 1;  // to the instruction's jump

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

// The IF of a fused block: the frame goes where the general IF would push it, in the slot above
// the enclosing fused blocks' frames, and the depth stays. Its targets were checked when the
// file loaded.
template <int Fused = kQuickNone>
[[gnu::always_inline]] inline int quick_if_open(ScriptThread& t, const QuickInstr& q) {
  const unsigned slot = t.block_depth + unsigned{q.fused_depth};
  int64_t cond = 0;
  if (slot >= kStackLimit - 1 || !quick_condition<Fused>(q, cond)) return kQuickDecline;
  BlockFrame& f = (*t.blocks)[slot];
  f.loop_depth = t.loop_depth;
  f.open_ip = q.self;
  f.end_ip = static_cast<int32_t>(q.end);
  return cond != 0 ? kQuickOn : kQuickJump;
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

template <int Fused = kQuickNone>
[[gnu::always_inline]] inline int quick_else_if_open(const QuickInstr& q) {
  int64_t cond = 0;
  if (!q.expr) return kQuickOn;
  if (!quick_condition<Fused>(q, cond)) return kQuickDecline;
  return cond != 0 ? kQuickOn : kQuickJump;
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
  return !q.expr || quick_eval(q, n);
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
// sees them. The caller has checked ip against the file. Each form jumps straight to the next
// one's code; the entry past the last instruction has none, so the run ends there unchecked.
template <typename Leave>
inline int32_t run_quick_forms(ScriptThread& t, const ScriptFile& f, int32_t ip, Leave leave) {
  if (!eval_fast_ready()) return ip;
  const PreparedCode& p = f.prepared;
  if (p.handler_generation != g_handler_generation) refresh_quick_forms(p);
  if (p.var_generation != variable_view::generation) resolve_quick_variables(p);
  const QuickInstr* const quick = p.quick.data();
  if (!t.blocks) t.block(0);  // fused IFs write their frames without a check
  if (quick[ip].fused_depth != 0 && !enter_fused_blocks(t, p, ip)) return ip;
  static void* const kForms[] = {&&stop,
                                 &&let,
                                 &&if_,
                                 &&block_end,
                                 &&branch_end,
                                 &&loop_end,
                                 &&else_if,
                                 &&block_break,
                                 &&block_continue,
                                 &&loop_break,
                                 &&loop_continue,
                                 &&call,
                                 &&return_,
                                 &&if_var,
                                 &&if_elem,
                                 &&else_if_var,
                                 &&else_if_elem,
                                 &&let_const,
                                 &&let_self,
                                 &&label_mark,
                                 &&let_param,
                                 &&if_open,
                                 &&if_var_open,
                                 &&if_elem_open,
                                 &&else_if_open,
                                 &&else_if_var_open,
                                 &&else_if_elem_open,
                                 &&branch_end_open,
                                 &&continue_open};
  static_assert(std::size(kForms) == kQuickKindCount, "a quick kind without its code");
  const QuickInstr* q = quick + ip;
  int32_t next;
  int outcome;
  // The forms that go on to the next instruction or decline (STEP), that go on or jump to their
  // jump target (BRANCH), that go to an instruction only ahead (FORWARD) or maybe back (ANY).
#define ZV_DISPATCH() goto* kForms[q->active]
#define ZV_STEP(form)     \
  if (!(form)) goto stop; \
  ++q;                    \
  ZV_DISPATCH()
#define ZV_BRANCH(form)                              \
  outcome = (form);                                  \
  if (outcome == kQuickDecline) goto stop;           \
  q = outcome == kQuickOn ? q + 1 : quick + q->jump; \
  ZV_DISPATCH()
#define ZV_FORWARD(form)   \
  next = (form);           \
  if (next < 0) goto stop; \
  q = quick + next;        \
  ZV_DISPATCH()
#define ZV_ANY(form)                  \
  next = (form);                      \
  if (next < 0) goto stop;            \
  if (quick + next <= q && leave()) { \
    q = quick + next;                 \
    goto stop;                        \
  }                                   \
  q = quick + next;                   \
  ZV_DISPATCH()
#define ZV_IP static_cast<int32_t>(q - quick)
  ZV_DISPATCH();
let:
  ZV_STEP(quick_let(*q));
let_const:
  ZV_STEP(quick_let_const(*q));
let_self:
  ZV_STEP(quick_let_self(*q));
if_:
  ZV_FORWARD(quick_if(t, *q, ZV_IP));
if_var:
  ZV_FORWARD(quick_if<kQuickIfVar>(t, *q, ZV_IP));
if_elem:
  ZV_FORWARD(quick_if<kQuickIfElem>(t, *q, ZV_IP));
else_if:
  ZV_FORWARD(quick_else_if(t, *q, ZV_IP));
else_if_var:
  ZV_FORWARD(quick_else_if<kQuickIfVar>(t, *q, ZV_IP));
else_if_elem:
  ZV_FORWARD(quick_else_if<kQuickIfElem>(t, *q, ZV_IP));
block_end:
  ZV_FORWARD(quick_block_end(t, ZV_IP));
branch_end:
  ZV_FORWARD(quick_branch_end(t));
loop_end:
  ZV_ANY(quick_loop_end(t, ZV_IP));
block_break:
  ZV_FORWARD(quick_block_leave<false>(t, *q, ZV_IP));
block_continue:
  ZV_ANY(quick_block_leave<true>(t, *q, ZV_IP));
loop_break:
  ZV_FORWARD(quick_loop_leave<true>(t, *q, ZV_IP));
loop_continue:
  ZV_FORWARD(quick_loop_leave<false>(t, *q, ZV_IP));
label_mark:
  ZV_FORWARD(quick_label_mark(ZV_IP));
let_param:
  ZV_FORWARD(quick_let_param(*q, ZV_IP));
call:
  ZV_ANY(quick_call(t, *q, ZV_IP));
return_:
  ZV_ANY(quick_return(t, *q));
if_open:
  ZV_BRANCH(quick_if_open(t, *q));
if_var_open:
  ZV_BRANCH(quick_if_open<kQuickIfVar>(t, *q));
if_elem_open:
  ZV_BRANCH(quick_if_open<kQuickIfElem>(t, *q));
else_if_open:
  ZV_BRANCH(quick_else_if_open(*q));
else_if_var_open:
  ZV_BRANCH(quick_else_if_open<kQuickIfVar>(*q));
else_if_elem_open:
  ZV_BRANCH(quick_else_if_open<kQuickIfElem>(*q));
branch_end_open:
  q = quick + q->jump;
  ZV_DISPATCH();
continue_open:
  ZV_ANY(static_cast<int32_t>(q->jump));
#undef ZV_IP
#undef ZV_ANY
#undef ZV_FORWARD
#undef ZV_BRANCH
#undef ZV_STEP
#undef ZV_DISPATCH
stop:
  // Stopping inside fused blocks: their frames are counted again for the general handlers.
  t.block_depth = static_cast<uint8_t>(t.block_depth + q->fused_depth);
  return static_cast<int32_t>(q - quick);
}

}  // namespace zv
