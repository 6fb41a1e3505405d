// Which instructions get a quick form, and with what operands.
#include "script/quick_commands.h"

#include <cstdint>

#include "script/fast_expr.h"
#include "script/flow.h"
#include "script/variable_commands.h"

namespace zv {
namespace {

QuickInstr quick_let(const PreparedArg* a, int count) {
  QuickInstr q;
  if (count != 2 || a[0].id != 0 || a[1].id != 1) return q;
  const PreparedArg &target = a[0], &value = a[1];
  // The target record is a lone plain reference to a user variable, read without effects.
  if (target.kind != 0 || !target.in_c || !target.fast || target.fast->count != 1 ||
      target.fast->target.var < kFirstUserVar || target.fast->target.kind != 0 ||
      !integer_selector(target.selector) || (target.has_definition && target.check != 0))
    return q;
  if (value.kind != 2 || !value.in_c || !value.fast || !integer_selector(value.selector) ||
      value.check != 0)
    return q;
  q.kind = kQuickLet;
  q.general = cmd_let;
  q.expr = value.fast;
  q.var = target.fast->target.var;
  q.op = target.op;
  if (q.expr->shape == kShapeConst) q.kind = kQuickLetConst;
  const bool self = q.expr->shape == kShapeVarK || q.expr->shape == kShapeVarKK;
  if (self && q.op == 0 && q.expr->a == q.var) q.kind = kQuickLetSelf;
  if (q.expr->shape == kShapeParam) q.kind = kQuickLetParam;
  return q;
}

// The fused form of a condition `x op k`, when it has one: the values of x for which it holds
// as one range, or the complement of one.
bool fuse_condition(QuickInstr& q, QuickKind var_kind, QuickKind elem_kind) {
  const FastExpr& e = *q.expr;
  if (e.shape != kShapeVarK && e.shape != kShapeElemVarK) return false;
  constexpr int64_t kMin = INT64_MIN, kMax = INT64_MAX;
  const int64_t k = e.b;
  auto range = [&](int64_t low, int64_t high, bool negate) {
    q.low = low;
    q.span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    q.negate = negate;
  };
  switch (e.op1) {
    case kFastEq:
      range(k, k, false);
      break;
    case kFastNe:
      range(k, k, true);
      break;
    case kFastGt:  // never, past the largest value
      k == kMax ? range(kMin, kMax, true) : range(k + 1, kMax, false);
      break;
    case kFastGe:
      range(k, kMax, false);
      break;
    case kFastLt:
      k == kMin ? range(kMin, kMax, true) : range(kMin, k - 1, false);
      break;
    case kFastLe:
      range(kMin, k, false);
      break;
    default:
      return false;
  }
  q.kind = e.shape == kShapeVarK ? var_kind : elem_kind;
  return true;
}

// A record whose integer value the quick forms may compute: an integer argument of its command
// without a range check, translated, read through an integer selector.
bool quick_value(const PreparedArg& a) {
  return a.has_definition && a.kind == 0 && a.check == 0 && a.in_c && a.fast &&
         integer_selector(a.selector);
}

QuickInstr quick_if(const PreparedArg* a, int count) {
  QuickInstr q;
  if (count < 1 || !a[0].in_c || !a[0].fast || !integer_selector(a[0].selector)) return q;
  q.kind = kQuickIf;
  q.general = cmd_if;
  q.expr = a[0].fast;
  q.next = count > 1 ? a[1].length : 0;
  q.end = count > 2 ? a[2].length : 0;
  fuse_condition(q, kQuickIfVar, kQuickIfElem);
  return q;
}

QuickInstr quick_plain(QuickKind kind, GeneralHandler general) {
  QuickInstr q;
  q.kind = kind;
  q.general = general;
  return q;
}

// ELSE_IF: a plain else, or a condition like IF's.
QuickInstr quick_else_if(const PreparedArg* a, int count) {
  QuickInstr q = quick_plain(kQuickElseIf, cmd_else_if);
  if (count == 0) return q;
  if (!a[0].in_c || !a[0].fast || !integer_selector(a[0].selector)) return QuickInstr{};
  q.expr = a[0].fast;
  q.next = count > 1 ? a[1].length : 0;
  fuse_condition(q, kQuickElseIfVar, kQuickElseIfElem);
  return q;
}

// BLOCK_BREAK and its kin: no record (a count of 1) or the count as argument 0.
QuickInstr quick_count(QuickKind kind, GeneralHandler general, const PreparedArg* a, int count) {
  QuickInstr q = quick_plain(kind, general);
  if (count == 0) return q;
  if (count != 1 || a[0].id != 0 || !quick_value(a[0])) return QuickInstr{};
  q.expr = a[0].fast;
  return q;
}

// CALL of a label resolved when the file loaded, with integer values only, given in order, and
// a label text the decoder evaluates without fail (it did so at load time, when no variable can
// be read).
QuickInstr quick_call(const PreparedArg* a, int count, uint16_t word) {
  QuickInstr q;
  unsigned ints, reals, texts;
  unpack_param_counts(word, ints, reals, texts);
  if (count < 1 || reals != 0 || texts != 0 || ints != static_cast<unsigned>(count - 1)) return q;
  const PreparedArg& label = a[0];
  const int index = label.selector | (label.op << 8);
  if (label.id != 0 || index <= 0 || !label.has_definition || label.kind != 1 || label.check != 0 ||
      !label.in_c)
    return q;
  for (int i = 1; i < count; ++i)
    if (a[i].id != i || !quick_value(a[i])) return q;
  q = quick_plain(kQuickCall, cmd_call);
  q.var = index;
  q.values = a + 1;
  q.count = static_cast<uint8_t>(ints);
  return q;
}

// RETURN with integer results only, given in order.
QuickInstr quick_return(const PreparedArg* a, int count, uint16_t word) {
  QuickInstr q;
  unsigned ints, reals, texts;
  unpack_param_counts(word, ints, reals, texts);
  if (reals != 0 || texts != 0 || ints != static_cast<unsigned>(count)) return q;
  for (int i = 0; i < count; ++i)
    if (a[i].id != i || !quick_value(a[i])) return q;
  q = quick_plain(kQuickReturn, cmd_return);
  q.values = a;
  q.count = static_cast<uint8_t>(ints);
  return q;
}

}  // namespace

QuickInstr prepare_quick(uint8_t code, const PreparedArg* args, int count, uint16_t param_word) {
  switch (code) {
    case kCmdLet:
      return quick_let(args, count);
    case kCmdIf:
      return quick_if(args, count);
    case kCmdBlockEnd:
      return quick_plain(kQuickBlockEnd, cmd_block_end);
    case kCmdBranchEnd:
      return quick_plain(kQuickBranchEnd, cmd_branch_end);
    case kCmdLoopEnd:
      return quick_plain(kQuickLoopEnd, cmd_loop_end);
    case kCmdElseIf:
      return quick_else_if(args, count);
    case kCmdBlockBreak:
      return quick_count(kQuickBlockBreak, cmd_block_break, args, count);
    case kCmdBlockContinue:
      return quick_count(kQuickBlockContinue, cmd_block_continue, args, count);
    case kCmdLoopBreak:
      return quick_count(kQuickLoopBreak, cmd_loop_break, args, count);
    case kCmdLoopContinue:
      return quick_count(kQuickLoopContinue, cmd_loop_continue, args, count);
    case kCmdCall:
      return quick_call(args, count, param_word);
    case kCmdReturn:
      return quick_return(args, count, param_word);
    case kCmdLabelMark:
      return quick_plain(kQuickLabelMark, cmd_label_mark);
    default:
      return QuickInstr{};
  }
}

void refresh_quick_forms(const PreparedCode& p) {
  for (const QuickInstr& q : p.quick)
    q.active =
        q.kind != kQuickNone && g_handler_table[q.code] == q.general ? q.kind : uint8_t{kQuickNone};
  p.handler_generation = g_handler_generation;
}

}  // namespace zv
