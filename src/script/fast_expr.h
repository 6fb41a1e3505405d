// The translated integer path's operations and the inline evaluation of its common shapes, for
// the evaluator's translator and the interpreter's quick forms. Every operation computes what
// the general machine computes in its integer domain, and a read that the general machine would
// report (an undefined variable, a text, an index out of range) makes the evaluation decline
// without changing anything.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/wrap.h"
#include "script/evaluator.h"
#include "script/operator_rules.h"
#include "script/script_thread.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace zv {

// The call level's integer parameters ($arg_int) and results ($result_int).
inline constexpr uint16_t kSysArgInt = 53;
inline constexpr uint16_t kSysResultInt = 60;

enum FastCode : uint8_t {
  kFastPush,   // the literal in value
  kFastVar,    // element 0 of user variable var, as an integer
  kFastRef,    // reference to element 0 of user variable var (checked to exist)
  kFastElem,   // element of user variable var at the count indexes on the stack
  kFastParam,  // element value (a literal) of the call-level integer system variable var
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

// The shapes evaluated without a routine call (FastExpr::shape).
enum FastShape : uint8_t {
  kShapeList,      // e.run
  kShapeConst,     // a
  kShapeVar,       // variable a
  kShapeVarK,      // variable a op1 b
  kShapeVarKK,     // (variable a op1 b) op2 c
  kShapeVarVar,    // variable a op1 variable b
  kShapeElemVarK,  // a[variable c] op1 b, a one-dimensional user variable
  kShapeParam,     // element b of the call level's integer system variable a
  // Call-level elements, the first packed by pack_param in a: a op1 c; a op1 (element b of the
  // same variable); (a op1 element b) op2 c.
  kShapeParamK,
  kShapeParamParam,
  kShapeParamParamK,
};

// fast_param through the system-variable hook, for when another routine or a provider reads
// the call level's variables, or the thread has no call frames yet.
bool fast_param_hooked(uint16_t id, int64_t k, int64_t& out);

// Whether element k of call-level integer system variable id reads without a report: an
// integer variable of one dimension holding it, or no variable record at all.
[[gnu::always_inline]] inline bool param_readable(uint16_t id, uint64_t k) {
  if (id >= variable_view::count) return false;
  const Variable& var = variable_view::data[id];
  if (var.type == kVarInt) return var.dim_count == 1 && k < var.dims[0];
  return var.type == kVarUndefined;
}

// The parameter set that call-level variable id reads from the running thread's call frame,
// while the built-in routine reads it; nullptr when the hook must be asked instead.
[[gnu::always_inline]] inline const ParamSet* builtin_params(uint16_t id) {
  const ScriptThread* t = scheduler().current_thread;
  if (!t || !t->calls || !call_level_reads_builtin()) return nullptr;
  const CallFrame& f = (*t->calls)[t->call_depth];
  return id == kSysArgInt ? &f.args : &f.results;
}

[[gnu::always_inline]] inline int64_t param_value(const ParamSet& p, int64_t k) {
  return static_cast<uint64_t>(k) < p.int_count ? p.ints[static_cast<size_t>(k)] : 0;
}

// Element k of a call-level integer system variable (kSysArgInt, kSysResultInt) as the general
// machine reads it; false when the variable is not an integer one or k is outside it.
[[gnu::always_inline]] inline bool fast_param(uint16_t id, int64_t k, int64_t& out) {
  if (!param_readable(id, static_cast<uint64_t>(k))) return false;
  const ParamSet* p = builtin_params(id);
  if (!p) return fast_param_hooked(id, k, out);
  out = param_value(*p, k);
  return true;
}

// Elements j and k of one call-level variable, each read as fast_param reads it.
[[gnu::always_inline]] inline bool fast_param_pair(uint16_t id, int64_t j, int64_t k, int64_t& x,
                                                   int64_t& y) {
  if (!param_readable(id, std::max(static_cast<uint64_t>(j), static_cast<uint64_t>(k))))
    return false;
  const ParamSet* p = builtin_params(id);
  if (!p) return fast_param_hooked(id, j, x) && fast_param_hooked(id, k, y);
  x = param_value(*p, j);
  y = param_value(*p, k);
  return true;
}

// The first operand of the parameter shapes: a call-level variable and a literal element number
// in one word, for element numbers from 0 to kMaxPackedElement.
inline constexpr int64_t kMaxPackedElement = (int64_t{1} << 47) - 1;
inline constexpr int64_t pack_param(uint16_t id, int64_t k) {
  return static_cast<int64_t>(static_cast<uint64_t>(k) << 16 | id);
}
[[gnu::always_inline]] inline bool fast_packed_param(int64_t packed, int64_t& out) {
  return fast_param(static_cast<uint16_t>(packed & 0xFFFF), packed >> 16, out);
}
[[gnu::always_inline]] inline bool fast_packed_pair(int64_t packed, int64_t k, int64_t& x,
                                                    int64_t& y) {
  return fast_param_pair(static_cast<uint16_t>(packed & 0xFFFF), packed >> 16, k, x, y);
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

// A number read as the integer domain reads it; false for a text or an undefined variable.
[[gnu::always_inline]] inline bool fast_number(const Variable& var, int64_t k, int64_t& out) {
  if (var.type == kVarInt) {
    out = var.ints[static_cast<size_t>(k)];
    return true;
  }
  if (var.type != kVarReal) return false;
  out = real_to_int64(var.reals[static_cast<size_t>(k)]);
  return true;
}

// Element 0 of a user variable as an integer; false when it is not a defined number.
[[gnu::always_inline]] inline bool fast_var(int64_t v, int64_t& out) {
  const Variable* var = defined_variable_fast(v);
  return var && fast_number(*var, 0, out);
}

// Element k of one-dimensional user variable v; false when it is not a defined number of one
// dimension or k lies outside it.
[[gnu::always_inline]] inline bool fast_element(int64_t v, int64_t k, int64_t& out) {
  const Variable* var = defined_variable_fast(v);
  if (!var || var->dim_count != 1 || static_cast<uint64_t>(k) >= var->dims[0]) return false;
  if (!fast_number(*var, k, out)) return false;
  fast_detail::last_index = k;
  return true;
}

// The parameter shapes, and the list routine for every shape not inline.
[[gnu::always_inline]] inline bool param_shape_value(const FastExpr& e, int64_t& out) {
  int64_t x, y;
  switch (e.shape) {
    case kShapeParam:
      return fast_param(static_cast<uint16_t>(e.a), e.b, out);
    case kShapeParamK:
      if (!fast_packed_param(e.a, x)) return false;
      out = fast_apply(e.op1, x, e.c);
      return true;
    case kShapeParamParam:
      if (!fast_packed_pair(e.a, e.b, x, y)) return false;
      out = fast_apply(e.op1, x, y);
      return true;
    case kShapeParamParamK:
      if (!fast_packed_pair(e.a, e.b, x, y)) return false;
      out = fast_apply(e.op2, fast_apply(e.op1, x, y), e.c);
      return true;
    default:
      return e.run(e, out);
  }
}

// A translated expression in the integer domain, its variables read through r: r.first(x) the
// expression's first variable, r.second(y) its other variable (the second operand, or the
// element index), r.element(k, x) element k of the first. False (nothing changed) when a read
// declines.
template <typename Reads>
[[gnu::always_inline]] inline bool shape_value(const FastExpr& e, const Reads& r, int64_t& out) {
  int64_t x, y;
  switch (e.shape) {
    case kShapeConst:
      out = e.a;
      return true;
    case kShapeVar:
      return r.first(out);
    case kShapeVarK:
      if (!r.first(x)) return false;
      out = fast_apply(e.op1, x, e.b);
      return true;
    case kShapeVarKK:
      if (!r.first(x)) return false;
      out = fast_apply(e.op2, fast_apply(e.op1, x, e.b), e.c);
      return true;
    case kShapeVarVar:
      if (!r.first(x) || !r.second(y)) return false;
      out = fast_apply(e.op1, x, y);
      return true;
    case kShapeElemVarK:
      if (!r.second(y) || !r.element(y, x)) return false;
      out = fast_apply(e.op1, x, e.b);
      return true;
    default:
      return param_shape_value(e, out);
  }
}

// The variables of an expression found by their numbers.
struct NumberedReads {
  const FastExpr& e;
  [[gnu::always_inline]] bool first(int64_t& x) const { return fast_var(e.a, x); }
  [[gnu::always_inline]] bool second(int64_t& y) const {
    return fast_var(e.shape == kShapeVarVar ? e.b : e.c, y);
  }
  [[gnu::always_inline]] bool element(int64_t k, int64_t& x) const {
    return fast_element(e.a, k, x);
  }
};

// A translated expression in the integer domain, without the evaluation status: the quick forms
// call it once eval_fast_ready() has held for their run. False (nothing changed) when a read
// declines.
[[gnu::always_inline]] inline bool fast_value(const FastExpr& e, int64_t& out) {
  return shape_value(e, NumberedReads{e}, out);
}

}  // namespace zv
