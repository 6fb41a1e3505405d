// The quick forms of a call: CALL of a label in the running file with integer values, RETURN
// with integer results, the label's mark the call lands on, and the LET that takes a parameter or
// result into a variable. A CALL runs on through a mark and a RETURN that follow at once, and a
// RETURN through the LET it returns to, so a short call costs one dispatch. Like the other quick
// forms each checks what the general handler checks before it changes anything, and declines
// (-1, nothing changed) when a check fails; a step run on the way that declines leaves the
// thread at that instruction, for its own quick form or general handler.
#pragma once

#include <array>
#include <cstdint>

#include "script/evaluator.h"
#include "script/fast_expr.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "script/prepared_code.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace zv {

// Value i of a CALL or RETURN, its evaluation marked as run to its end.
[[gnu::always_inline]] inline bool quick_value(const QuickInstr& q, unsigned i, int64_t* v) {
  if (!fast_value(*q.values[i].fast, v[i])) return false;
  g_eval_status.ok = true;
  return true;
}

// Evaluates the integer values of a CALL or RETURN into v and passes them in p, leaving it as
// the general CALL and RETURN leave it when only integers are passed: what can be read of it
// (the counts, the values within them, every given flag) is set, and the values past the counts,
// which nothing reads, are left as they are. False, p unchanged, when a value declines.
[[gnu::always_inline]] inline bool quick_pass(const QuickInstr& q, int64_t* v, ParamSet& p) {
  const unsigned count = q.count;
  switch (count) {  // the usual few values without a loop
    case 0:
      break;
    case 1:
      if (!quick_value(q, 0, v)) return false;
      p.ints[0] = v[0];
      break;
    case 2:
      if (!quick_value(q, 0, v) || !quick_value(q, 1, v)) return false;
      p.ints[0] = v[0];
      p.ints[1] = v[1];
      break;
    default:
      for (unsigned i = 0; i < count; ++i)
        if (!quick_value(q, i, v)) return false;
      for (unsigned i = 0; i < count; ++i) p.ints[i] = v[i];
  }
  p.int_count = static_cast<uint8_t>(count);
  p.real_count = 0;
  p.text_count = 0;
  p.given = (uint64_t{1} << count) - 1;
  return true;
}

// A parameter set without values, as a CALL leaves its callee's results.
[[gnu::always_inline]] inline void quick_clear(ParamSet& p) {
  p.int_count = 0;
  p.real_count = 0;
  p.text_count = 0;
  p.given = 0;
}

// x op= $arg_int[k] or $result_int[k], into a user variable.
[[gnu::always_inline]] inline int32_t quick_let_param(const QuickInstr& q, int32_t ip) {
  Variable* var = q.target;
  int64_t value;
  if (var->type != kVarInt || !fast_param(static_cast<uint16_t>(q.expr->a), q.expr->b, value))
    return -1;
  g_eval_status.ok = true;
  int64_t& x = var->ints[0];
  x = let_int_result(q.op, x, value);
  return ip + 1;
}

// The LET that takes a call's result into a variable (`-> x`) run by the RETURN that made the
// results, from its values v: true when done, false (nothing changed) when the LET is to run as
// usual.
[[gnu::always_inline]] inline bool quick_take_result(const QuickInstr& let, const int64_t* v,
                                                     unsigned count) {
  const FastExpr& e = *let.expr;
  if (e.a != kSysResultInt || !param_readable(kSysResultInt, static_cast<uint64_t>(e.b)) ||
      !call_level_reads_builtin())
    return false;
  Variable* var = let.target;
  if (var->type != kVarInt) return false;
  g_eval_status.ok = true;
  int64_t& x = var->ints[0];
  const int64_t value = static_cast<uint64_t>(e.b) < count ? v[e.b] : 0;
  x = let.op == 0 ? value : let_int_result(let.op, x, value);  // `-> x` assigns
  return true;
}

// RETURN into the caller's frame, its return file checked to be the running one: the results
// filled, and the instruction returned to, past the LET that takes the result when this did.
[[gnu::always_inline]] inline int32_t quick_return_into(ScriptThread& t, const QuickInstr& q,
                                                        CallFrame& caller) {
  const int32_t back = caller.ret_ip;
  if (static_cast<uint32_t>(back) >= static_cast<uint32_t>(t.ip_limit)) return -1;
  int64_t v[kMaxParams];
  if (!quick_pass(q, v, caller.results)) return -1;
  --t.call_depth;
  const QuickInstr& after = t.file->prepared.quick[static_cast<size_t>(back)];
  return after.active == kQuickLetParam && quick_take_result(after, v, q.count) ? back + 1 : back;
}

[[gnu::always_inline]] inline int32_t quick_return(ScriptThread& t, const QuickInstr& q) {
  if (t.call_depth == 0 || !t.calls || !t.file) return -1;
  CallFrame& caller = (*t.calls)[t.call_depth - 1u];
  if (caller.ret_file != t.file_no) return -1;
  return quick_return_into(t, q, caller);
}

[[gnu::always_inline]] inline int32_t quick_call(ScriptThread& t, const QuickInstr& q, int32_t ip) {
  // The thread's fields read once: the frames written below do not alias them for the compiler.
  const uint8_t depth = t.call_depth;
  std::array<CallFrame, kStackLimit>* calls = t.calls.get();
  const ScriptFile* file = t.file;
  const uint16_t file_no = t.file_no;
  const uint32_t limit = static_cast<uint32_t>(t.ip_limit);
  if (depth >= kStackLimit - 1 || !calls || !file) return -1;
  const Label* l = label_at(static_cast<int>(q.var));
  if (!l || l->file_no != file_no || static_cast<uint32_t>(l->ip) >= limit) return -1;
  CallFrame& here = (*calls)[depth];
  CallFrame& next = (*calls)[depth + 1u];
  int64_t v[kMaxParams];
  if (!quick_pass(q, v, next.args)) return -1;
  quick_clear(next.results);
  here.ret_block_depth = t.block_depth;
  here.ret_loop_depth = t.loop_depth;
  here.ret_ip = ip + 1;
  here.ret_file = file_no;
  // thread_line(t, ip), read here while the loader's routine stands behind it.
  here.call_line = script_file_hooks().line_of == instruction_line
                       ? file->data.lines[static_cast<size_t>(ip)]
                       : thread_line(t, ip);
  t.call_depth = static_cast<uint8_t>(depth + 1);
  // The label's mark does nothing: past it when its quick form stands for its handler, and on
  // through a RETURN that follows at once (a label that returns one expression).
  const QuickInstr* quick = file->prepared.quick.data();
  uint32_t to = static_cast<uint32_t>(l->ip);
  if (quick[to].active != kQuickLabelMark) return static_cast<int32_t>(to);
  if (++to >= limit || quick[to].active != kQuickReturn) return static_cast<int32_t>(to);
  const int32_t back = quick_return_into(t, quick[to], here);
  return back < 0 ? static_cast<int32_t>(to) : back;
}

// A label's mark does nothing when run.
[[gnu::always_inline]] inline int32_t quick_label_mark(int32_t ip) {
  return ip + 1;
}

}  // namespace zv
