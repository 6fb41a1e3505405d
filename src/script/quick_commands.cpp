// Which instructions get a quick form, and with what operands.
#include "script/quick_commands.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/command_codes.h"
#include "script/fast_expr.h"
#include "script/flow.h"
#include "script/variable_commands.h"

namespace zv {
namespace {

constexpr int kSelfOperators = kFastLogicOr - kFastAdd + 1;

// Op2 kFastPush: no second operator.
template <uint8_t Op1, uint8_t Op2>
int64_t self_routine(int64_t x, const FastExpr& e) {
  const int64_t first = fast_apply(Op1, x, e.b);
  if constexpr (Op2 == kFastPush) return first;
  return fast_apply(Op2, first, e.c);
}

// Routine i of the table: operator i / (n + 1) first, then none or operator i % (n + 1) - 1.
constexpr uint8_t first_operator(size_t i) {
  return static_cast<uint8_t>(kFastAdd + i / (kSelfOperators + 1));
}
constexpr uint8_t second_operator(size_t i) {
  const size_t k = i % (kSelfOperators + 1);
  return k == 0 ? uint8_t{kFastPush} : static_cast<uint8_t>(kFastAdd + k - 1);
}
constexpr size_t kSelfRoutineCount = size_t{kSelfOperators} * (kSelfOperators + 1);

template <size_t... I>
constexpr std::array<SelfRoutine, kSelfRoutineCount> self_routines(std::index_sequence<I...>) {
  return {self_routine<first_operator(I), second_operator(I)>...};
}
constexpr auto kSelfRoutines = self_routines(std::make_index_sequence<kSelfRoutineCount>());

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
  if (self && q.op == 0 && q.expr->a == q.var) {
    q.kind = kQuickLetSelf;
    q.self_op = self_routine_for(*q.expr);
  }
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

SelfRoutine self_routine_for(const FastExpr& e) {
  auto index = [](uint8_t op) { return op - kFastAdd; };
  const size_t second = e.shape == kShapeVarKK ? static_cast<size_t>(index(e.op2)) + 1 : 0;
  return kSelfRoutines[static_cast<size_t>(index(e.op1)) * (kSelfOperators + 1) + second];
}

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

namespace {

bool is_let(uint8_t kind) {
  return kind == kQuickLet || kind == kQuickLetConst || kind == kQuickLetSelf;
}

// A block being read by prepare_fused_blocks.
struct OpenBlock {
  int32_t open;
  bool ok;
  std::vector<int32_t> parts;
};

// Whether the block opened at b.open and ended by the BLOCK_END at end runs the same fused: see
// FusedBlock. Sets the fused jump targets when it does.
bool fusable(const InstructionData& d, PreparedCode& p, const OpenBlock& b, int32_t end) {
  QuickInstr& opener = p.quick[static_cast<size_t>(b.open)];
  if (!b.ok || b.parts.empty() || opener.end != static_cast<uint32_t>(end) || end + 1 >= d.count ||
      b.parts.back() != end - 1)
    return false;
  auto code = [&](int32_t ip) { return d.codes[static_cast<size_t>(ip)]; };
  // The BLOCK_END itself is never reached: the instruction before it always jumps.
  if (code(end - 1) == kCmdElseIf) return false;
  // A false condition goes to one of the block's own later ELSE_IFs, or to its end.
  auto later_else_if = [&](uint32_t next, int32_t from) {
    if (next == 0) return true;
    for (int32_t part : b.parts)
      if (static_cast<uint32_t>(part) == next && part > from && code(part) == kCmdElseIf)
        return true;
    return false;
  };
  if (!later_else_if(opener.next, b.open)) return false;
  for (int32_t part : b.parts) {
    const QuickInstr& q = p.quick[static_cast<size_t>(part)];
    if (code(part) == kCmdElseIf && !later_else_if(q.next, part)) return false;
    if (code(part) == kCmdBlockContinue && part != end - 1) return false;
  }
  const uint32_t past = static_cast<uint32_t>(end) + 1;
  opener.jump = opener.next != 0 ? opener.next : past;
  for (int32_t part : b.parts) {
    QuickInstr& q = p.quick[static_cast<size_t>(part)];
    if (code(part) == kCmdElseIf) q.jump = q.next != 0 ? q.next : past;
    if (code(part) == kCmdBranchEnd) q.jump = past;
    if (code(part) == kCmdBlockContinue) q.jump = static_cast<uint32_t>(b.open);
  }
  return true;
}

// The form a fused block gives the active kind of its IF and of its own parts.
uint8_t open_kind(uint8_t kind) {
  switch (kind) {
    case kQuickIf:
      return kQuickIfOpen;
    case kQuickIfVar:
      return kQuickIfVarOpen;
    case kQuickIfElem:
      return kQuickIfElemOpen;
    case kQuickElseIf:
      return kQuickElseIfOpen;
    case kQuickElseIfVar:
      return kQuickElseIfVarOpen;
    case kQuickElseIfElem:
      return kQuickElseIfElemOpen;
    case kQuickBranchEnd:
      return kQuickBranchEndOpen;
    case kQuickBlockContinue:
      return kQuickContinueOpen;
    default:
      return kQuickNone;
  }
}

bool is_open_if(uint8_t active) {
  return active == kQuickIfOpen || active == kQuickIfVarOpen || active == kQuickIfElemOpen;
}

Variable g_no_variable;  // stands for a number outside the table: never defined

Variable* resolved(int64_t v) {
  if (static_cast<uint64_t>(v) >= variable_view::count) return &g_no_variable;
  return variable_view::data + v;
}

}  // namespace

void prepare_fused_blocks(const InstructionData& d, PreparedCode& p) {
  std::vector<OpenBlock> open;
  for (int32_t ip = 0; ip < d.count; ++ip) {
    const uint8_t code = d.codes[static_cast<size_t>(ip)];
    const QuickInstr& q = p.quick[static_cast<size_t>(ip)];
    if (code == kCmdIf) {
      open.push_back({ip, open_kind(q.kind) != kQuickNone, {}});
      continue;
    }
    if (open.empty()) continue;
    OpenBlock& top = open.back();
    if (code == kCmdElseIf || code == kCmdBranchEnd || code == kCmdBlockContinue) {
      top.parts.push_back(ip);
      // Only a BLOCK_CONTINUE of the innermost block (a count of 1) goes to the block's IF.
      const bool one = !q.expr || (q.expr->shape == kShapeConst && q.expr->a == 1);
      if (q.kind == kQuickNone || (code == kCmdBlockContinue && !one)) top.ok = false;
    } else if (code == kCmdBlockEnd) {
      const OpenBlock b = std::move(top);
      open.pop_back();
      const bool fused = fusable(d, p, b, ip);
      if (fused)
        p.fused.push_back({b.open, ip, static_cast<uint32_t>(p.parts.size()),
                           static_cast<uint32_t>(b.parts.size())});
      if (fused) p.parts.insert(p.parts.end(), b.parts.begin(), b.parts.end());
      if (!fused && !open.empty()) open.back().ok = false;
    } else if (!is_let(q.kind)) {
      top.ok = false;
    }
  }
}

void refresh_quick_forms(const PreparedCode& p) {
  for (const QuickInstr& q : p.quick) {
    q.active =
        q.kind != kQuickNone && g_handler_table[q.code] == q.general ? q.kind : uint8_t{kQuickNone};
    q.fused_depth = 0;
  }
  // Inner blocks come first, so a block's nested IFs already have their fused form when it is
  // looked at, and each instruction's depth counts every fused block around it.
  for (const FusedBlock& b : p.fused) {
    const QuickInstr* first = p.quick.data() + b.open;
    const QuickInstr* last = p.quick.data() + b.end;
    bool all = true;
    for (const QuickInstr* q = first; q <= last && all; ++q)
      all = q->active != kQuickNone && (q->code != kCmdIf || q == first || is_open_if(q->active));
    if (!all) continue;
    first->active = open_kind(first->active);
    for (uint32_t k = 0; k < b.part_count; ++k) {
      const QuickInstr& part = p.quick[static_cast<size_t>(p.parts[b.first_part + k])];
      part.active = open_kind(part.active);
    }
    for (const QuickInstr* q = first + 1; q <= last; ++q) {
      if (q->fused_depth++ == 0) q->fused_parent = static_cast<uint32_t>(b.open);
    }
  }
  p.handler_generation = g_handler_generation;
}

bool enter_fused_blocks(ScriptThread& t, const PreparedCode& p, int32_t ip) {
  const QuickInstr& q = p.quick[static_cast<size_t>(ip)];
  const unsigned n = q.fused_depth;
  if (n > t.block_depth || !t.blocks) return false;
  uint32_t open = q.fused_parent;
  for (unsigned k = 1; k <= n; ++k) {
    const BlockFrame& f = (*t.blocks)[t.block_depth - k];
    const QuickInstr& opener = p.quick[open];
    if (f.open_ip != static_cast<int32_t>(open) || f.end_ip != static_cast<int32_t>(opener.end) ||
        f.loop_depth != t.loop_depth)
      return false;
    open = opener.fused_parent;
  }
  t.block_depth = static_cast<uint8_t>(t.block_depth - n);
  return true;
}

void resolve_quick_variables(const PreparedCode& p) {
  for (const QuickInstr& q : p.quick) {
    q.target = is_let(q.kind) || q.kind == kQuickLetParam ? resolved(q.var) : &g_no_variable;
    q.first = q.second = &g_no_variable;
    if (!q.expr) continue;
    const FastExpr& e = *q.expr;
    switch (e.shape) {
      case kShapeVar:
      case kShapeVarK:
      case kShapeVarKK:
        q.first = resolved(e.a);
        break;
      case kShapeVarVar:
        q.first = resolved(e.a);
        q.second = resolved(e.b);
        break;
      case kShapeElemVarK:
        q.first = resolved(e.a);
        q.second = resolved(e.c);
        break;
      default:
        break;
    }
  }
  p.var_generation = variable_view::generation;
}

}  // namespace zv
