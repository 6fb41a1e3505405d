// The expression evaluator: a stack machine over the postfix byte code of section C. One
// evaluation computes entirely in 64-bit integers or entirely in doubles (chosen by the entry
// point); texts travel in 4096-byte slots beside the numbers. A single process-wide instance, not
// re-entrant, allocating nothing once its text slots exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

inline constexpr size_t kTextBufferSize = 4096;  // every text result buffer

// The variable reference an evaluation ended with (its last one), for commands that write.
struct EvalTarget {
  int64_t var = -1;    // -1: the expression named no variable
  int64_t index = 0;   // element number
  uint8_t kind = 0;    // 0 value, 1 grave-accent reference, 2 '#' reference
  bool whole = false;  // operator 'v': the whole variable
  int indirect = 0;    // 50, 51 or 52 when reached through an indirect system variable
};

// The evaluator's state that outlives an evaluation, shared with the translated path.
struct EvalStatus {
  bool declaring = false;
  bool load_time = false;
  bool ok = true;  // the last evaluation ran to its end
  EvalTarget target;
};
extern EvalStatus g_eval_status;

// The six entry points. Failures report (or, at load time, raise the load-failure flag); the
// result is then 0 or the empty text.
int64_t eval_int_i(const uint8_t* expr, size_t len);
int64_t eval_int_r(const uint8_t* expr, size_t len);
double eval_real_i(const uint8_t* expr, size_t len);
double eval_real_r(const uint8_t* expr, size_t len);
// Writes at most 4095 bytes and a terminating zero into out (kTextBufferSize bytes); returns the
// length.
size_t eval_text_i(const uint8_t* expr, size_t len, char* out);
size_t eval_text_r(const uint8_t* expr, size_t len, char* out);

// Entries chosen by an argument's selector (1 to 4; other values read as 1).
int64_t eval_int(uint8_t selector, const uint8_t* expr, size_t len);
double eval_real(uint8_t selector, const uint8_t* expr, size_t len);
size_t eval_text(uint8_t selector, const uint8_t* expr, size_t len, char* out);

// Whether the last evaluation ran to its end.
inline bool eval_ok() {
  return g_eval_status.ok;
}
inline const EvalTarget& eval_target() {
  return g_eval_status.target;
}

// A numeric expression translated once, when its file loads, into a plain list of operations:
// literals, plain reads and references of user variables, element reads of user variables and
// of the call level's integer parameters and results, and the arithmetic, comparison and logic
// operators. Its stack depth is known, so running it needs no stack or record checks.
struct FastOp {
  uint8_t code = 0;
  uint8_t count = 0;  // indexes of an element read
  uint16_t var = 0;   // variable number of a read
  int64_t value = 0;  // literal, or element number
};
struct FastExpr;
using FastRoutine = bool (*)(const FastExpr& e, int64_t& out);
struct FastExpr {
  const FastOp* ops = nullptr;  // set once the pool stops growing
  uint32_t first = 0;           // position in the pool
  uint16_t count = 0;
  bool has_result = false;     // the stack is not empty at the end
  bool dynamic_index = false;  // the target is an element whose number the run decides
  EvalTarget target;           // what the general machine would leave as the target
  // Common short forms run without the list (FastShape in fast_expr.h): a literal, a variable,
  // a variable and one or two operators with literals ((x + 7) % 1000003), two variables and an
  // operator, an element indexed by a variable and an operator with a literal.
  uint8_t shape = 0;
  uint8_t op1 = 0;
  uint8_t op2 = 0;
  FastRoutine run = nullptr;  // the list, or the short form's own routine
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
};
// Appends the translation of expr to pool; false when the expression needs the general machine
// (texts, reals, system variables other than the call level's, reference or whole-variable
// forms of elements, anything malformed).
bool compile_fast_expr(const uint8_t* expr, size_t len, std::vector<FastOp>& pool, FastExpr& out);

namespace fast_detail {
extern int64_t last_index;
}  // namespace fast_detail

// Runs a translated expression with integer arithmetic (the integer selectors), leaving the same
// target and success state as eval_int would. Returns false, having changed nothing, when a
// variable is not a defined integer or real, or the machine is declaring or loading: the caller
// then runs the general entry, which reports whatever is wrong.
inline bool eval_fast_int(const FastExpr& e, int64_t& out) {
  EvalStatus& s = g_eval_status;
  int64_t r = 0;
  if (s.declaring || s.load_time || !e.run(e, r)) return false;
  s.target = e.target;
  if (e.dynamic_index) s.target.index = fast_detail::last_index;
  s.ok = true;
  out = r;
  return true;
}

// Whether translated expressions may run without eval_fast_int's checks of the machine's state
// (neither declaring nor loading). The evaluation target is then not set: it is read only right
// after an evaluation by the argument decoder, which always goes through eval_fast_int.
inline bool eval_fast_ready() {
  const EvalStatus& s = g_eval_status;
  return !s.declaring && !s.load_time;
}

// Declaring state (definitions): a reference at index depth 0 only records the variable, and
// its index list becomes the dimension sizes.
struct DeclaredDims {
  int count = 0;  // may exceed 8; only the first 8 sizes are kept
  int64_t sizes[8] = {};
};
void set_declaring(bool on);
const DeclaredDims& declared_dims();

// Load-time state (while instruction files load): H, V and v fail without a report and raise the
// load-failure flag.
void set_load_time(bool on);
bool load_failed();
void clear_load_failed();

}  // namespace zv
