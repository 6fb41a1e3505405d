/*
 * Runs the commands that define variables, assign to them, reshape arrays or edit their text,
 * query them, and set error switches. Each handler first decodes its command's arguments, then
 * checks that argument 0 names a variable, and only then reads or writes the table through
 * define_variable, defined_variable, store_int and store_text. LET fills the shared g_let once and
 * then applies it to one element or to every element. System variables bypass the table and go
 * through the registered hooks. Each command returns 0 to go on and -1 on a reported failure, and
 * also -1 whenever a stop has been requested.
 */
#include "script/variable_commands.h"

#include <cstring>
#include <string>

#include "common/cp932.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/prepared_code.h"
#include "script/script_system.h"
#include "script/text_ops.h"
#include "script/variables.h"

namespace zv {
namespace {

// Command codes passed to decode_arguments; the header lists the same numbers next to each
// handler.
constexpr int kDefineInt = 50, kDefineReal = 25, kDefineStr = 92, kLet = 53, kArray = 102,
              kVarInfo = 103, kErrorSwitches = 14;

// Shared body of the three DEFINE commands. Argument 0 is the declared variable, its dimensions
// come from decoded_declaration(), and argument 1 is the start value read in the target's type.
// Only the matching member of init is set; the others keep their defaults.
int8_t define(int code, uint8_t type) {
  if (decode_arguments(code, kDecodeDeclareFirst)) return -1;
  const ArgSlot* target = arg_slot(0);
  if (!target || target->target_var < 0) {
    report(kErrUndefinedVariable);
    return -1;
  }
  const int64_t var = target->target_var;
  const DeclaredDims dims = decoded_declaration();
  InitialValue init;
  if (type == kVarInt)
    init.i = arg_int(1);
  else if (type == kVarReal)
    init.r = arg_real_for_store(1);
  else
    init.t = arg_text(1);
  return define_variable(var, type, dims.sizes, dims.count, init) ? 0 : -1;
}

// ---- LET ----

struct LetValue {
  int64_t i = 0;
  double r = 0.0;
  char t[kTextBufferSize];
  size_t t_len = 0;
};
// Shared state: let_value resets every field before it evaluates, so a LET without argument 1
// assigns 0, 0.0 or empty text.
LetValue g_let;

bool let_int(int64_t& x, int op, int64_t v) {
  x = let_int_result(op, x, v);
  return true;
}

// Operators 5 to 8 work on both values converted with real_to_int64, and the result is stored back
// as a double. A zero divisor (4 with v == 0.0, 5 with b == 0) leaves x unchanged. Unknown codes
// keep x.
bool let_real(double& x, int op, double v) {
  const int64_t a = real_to_int64(x), b = real_to_int64(v);
  switch (op) {
    case 0:
      x = v;
      break;
    case 1:
      x += v;
      break;
    case 2:
      x -= v;
      break;
    case 3:
      x *= v;
      break;
    case 4:
      if (v != 0.0) x /= v;
      break;
    case 5:
      if (b != 0) x = static_cast<double>(wrap_rem(a, b));
      break;
    case 6:
      x = static_cast<double>(a & b);
      break;
    case 7:
      x = static_cast<double>(a | b);
      break;
    case 8:
      x = static_cast<double>(a ^ b);
      break;
    default:
      break;
  }
  return true;
}

// Only set (0) and append (1) exist for text. An append that would reach kTextBufferSize bytes is
// skipped entirely, not cut. Any other operator is reported and fails.
bool let_text(std::string& x, int op, std::string_view v) {
  if (op == 0) {
    x.assign(v.data(), v.size());
  } else if (op == 1) {
    if (x.size() + v.size() < kTextBufferSize) x.append(v.data(), v.size());
  } else {
    report(kErrTextTarget);
    return false;
  }
  return true;
}

// Evaluates LET's value (argument 1) for a target of the given type.
bool let_value(uint8_t type) {
  const ArgSlot* s = arg_slot(1);
  g_let.i = 0;
  g_let.r = 0.0;
  g_let.t_len = 0;
  g_let.t[0] = '\0';
  if (!s) return true;
  // Integer targets whose argument was prepared with in_c read the prepared value instead of
  // evaluating the expression bytes.
  if (type == kVarInt && s->prepared && s->prepared->in_c) {
    g_let.i = prepared_int(*s->prepared);
    return eval_ok();
  }
  const uint8_t* e = slot_expression(*s);
  if (!e) return false;
  if (type == kVarText)
    g_let.t_len = eval_text(s->selector, e, s->length, g_let.t);
  else if (type == kVarReal)
    g_let.r = eval_real_r(e, s->length);
  else
    g_let.i = eval_int(s->selector, e, s->length);
  return eval_ok();
}

// An index outside 0..element_count-1 succeeds without writing anything, so LET on a bad index is
// not an error.
bool let_element(Variable& var, int64_t k, int op) {
  if (k < 0 || k >= var.element_count) return true;  // out of range: silently nothing
  if (var.type == kVarInt) return let_int(var.ints[k], op, g_let.i);
  if (var.type == kVarReal) return let_real(var.reals[k], op, g_let.r);
  return let_text(var.texts[k], op, std::string_view(g_let.t, g_let.t_len));
}

// Write to a system variable through the hooks. The type comes from its table entry, and an absent
// entry or type 0 counts as integer.
int8_t let_system(const ArgSlot& target, int op) {
  const int id = static_cast<int>(target.target_var);
  const Variable* entry = variable(id);
  const uint8_t type = entry && entry->type ? entry->type : uint8_t{kVarInt};
  if (!let_value(type)) return -1;
  const SystemVariableHooks& h = system_variable_hooks();
  const int64_t k = target.target_index;
  bool written = false;
  // A real write never reports failure: a missing hook or an id it ignores still returns 0.
  if (type == kVarReal) {
    if (h.write_real) h.write_real(id, k, op, g_let.r);
    return stop_requested() ? -1 : 0;  // an unwritable real id is left unchanged
  }
  if (type == kVarText)
    written = h.write_text && h.write_text(id, k, op, std::string_view(g_let.t, g_let.t_len));
  else
    written = h.write_int && h.write_int(id, k, op, g_let.i);
  if (!written) {
    report(kErrSystemVariableWrite);
    return -1;
  }
  return stop_requested() ? -1 : 0;
}

}  // namespace

int8_t cmd_define_int() {
  return define(kDefineInt, kVarInt);
}
int8_t cmd_define_real() {
  return define(kDefineReal, kVarReal);
}
int8_t cmd_define_str() {
  return define(kDefineStr, kVarText);
}

int8_t cmd_let() {
  if (decode_arguments(kLet)) return -1;
  const ArgSlot* target = arg_slot(0);
  if (!target || target->target_var < 0) {
    report(kErrUndefinedVariable);
    return -1;
  }
  const int op = target->op;
  // Ids below kFirstUserVar written directly go to the hooks. An indirect target is handled as a
  // normal table variable.
  if (target->target_var < kFirstUserVar && target->target_indirect == 0)
    return let_system(*target, op);
  Variable* var = defined_variable(target->target_var);
  if (!var) {
    report(kErrUndefinedVariable);
    return -1;
  }
  const int indirect = target->target_indirect;
  // Indirection code 50 requires an integer variable, 51 a real one, and any other code a text
  // one; a mismatch is refused before anything is evaluated.
  if (indirect && var->type != (indirect == 50 ? kVarInt : indirect == 51 ? kVarReal : kVarText)) {
    report(kErrIndirectSystemWrite);
    return -1;
  }
  if (!let_value(var->type)) return -1;
  // Whole-array LET applies the same value to each element and stops at the first failing element.
  // Example: an operator other than 0 or 1 on a text array fails at element 0 and leaves
  // everything unchanged.
  if (target->target_whole) {
    for (int64_t k = 0; k < var->element_count; ++k)
      if (!let_element(*var, k, op)) return -1;
    return 0;
  }
  return let_element(*var, target->target_index, op) ? 0 : -1;
}

int8_t cmd_error_switches() {
  if (decode_arguments(kErrorSwitches)) return -1;
  // Argument k sets error switch k + 1, so argument 0 sets switch 1.
  for (int k = 0; k < kMaxArgumentIds; ++k)
    if (is_given(k)) set_error_switch(k + 1, static_cast<uint8_t>(arg_int(k)));
  return 0;
}

// ---- ARRAY ----

namespace {

// Shows a fixed message box instead of the usual error report, then fails.
int8_t message_and_fail(const char* text) {
  platform::message_box(text);
  return -1;
}

constexpr const char* kBadNewSize =
    "\x95\xcf\x8dX\x8c\xe3\x82\xcc\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
    "B";
constexpr const char* kNotOneDimResize =
    "\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";
constexpr const char* kNotOneDimInsert =
    "\x94z\x97\xf1\x91}\x93\xfc\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";
constexpr const char* kNotOneDimDelete =
    "\x94z\x97\xf1\x8d\xed\x8f\x9c\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";

// Character selection of substring and delete: [start, start + count) in characters, counted
// from 1 (0 or absent mean the first character). Positions are 64-bit.
struct Selection {
  int64_t start = 0;
  int64_t count = 0;
};
// Example: position 3 with count 2 gives start 2, count 2, that is the third and fourth
// characters. Positions 0, 1 and negative values all give start 0.
Selection selection() {
  Selection s;
  int64_t pos = is_given(4) ? arg_int(4) : 0;
  s.start = pos <= 1 ? 0 : pos - 1;
  s.count = is_given(5) ? arg_int(5) : 0;
  return s;
}

// Writes the result text into the destination (argument 1) or back into the source element.
int8_t put_result(const ArgSlot& src, std::string_view text) {
  const ArgSlot* dst = arg_slot(1);
  const ArgSlot& to = dst ? *dst : src;
  store_text(to.target_var, to.target_index, text);
  return stop_requested() ? -1 : 0;
}

// Runs one text operation on the source element. Argument 2 deletes characters and argument 3
// extracts a substring, 11 and 12 convert width, 7 to 10 change case. Source and destination must
// both be defined text variables.
int8_t text_operation(int op, const ArgSlot& src) {
  const Variable* var = defined_variable(src.target_var);
  const ArgSlot* dst = arg_slot(1);
  const Variable* dvar = dst ? defined_variable(dst->target_var) : nullptr;
  if (!var || var->type != kVarText || (dst && (!dvar || dvar->type != kVarText))) {
    report(kErrNotTextVariable);
    return -1;
  }
  // A copy, so source and destination may be the same element.
  std::string text(text_at(src.target_var, src.target_index));
  const int64_t chars = static_cast<int64_t>(cp932_char_count(text));
  if (op == 3 || op == 2) {
    Selection sel = selection();
    const bool sub = op == 3;
    // A count below 1 selects nothing: substring stores empty text and delete stores the text
    // unchanged.
    if (sel.count < 1) return put_result(src, sub ? std::string_view() : std::string_view(text));
    // A start past the last character, or a count running past the end, fails with its own code
    // for each operation. Example: in a 3-character text, start 3 fails, and start 1 with count 3
    // fails because only 2 characters remain.
    if (sel.start >= chars) {
      report(sub ? 120010 : 120110);
      return -1;
    }
    if (sel.count > chars - sel.start) {
      report(sub ? 120020 : 120120);
      return -1;
    }
    // Offsets are in bytes and found by character, so double-byte characters are never split.
    // Example: "abc" with start 1 and count 2 gives from 1 and to 1 + 2 = 3, so substring stores
    // "bc" and delete stores "a".
    size_t from = char_offset(text, sel.start);
    size_t to = from + char_offset(std::string_view(text).substr(from), sel.count);
    if (sub) return put_result(src, std::string_view(text).substr(from, to - from));
    std::string rest = text.substr(0, from) + text.substr(to);
    return put_result(src, rest);
  }
  if (op == 11) return put_result(src, to_double_byte(text));
  if (op == 12) return put_result(src, to_single_byte(text));
  if (op == 7) upper_ascii(text);
  if (op == 8) upper_multibyte(text);
  if (op == 9) lower_ascii(text);
  if (op == 10) lower_multibyte(text);
  return put_result(src, text);
}

void clear_element(Variable& v, int64_t k) {
  if (v.type == kVarInt) v.ints[k] = 0;
  if (v.type == kVarReal) v.reals[k] = 0.0;
  if (v.type == kVarText) v.texts[k].clear();
}

// The new size is the operator applied to the current element count and argument 13. On success
// the variable becomes one-dimensional with that size, and new elements are 0, 0.0 or empty.
int8_t resize(Variable& v, int op, int64_t value) {
  int64_t size = apply_operator(op, v.element_count, value);
  if (size < 1) return message_and_fail(kBadNewSize);
  if (size > kMaxElements) {
    report(kErrArrayTooLarge, true, {static_cast<long long>(kMaxElements)});
    return -1;
  }
  try {
    if (v.type == kVarInt) v.ints.resize(static_cast<size_t>(size), 0);
    if (v.type == kVarReal) v.reals.resize(static_cast<size_t>(size), 0.0);
    if (v.type == kVarText) v.texts.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    report(kErrOutOfMemory);
    return -1;
  }
  // The count and dimensions change only after the vector resize succeeded, so a failed allocation
  // keeps the old shape.
  v.element_count = size;
  v.dim_count = 1;
  v.dims[0] = static_cast<uint32_t>(size);
  return 0;
}

// Insert (shift up, drop the last) or delete (shift down, clear the last) at position p; a
// position outside the array changes nothing.
int8_t shift(Variable& v, int64_t p, bool insert) {
  const int64_t n = v.element_count;
  if (p < 0 || p >= n) return 0;
  // Insert copies from the top down and delete from the bottom up, so no element is overwritten
  // before it is moved. Example: n = 5, insert at 1 moves 3→4, 2→3, 1→2, clears 1 and drops the
  // old element 4.
  auto move = [&](auto& a) {
    if (insert)
      for (int64_t k = n - 1; k > p; --k) a[k] = std::move(a[k - 1]);
    else
      for (int64_t k = p; k + 1 < n; ++k) a[k] = std::move(a[k + 1]);
  };
  if (v.type == kVarInt) move(v.ints);
  if (v.type == kVarReal) move(v.reals);
  if (v.type == kVarText) move(v.texts);
  clear_element(v, insert ? p : n - 1);
  return 0;
}

// Ids 17 to 28 set bits 0 to 11. Example: id 22 sets bit 5, which selects type 2, class 2.
int g_reinit_mask = 0;  // bit (type - 1) * 4 + (class - 1)
bool reinit_selected(uint8_t type, uint8_t var_class) {
  // Types outside 1 to 3 and classes outside 1 to 4 have no bit and are never selected.
  if (type < 1 || type > 3 || var_class < 1 || var_class > 4) return false;
  return (g_reinit_mask >> ((type - 1) * 4 + (var_class - 1))) & 1;
}

// Argument 13 resizes, 14 inserts and 15 deletes at the position given in that argument; each
// applies only to one-dimensional arrays.
int8_t array_operation(int id, const ArgSlot& src) {
  Variable* v = defined_variable(src.target_var);
  if (!v) {
    report(kErrUndefinedVariable);
    return -1;
  }
  if (v->dim_count > 1)
    return message_and_fail(id == 13   ? kNotOneDimResize
                            : id == 14 ? kNotOneDimInsert
                                       : kNotOneDimDelete);
  if (id == 13) return resize(*v, arg_slot(13)->op, arg_int(13));
  return shift(*v, arg_int(id), id == 14);
}

}  // namespace

int8_t cmd_array() {
  if (decode_arguments(kArray)) return -1;
  // Argument 16 switches the command to redefining scope-1 variables whose type and class are
  // selected by arguments 17 to 28, and everything else is ignored.
  if (is_given(16)) {
    g_reinit_mask = 0;
    for (int id = 17; id <= 28; ++id)
      if (is_given(id)) g_reinit_mask |= 1 << (id - 17);
    redefine_scope1(reinit_selected);
    return stop_requested() ? -1 : 0;
  }
  const ArgSlot* src = arg_slot(0);
  if (!src || src->target_var < 0) {
    report(kErrUndefinedVariable);
    return -1;
  }
  // Only the first given operation runs, checked in this order: text operations first, then
  // resize, insert and delete.
  constexpr int kTextOps[] = {3, 2, 11, 12, 7, 8, 9, 10};
  for (int id : kTextOps)
    if (is_given(id)) return text_operation(id, *src);
  for (int id : {13, 14, 15})
    if (is_given(id)) return array_operation(id, *src);
  return 0;
}

// ---- VAR_INFO ----

namespace {

// Answers one query about element k, or about the variable itself. Returns false when there is no
// answer; ids 13 and 16 report a non-text variable, while id 3 fails without a report.
bool answer_of(int id, const Variable& v, int64_t k, int64_t& answer) {
  auto text = [&]() { return std::string_view(v.texts[static_cast<size_t>(k)]); };
  const bool element_ok = k >= 0 && k < v.element_count;
  switch (id) {
    case 2:
      answer = v.type;
      return true;
    case 3:
    case 13:
    case 16: {
      if (v.type != kVarText) {
        if (id == 3) return false;
        report(kErrNotTextVariable);
        return false;
      }
      // An index outside the array reads as empty text.
      std::string_view t = element_ok ? text() : std::string_view();
      if (id == 13) {
        answer = static_cast<int64_t>(cp932_char_count(t));
      } else if (t.empty()) {
        if (id == 3) {
          report(kErrEmptyText, true, {command_name(kVarInfo), argument_name(kVarInfo, 3)});
          return false;
        }
        answer = 0;
      } else if (cp932_char_len(t, 0) == 2) {
        answer = id == 3 ? 2 : static_cast<uint8_t>(t[0]) * 256 + static_cast<uint8_t>(t[1]);
      } else {
        answer = id == 3 ? 1 : static_cast<uint8_t>(t[0]);
      }
      return true;
    }
    case 4:
      answer = v.dim_count;
      return true;
    default:
      // Ids 5 to 12 read dims[0] to dims[7].
      if (id >= 5 && id <= 12) {
        answer = v.dims[id - 5];
        return true;
      }
      return false;
  }
}

// Returns the first index at or after the start in argument 20 whose value equals the argument of
// the variable's type: 17 integer, 18 real, 19 text. Reals are compared exactly. A start outside
// the array gives -1 without searching.
int64_t search(const Variable& v) {
  const int64_t start = is_given(20) ? arg_int(20) : 0;
  if (start < 0 || start >= v.element_count) return -1;
  if (v.type == kVarInt) {
    const int64_t x = arg_int(17);
    for (int64_t k = start; k < v.element_count; ++k)
      if (v.ints[k] == x) return k;
  } else if (v.type == kVarReal) {
    const double x = arg_real(18);
    for (int64_t k = start; k < v.element_count; ++k)
      if (v.reals[k] == x) return k;
  } else {
    const std::string_view x = arg_text(19);
    for (int64_t k = start; k < v.element_count; ++k)
      if (v.texts[k] == x) return k;
  }
  return -1;
}

// Index of the smallest text in [from, to], from argument 20 (default 0) to argument 21 (default
// and upper limit the last element). Comparison is by bytes, and ties keep the lower index because
// only a strictly smaller text replaces the answer.
bool smallest(const Variable& v, int64_t& answer) {
  if (v.type != kVarText) return false;
  int64_t from = is_given(20) ? arg_int(20) : 0;
  int64_t to = is_given(21) ? arg_int(21) : v.element_count - 1;
  if (to > v.element_count - 1) to = v.element_count - 1;
  if (from < 0 || from > to) return false;
  answer = from;
  for (int64_t k = from + 1; k <= to; ++k)
    if (v.texts[k] < v.texts[answer]) answer = k;
  return true;
}

}  // namespace

int8_t cmd_var_info() {
  if (decode_arguments(kVarInfo)) return -1;
  const ArgSlot* src = arg_slot(0);
  const ArgSlot* dst = arg_slot(1);
  const Variable* v = src ? defined_variable(src->target_var) : nullptr;
  if (!v) {
    report(kErrUndefinedVariable);
    return -1;
  }
  int64_t answer = 0;
  bool have = false;
  // Only the first given query from 2 to 16 is answered. A failed query returns without storing,
  // and returns -1 only if a stop was requested.
  for (int id = 2; id <= 16 && !have; ++id) {
    if (!is_given(id)) continue;
    if (id == 14) {
      answer = search(*v);
      have = true;
    } else if (id == 15) {
      if (!smallest(*v, answer)) return stop_requested() ? -1 : 0;
      have = true;
    } else {
      if (!answer_of(id, *v, src->target_index, answer)) return stop_requested() ? -1 : 0;
      have = true;
    }
  }
  // Without a destination the answer is computed and dropped.
  if (have && dst) store_int(dst->target_var, dst->target_index, answer);
  return stop_requested() ? -1 : 0;
}

}  // namespace zv
