// The evaluator over arbitrary byte code: the first byte picks the entry, the declaring state and
// who reads system variables (a stand-in hook, or the built-in routines over a running thread's
// call frame), the rest is the expression. Variables of every type and shape exist to be read,
// and the call level's integer parameters (53, with an element range) and results (60, without
// a record). Any expression the translated integer path accepts must give what the integer entry
// gives, and so must the quick forms' inline evaluation of it, through variables resolved to
// their table entries, and an IF's condition tested as a range of values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/evaluator.h"
#include "script/fast_expr.h"
#include "script/prepared_code.h"
#include "script/quick_commands.h"
#include "script/script_thread.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// The quick forms' reading of a translated expression: as a value, as an IF's condition in
// whichever fused form it takes, and as the operators of a LET onto its first variable.
bool quick_matches(const zv::FastExpr& fast, bool ok, int64_t value) {
  using namespace zv;
  PreparedArg arg;
  arg.in_c = true;
  arg.fast = &fast;
  PreparedCode p;
  p.quick.push_back(prepare_quick(kCmdIf, &arg, 1, 0));
  resolve_quick_variables(p);
  const QuickInstr& q = p.quick[0];
  int64_t v = 0;
  if (quick_expr_value(q, v) != ok || (ok && v != value)) return false;
  int64_t cond = 0;
  bool cond_ok = ok;
  if (q.kind == kQuickIfVar) cond_ok = quick_condition<kQuickIfVar>(q, cond);
  if (q.kind == kQuickIfElem) cond_ok = quick_condition<kQuickIfElem>(q, cond);
  if (q.kind == kQuickIf) cond_ok = quick_condition<kQuickNone>(q, cond), cond = cond != 0;
  if (cond_ok != ok || (ok && cond != (value != 0))) return false;
  // x = x op1 b [op2 c], as LET onto the expression's own variable computes it.
  int64_t x = 0;
  if ((fast.shape == kShapeVarK || fast.shape == kShapeVarKK) && fast_var(fast.a, x))
    return self_routine_for(fast)(x, fast) == value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv;
  static bool once = [] {
    set_error_presenter([](int, const std::string&) {});
    reset_variables(2000);
    int64_t dims[2] = {3, 4};
    define_variable(1000, kVarInt, nullptr, 0, {7, 0, {}});
    define_variable(1001, kVarInt, dims, 2, {1, 0, {}});
    define_variable(1002, kVarReal, dims, 1, {0, 2.5, {}});
    define_variable(1003, kVarText, dims, 2, {0, 0, "\x82\xa0text"});
    define_variable(0, kVarInt, dims + 1, 1, {});
    int64_t params = 16;
    define_variable(53, kVarInt, &params, 1, {});
    install_system_variables();
    // A thread one call deep: two parameters passed, one result back from a call of its own.
    static ScriptThread thread;
    CallFrame& frame = thread.call(1);
    frame.args.int_count = 2;
    frame.args.ints = {5, -3, 99};
    frame.args.given = 3;
    frame.results.int_count = 1;
    frame.results.ints = {-7, 42};
    frame.results.given = 1;
    thread.call_depth = 1;
    scheduler().current_thread = &thread;
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  system_variable_hooks().read_int =
      mode & 16 ? system_int : +[](int id, int64_t k) { return id * 1000 + k; };
  set_declaring(mode & 8);
  char text[kTextBufferSize];
  const uint8_t* expr = data + 1;
  const size_t len = size - 1;
  switch (mode & 7) {
    case 0:
      eval_int_i(expr, len);
      break;
    case 1:
      eval_int_r(expr, len);
      break;
    case 2:
      eval_real_i(expr, len);
      break;
    case 3:
      eval_real_r(expr, len);
      break;
    case 4:
      eval_text_i(expr, len, text);
      break;
    default:
      eval_text_r(expr, len, text);
      break;
  }
  set_declaring(false);
  std::vector<FastOp> pool;
  FastExpr fast;
  if (compile_fast_expr(expr, len, pool, fast)) {
    fast.ops = pool.data() + fast.first;
    int64_t quick = 0, inline_value = 0;
    const bool inline_ok = fast_value(fast, inline_value);
    if (eval_fast_int(fast, quick) != inline_ok || (inline_ok && inline_value != quick))
      std::abort();
    if (!quick_matches(fast, inline_ok, inline_value)) std::abort();
    if (inline_ok) {
      const EvalTarget target = eval_target();
      const int64_t general = eval_int_i(expr, len);
      const EvalTarget& t = eval_target();
      if (!eval_ok() || general != quick || t.var != target.var || t.index != target.index ||
          t.kind != target.kind || t.whole != target.whole || t.indirect != target.indirect)
        std::abort();
    }
  }
  reset_error_state();
  engine().stop_requested = false;
  return 0;
}
