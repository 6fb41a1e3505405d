// The quick forms of a call: CALL of a label in the running file with integer values, RETURN
// with integer results, and the label's mark the call lands on. Like the other quick forms each
// checks what the general handler checks before it changes anything, and declines (-1, nothing
// changed) when a check fails.
#pragma once

#include <cstdint>

#include "script/evaluator.h"
#include "script/fast_expr.h"
#include "script/labels.h"
#include "script/prepared_code.h"
#include "script/script_thread.h"

namespace zv {

// The integer values of a CALL or RETURN into v, each evaluation marked as run to its end;
// false when one declines.
[[gnu::always_inline]] inline bool quick_values(const QuickInstr& q, int64_t* v) {
  for (unsigned i = 0; i < q.count; ++i) {
    if (!fast_value(*q.values[i].fast, v[i])) return false;
    g_eval_status.ok = true;
  }
  return true;
}

// A parameter set as the general CALL and RETURN leave it when only integers are passed: what
// can be read of it (the counts, the values within them, every given flag) is set, and the
// values past the counts, which nothing reads, are left as they are.
[[gnu::always_inline]] inline void quick_fill(ParamSet& p, const int64_t* v, unsigned count) {
  p.int_count = static_cast<uint8_t>(count);
  p.real_count = 0;
  p.text_count = 0;
  for (unsigned i = 0; i < count; ++i) p.ints[i] = v[i];
  p.given = (uint64_t{1} << count) - 1;
}

[[gnu::always_inline]] inline int32_t quick_call(ScriptThread& t, const QuickInstr& q, int32_t ip) {
  if (t.call_depth >= kStackLimit - 1 || !t.calls) return -1;
  const Label* l = label_at(static_cast<int>(q.var));
  if (!l || l->file_no != t.file_no || !t.file || l->ip < 0 || l->ip >= t.ip_limit) return -1;
  int64_t v[kMaxParams];
  if (!quick_values(q, v)) return -1;
  CallFrame& here = (*t.calls)[t.call_depth];
  CallFrame& next = (*t.calls)[t.call_depth + 1u];
  quick_fill(next.args, v, q.count);
  quick_fill(next.results, v, 0);
  here.ret_block_depth = t.block_depth;
  here.ret_loop_depth = t.loop_depth;
  here.ret_ip = ip + 1;
  here.ret_file = t.file_no;
  here.call_line = thread_line(t, ip);
  ++t.call_depth;
  return l->ip;
}

[[gnu::always_inline]] inline int32_t quick_return(ScriptThread& t, const QuickInstr& q) {
  if (t.call_depth == 0 || !t.calls) return -1;
  CallFrame& caller = (*t.calls)[t.call_depth - 1u];
  if (caller.ret_file != t.file_no || !t.file ||
      static_cast<uint32_t>(caller.ret_ip) >= static_cast<uint32_t>(t.ip_limit))
    return -1;
  int64_t v[kMaxParams];
  if (!quick_values(q, v)) return -1;
  quick_fill(caller.results, v, q.count);
  --t.call_depth;
  return caller.ret_ip;
}

// A label's mark does nothing when run.
[[gnu::always_inline]] inline int32_t quick_label_mark(int32_t ip) {
  return ip + 1;
}

}  // namespace zv
