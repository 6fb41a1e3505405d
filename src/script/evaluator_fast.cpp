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
#include "script/operator_rules.h"
#include "script/variables.h"

namespace zv {
namespace {

using eval_detail::ref_kind;

enum FastCode : uint8_t {
  kFastPush,  // the literal in value
  kFastVar,   // element 0 of user variable value, as an integer
  kFastRef,   // reference to element 0 of user variable value (checked to exist)
  kFastNeg,
  kFastAdd,
  kFastSub,
  kFastMul,
  kFastDiv,
  kFastMod,
  kFastAnd,
  kFastOr,
  kFastXor,
  kFastEq,
  kFastNe,
  kFastGt,
  kFastLt,
  kFastGe,
  kFastLe,
  kFastLogicAnd,
  kFastLogicOr,
};
constexpr int kFastStack = 16;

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

// One record of the byte code as a translated operation; false when it needs the general
// machine. depth is the stack depth before and after.
bool translate(uint8_t code, const uint8_t* p, uint16_t n, int& depth, FastOp& op, FastExpr& out) {
  switch (code) {
    case 'B':
    case 'W':
    case 'I':
    case 'L': {
      const uint16_t need = code == 'B' ? 1 : code == 'W' ? 2 : code == 'I' ? 4 : 8;
      if (n < need || ++depth > kFastStack) return false;
      int64_t v = code == 'B'   ? static_cast<int8_t>(p[0])
                  : code == 'W' ? static_cast<int16_t>(load_u16(p))
                  : code == 'I' ? static_cast<int32_t>(load_u32(p))
                                : static_cast<int64_t>(load_u64(p));
      op = {kFastPush, v};
      return true;
    }
    case 'H': {
      if (n < 3) return false;
      const uint8_t kind = ref_kind(p[0]);
      const int64_t v = load_u16(p + 1);
      if (v < kFirstUserVar) return false;
      op = {kind == 0 ? kFastVar : kFastRef, v};
      out.target = EvalTarget{};
      out.target.var = v;
      out.target.kind = kind;
      return ++depth <= kFastStack;
    }
    case 'R':
      op = {kFastNeg, 0};
      return depth >= 1;
    default: {
      const int b = fast_binary(code);
      if (b < 0 || depth < 2) return false;
      op = {static_cast<uint8_t>(b), 0};
      --depth;
      return true;
    }
  }
}

[[gnu::always_inline]] inline int64_t fast_apply(uint8_t code, int64_t a, int64_t b) {
  switch (code) {
    case kFastAdd:
      return ops::i_add(a, b);
    case kFastSub:
      return ops::i_sub(a, b);
    case kFastMul:
      return ops::i_mul(a, b);
    case kFastDiv:
      return ops::i_div(a, b);
    case kFastMod:
      return ops::i_mod(a, b);
    case kFastAnd:
      return a & b;
    case kFastOr:
      return a | b;
    case kFastXor:
      return a ^ b;
    case kFastEq:
      return a == b;
    case kFastNe:
      return a != b;
    case kFastGt:
      return a > b;
    case kFastLt:
      return a < b;
    case kFastGe:
      return a >= b;
    case kFastLe:
      return a <= b;
    case kFastLogicAnd:
      return a != 0 && b != 0;
    default:
      return a != 0 || b != 0;
  }
}

// Element 0 of a user variable as an integer; false when it is not a defined number.
inline bool fast_var(int64_t v, int64_t& out) {
  const Variable* var = defined_variable_fast(v);
  if (var && var->type == kVarInt) {
    out = var->ints[0];
    return true;
  }
  if (!var || var->type != kVarReal) return false;
  out = real_to_int64(var->reals[0]);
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
        if (!fast_var(op->value, stack[sp++])) return false;
        break;
      case kFastRef:
        if (!defined_variable_fast(op->value)) return false;
        stack[sp++] = static_cast<int64_t>(static_cast<uint64_t>(op->value) << 32);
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

// Picks the routine for a translated list: a short form's own, or the list's.
void pick_routine(const FastOp* ops, FastExpr& e) {
  const uint16_t n = e.count;
  auto is = [&](int k, uint8_t code) { return ops[k].code == code; };
  auto binary = [&](int k) { return ops[k].code >= kFastAdd && ops[k].code <= kFastLogicOr; };
  e.run = run_fast_list;
  if (n == 1 && is(0, kFastPush)) {
    e.run = run_const;
  } else if (n == 1 && is(0, kFastVar)) {
    e.run = run_var;
  } else if (n == 3 && is(0, kFastVar) && is(1, kFastPush) && binary(2)) {
    e.run = kOneOperator[ops[2].code - kFastAdd];
    e.b = ops[1].value;
  } else if (n == 5 && is(0, kFastVar) && is(1, kFastPush) && binary(2) && is(3, kFastPush) &&
             binary(4)) {
    e.run = kTwoOperators[(ops[2].code - kFastAdd) * kBinaryCount + (ops[4].code - kFastAdd)];
    e.b = ops[1].value;
    e.c = ops[3].value;
  }
  if (n >= 1) e.a = ops[0].value;
}

}  // namespace

bool compile_fast_expr(const uint8_t* expr, size_t len, std::vector<FastOp>& pool, FastExpr& out) {
  out = FastExpr{};
  out.first = static_cast<uint32_t>(pool.size());
  int depth = 0;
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
    FastOp op;
    fits = translate(code, expr + pos - n, n, depth, op, out) && pool.size() - out.first < 0xFFFF;
    if (fits) pool.push_back(op);
  }
  if (!fits) {
    pool.resize(out.first);
    return false;
  }
  out.count = static_cast<uint16_t>(pool.size() - out.first);
  out.has_result = depth > 0;
  pick_routine(pool.data() + out.first, out);
  return true;
}

}  // namespace zv
