// The evaluator's translated path: numeric expressions turned, when their file loads, into a
// plain list of integer operations (or one routine made for a common short form), so that the
// hot statements of a script loop skip the general machine's record and stack checks.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "common/wrap.h"
#include "script/evaluator.h"
#include "script/evaluator_internal.h"
#include "script/fast_expr.h"
#include "script/operator_rules.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace zv {

namespace fast_detail {
int64_t last_index = 0;
}  // namespace fast_detail

namespace {

using eval_detail::ref_kind;

constexpr int kFastStack = 16;
constexpr int kFastLists = 8;

int fast_binary(uint8_t code) {
  switch (code) {
    case '+':
      return kFastAdd;
    case '-':
      return kFastSub;
    case '*':
      return kFastMul;
    case '/':
      return kFastDiv;
    case '%':
      return kFastMod;
    case 'A':
      return kFastAnd;
    case 'O':
      return kFastOr;
    case '^':
      return kFastXor;
    case '=':
      return kFastEq;
    case '!':
      return kFastNe;
    case '>':
      return kFastGt;
    case '<':
      return kFastLt;
    case 'Z':
      return kFastGe;
    case 'S':
      return kFastLe;
    case '&':
      return kFastLogicAnd;
    case '|':
      return kFastLogicOr;
    default:
      return -1;
  }
}

// The state of one translation: the stack depth, and the index lists open.
struct Translation {
  int depth = 0;
  int open = 0;
  struct List {
    int depth;     // stack depth at the list's start
    size_t first;  // pool position of its first operation
    uint16_t var;
  } lists[kFastLists];
};

// Closes an index list: an element read of a user variable, or a call-level parameter or result
// at a literal element number.
bool close_list(Translation& tr, std::vector<FastOp>& pool, FastExpr& out) {
  if (tr.open == 0) return false;
  const Translation::List list = tr.lists[--tr.open];
  const int count = tr.depth - list.depth;
  out.target = EvalTarget{};
  out.target.var = list.var;
  if (list.var >= kFirstUserVar) {
    if (count > kMaxDimensions) return false;
    FastOp op;
    op.code = kFastElem;
    op.count = static_cast<uint8_t>(count);
    op.var = list.var;
    pool.push_back(op);
    tr.depth = list.depth + 1;
    out.dynamic_index = true;
    return true;
  }
  if (count != 1 || pool.size() != list.first + 1 || pool.back().code != kFastPush) return false;
  pool.back().code = kFastParam;
  pool.back().var = list.var;
  out.target.index = pool.back().value;
  out.dynamic_index = false;
  return true;
}

// One record of the byte code as translated operations appended to pool; false when it needs
// the general machine.
bool translate(uint8_t code, const uint8_t* p, uint16_t n, Translation& tr,
               std::vector<FastOp>& pool, FastExpr& out) {
  FastOp op;
  switch (code) {
    case 'B':
    case 'W':
    case 'I':
    case 'L': {
      const uint16_t need = code == 'B' ? 1 : code == 'W' ? 2 : code == 'I' ? 4 : 8;
      if (n < need || ++tr.depth > kFastStack) return false;
      op.code = kFastPush;
      op.value = code == 'B'   ? static_cast<int8_t>(p[0])
                 : code == 'W' ? static_cast<int16_t>(load_u16(p))
                 : code == 'I' ? static_cast<int32_t>(load_u32(p))
                               : static_cast<int64_t>(load_u64(p));
      break;
    }
    case 'H': {
      if (n < 3) return false;
      const uint8_t kind = ref_kind(p[0]);
      const uint16_t v = load_u16(p + 1);
      if (v < kFirstUserVar || ++tr.depth > kFastStack) return false;
      op.code = kind == 0 ? kFastVar : kFastRef;
      op.var = v;
      out.target = EvalTarget{};
      out.target.var = v;
      out.target.kind = kind;
      out.dynamic_index = false;
      break;
    }
    case 'V': {
      // Element reads only (no reference forms), of user variables and of the call level's
      // integer parameters ($arg_int) and results ($result_int).
      if (n < 3 || ref_kind(p[0]) != 0 || tr.open == kFastLists) return false;
      const uint16_t v = load_u16(p + 1);
      if (v < kFirstUserVar && v != kSysArgInt && v != kSysResultInt) return false;
      tr.lists[tr.open++] = {tr.depth, pool.size(), v};
      return true;
    }
    case ')':
      return close_list(tr, pool, out);
    case 'R':
      if (tr.depth < 1) return false;
      op.code = kFastNeg;
      break;
    default: {
      const int b = fast_binary(code);
      if (b < 0 || tr.depth < 2) return false;
      op.code = static_cast<uint8_t>(b);
      --tr.depth;
      break;
    }
  }
  pool.push_back(op);
  return true;
}

// Element of user variable v at the count indexes at idx, as the general machine finds it (the
// index count equal to the variable's dimension count, each index inside its dimension).
bool fast_element_at(uint16_t v, const int64_t* idx, int count, int64_t& out) {
  const Variable* var = defined_variable_fast(v);
  if (!var || var->dim_count != count) return false;
  int64_t k = 0;
  for (int j = 0; j < count; ++j) {
    if (static_cast<uint64_t>(idx[j]) >= var->dims[j]) return false;
    k = k * var->dims[j] + idx[j];
  }
  if (!fast_number(*var, k, out)) return false;
  fast_detail::last_index = k;
  return true;
}

bool run_fast_list(const FastExpr& e, int64_t& out) {
  int64_t stack[kFastStack];
  int sp = 0;
  const FastOp* op = e.ops;
  for (const FastOp* end = op + e.count; op != end; ++op) {
    switch (op->code) {
      case kFastPush:
        stack[sp++] = op->value;
        break;
      case kFastVar:
        if (!fast_var(op->var, stack[sp++])) return false;
        break;
      case kFastRef:
        if (!defined_variable_fast(op->var)) return false;
        stack[sp++] = static_cast<int64_t>(uint64_t{op->var} << 32);
        break;
      case kFastElem:
        sp -= op->count;
        if (!fast_element_at(op->var, stack + sp, op->count, stack[sp])) return false;
        ++sp;
        break;
      case kFastParam:
        if (!fast_param(op->var, op->value, stack[sp++])) return false;
        break;
      case kFastNeg:
        stack[sp - 1] = wrap_neg(stack[sp - 1]);
        break;
      default:
        --sp;
        stack[sp - 1] = fast_apply(op->code, stack[sp - 1], stack[sp]);
        break;
    }
  }
  out = e.has_result ? stack[0] : 0;
  return true;
}

bool run_shape(const FastExpr& e, int64_t& out) {
  return fast_value(e, out);
}
bool run_const(const FastExpr& e, int64_t& out) {
  out = e.a;
  return true;
}
bool run_var(const FastExpr& e, int64_t& out) {
  return fast_var(e.a, out);
}
template <uint8_t Op>
bool run_var_k(const FastExpr& e, int64_t& out) {
  int64_t x;
  if (!fast_var(e.a, x)) return false;
  out = fast_apply(Op, x, e.b);
  return true;
}
template <uint8_t Op1, uint8_t Op2>
bool run_var_k_k(const FastExpr& e, int64_t& out) {
  int64_t x;
  if (!fast_var(e.a, x)) return false;
  out = fast_apply(Op2, fast_apply(Op1, x, e.b), e.c);
  return true;
}

constexpr int kBinaryCount = kFastLogicOr - kFastAdd + 1;

template <size_t... I>
constexpr std::array<FastRoutine, kBinaryCount> one_operator(std::index_sequence<I...>) {
  return {run_var_k<static_cast<uint8_t>(kFastAdd + I)>...};
}
template <size_t... I>
constexpr std::array<FastRoutine, kBinaryCount * kBinaryCount> two_operators(
    std::index_sequence<I...>) {
  return {run_var_k_k<static_cast<uint8_t>(kFastAdd + I / kBinaryCount),
                      static_cast<uint8_t>(kFastAdd + I % kBinaryCount)>...};
}
constexpr auto kOneOperator = one_operator(std::make_index_sequence<kBinaryCount>());
constexpr auto kTwoOperators =
    two_operators(std::make_index_sequence<kBinaryCount * kBinaryCount>());

// A call-level element read whose element number packs with its variable.
bool packable_param(const FastOp& op) {
  return op.code == kFastParam && op.value >= 0 && op.value <= kMaxPackedElement;
}

// The parameter shapes: `p[j] op k`, `p[j] op p[k]` and `(p[j] op p[k]) op n`, of one variable p.
bool pick_param_shape(const FastOp* ops, FastExpr& e) {
  const uint16_t n = e.count;
  auto binary = [&](int k) { return ops[k].code >= kFastAdd && ops[k].code <= kFastLogicOr; };
  if (n < 3 || !packable_param(ops[0]) || !binary(2)) return false;
  e.a = pack_param(ops[0].var, ops[0].value);
  e.op1 = ops[2].code;
  if (n == 3 && ops[1].code == kFastPush) {
    e.shape = kShapeParamK;
    e.c = ops[1].value;
    return true;
  }
  if (ops[1].code != kFastParam || ops[1].var != ops[0].var) return false;
  e.b = ops[1].value;
  if (n == 3) {
    e.shape = kShapeParamParam;
    return true;
  }
  if (n != 5 || ops[3].code != kFastPush || !binary(4)) return false;
  e.shape = kShapeParamParamK;
  e.c = ops[3].value;
  e.op2 = ops[4].code;
  return true;
}

// Picks the shape and routine for a translated list: a short form's own, or the list's.
void pick_routine(const FastOp* ops, FastExpr& e) {
  const uint16_t n = e.count;
  auto is = [&](int k, uint8_t code) { return ops[k].code == code; };
  auto binary = [&](int k) { return ops[k].code >= kFastAdd && ops[k].code <= kFastLogicOr; };
  e.shape = kShapeList;
  e.run = run_fast_list;
  if (n == 1 && is(0, kFastPush)) {
    e.shape = kShapeConst;
    e.run = run_const;
    e.a = ops[0].value;
  } else if (n == 1 && is(0, kFastVar)) {
    e.shape = kShapeVar;
    e.run = run_var;
    e.a = ops[0].var;
  } else if (n == 3 && is(0, kFastVar) && is(1, kFastPush) && binary(2)) {
    e.shape = kShapeVarK;
    e.run = kOneOperator[ops[2].code - kFastAdd];
    e.op1 = ops[2].code;
    e.a = ops[0].var;
    e.b = ops[1].value;
  } else if (n == 5 && is(0, kFastVar) && is(1, kFastPush) && binary(2) && is(3, kFastPush) &&
             binary(4)) {
    e.shape = kShapeVarKK;
    e.run = kTwoOperators[(ops[2].code - kFastAdd) * kBinaryCount + (ops[4].code - kFastAdd)];
    e.op1 = ops[2].code;
    e.op2 = ops[4].code;
    e.a = ops[0].var;
    e.b = ops[1].value;
    e.c = ops[3].value;
  } else if (n == 3 && is(0, kFastVar) && is(1, kFastVar) && binary(2)) {
    e.shape = kShapeVarVar;
    e.run = run_shape;
    e.op1 = ops[2].code;
    e.a = ops[0].var;
    e.b = ops[1].var;
  } else if (n == 1 && is(0, kFastParam)) {
    e.shape = kShapeParam;
    e.run = run_shape;
    e.a = ops[0].var;
    e.b = ops[0].value;
  } else if (pick_param_shape(ops, e)) {
    e.run = run_shape;
  } else if (n == 4 && is(0, kFastVar) && is(1, kFastElem) && ops[1].count == 1 &&
             is(2, kFastPush) && binary(3)) {
    e.shape = kShapeElemVarK;
    e.run = run_shape;
    e.op1 = ops[3].code;
    e.a = ops[1].var;
    e.b = ops[2].value;
    e.c = ops[0].var;
  }
}

}  // namespace

// The element range was checked by fast_param.
bool fast_param_hooked(uint16_t id, int64_t k, int64_t& out) {
  if (read_call_level_int(id, k, out)) return true;
  const SystemVariableHooks& hooks = system_variable_hooks();
  out = hooks.read_int ? hooks.read_int(id, k) : 0;
  return true;
}

bool compile_fast_expr(const uint8_t* expr, size_t len, std::vector<FastOp>& pool, FastExpr& out) {
  out = FastExpr{};
  out.first = static_cast<uint32_t>(pool.size());
  Translation tr;
  size_t pos = 0;
  bool fits = expr != nullptr || len == 0;
  while (fits && pos < len) {
    if (len - pos < 3) {
      fits = false;
      break;
    }
    const uint8_t code = expr[pos];
    const uint16_t n = load_u16(expr + pos + 1);
    if (n > len - pos - 3) {
      fits = false;
      break;
    }
    pos += 3 + static_cast<size_t>(n);
    if (code == ',') continue;
    fits = translate(code, expr + pos - n, n, tr, pool, out) && pool.size() - out.first < 0xFFFF;
  }
  if (!fits || tr.open != 0) {
    pool.resize(out.first);
    return false;
  }
  out.count = static_cast<uint16_t>(pool.size() - out.first);
  out.has_result = tr.depth > 0;
  pick_routine(pool.data() + out.first, out);
  return true;
}

}  // namespace zv
