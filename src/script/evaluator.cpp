// The expression stack machine. Every record is checked against the expression before it runs,
// every operator checks its operand count and the stack and text-slot limits, and integer
// arithmetic wraps, so no expression can read outside its bytes or invoke undefined behaviour.
#include "script/evaluator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/compiled_format.h"
#include "script/evaluator_internal.h"
#include "script/operator_rules.h"
#include "script/symbol_names.h"
#include "script/variables.h"

namespace zv {

// Shared status of the latest evaluation (target, ok, declaring, load_time); callers read it after
// an eval_* call.
EvalStatus g_eval_status;

namespace {

constexpr int kStackSize = cf::kEvalStackSize;
constexpr int kTextSlots = cf::kEvalTextSlots;
constexpr int kMaxIndexDepth = cf::kEvalIndexDepth;

// One open index list: open is the stack position of the placeholder that V pushed; the indices
// are the entries above it.
struct IndexList {
  uint16_t open;  // stack position of the placeholder
  int64_t var;
  uint8_t kind;
};

// A single shared instance; run resets top, next_slot and depth at the start of every evaluation.
struct Machine {
  // Bit 0 clear (modes 2 and 4) means numbers outside index lists live in reals; bit 0 set (modes
  // 1 and 3) means they live in ints.
  uint8_t mode = 1;
  uint16_t top = 0;
  // Parallel arrays: stack entry i is ints[i] or reals[i] when text_of[i] is 0, otherwise the text
  // in slot text_of[i].
  int64_t ints[kStackSize];
  double reals[kStackSize];
  uint16_t text_of[kStackSize];
  // Buffers outlive a run and are reused by later runs, because next_slot starts at 1 again each
  // time.
  char* slots[kTextSlots + 1] = {};  // numbered from 1, allocated on first use, never freed
  uint16_t slot_len[kTextSlots + 1] = {};
  uint16_t next_slot = 1;
  uint8_t depth = 0;
  IndexList lists[kMaxIndexDepth];
  DeclaredDims declared;
  // Stays set across runs until clear_load_failed.
  bool load_failed = false;
};

Machine g;
EvalStatus& st = g_eval_status;

using eval_detail::ref_kind;

using OpFn = bool (*)(const uint8_t* operand, uint16_t len);
// Indexed by operator byte; a null entry means an unknown operator, which run reports as
// malformed.
OpFn g_ops[256];

// Inside an index list the machine always computes in ints, so indices stay integers even in real
// mode: in mode 2, after V, a pushed 3 lands in ints, where op_close reads it.
bool real_domain() {
  return g.depth == 0 && (g.mode & 1) == 0;
}

// Reports with report()'s default fatal flag and always returns false, so callers can write return
// fail(code).
bool fail(int code) {
  report(code);
  return false;
}
// Pieces of a report's English line, appended in turn.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s += p;
  return s;
}

bool undefined_variable(int64_t v) {
  set_report_detail(joined({"variable ", variable_display_name(v), " is not defined"}));
  return fail(kErrUndefinedVariable);
}
// Malformed byte code (unknown operator, truncated record, missing operands, exhausted limits).
bool malformed() {
  return fail(kErrDamagedCode);
}
bool load_time_failure() {
  g.load_failed = true;
  return false;
}

// In the real domain the integer is stored converted to a double.
bool push_int(int64_t v) {
  if (g.top >= kStackSize) return malformed();
  if (real_domain())
    g.reals[g.top] = static_cast<double>(v);
  else
    g.ints[g.top] = v;
  g.text_of[g.top++] = 0;
  return true;
}

// In the integer domain the real is converted through real_to_int64.
bool push_real(double d) {
  if (g.top >= kStackSize) return malformed();
  if (real_domain())
    g.reals[g.top] = d;
  else
    g.ints[g.top] = real_to_int64(d);
  g.text_of[g.top++] = 0;
  return true;
}

// Takes the next text slot for a new stack entry; returns its buffer or nullptr (reported).
char* new_text_entry() {
  if (g.top >= kStackSize || g.next_slot > kTextSlots) {
    malformed();
    return nullptr;
  }
  char*& buf = g.slots[g.next_slot];
  if (!buf) buf = new char[kTextBufferSize];
  g.ints[g.top] = 0;
  g.reals[g.top] = 0.0;
  g.text_of[g.top++] = g.next_slot++;
  return buf;
}
// The callers keep len below the buffer size, so the terminator always fits.
void finish_text(uint16_t slot, size_t len) {
  g.slots[slot][len] = '\0';
  g.slot_len[slot] = static_cast<uint16_t>(len);
}

bool push_text(std::string_view s) {
  char* buf = new_text_entry();
  if (!buf) return false;
  // Cut at kMaxTextBytes on a character boundary.
  size_t n = cp932_cut_length(s, kMaxTextBytes);
  if (n != 0) std::memcpy(buf, s.data(), n);  // an empty view may carry no address at all
  finish_text(g.text_of[g.top - 1], n);
  return true;
}

std::string_view text_at_pos(int pos) {
  uint16_t s = g.text_of[pos];
  return std::string_view(g.slots[s], g.slot_len[s]);
}

// ---- Variables ----

bool push_system_value(int64_t v, int64_t k) {
  const Variable* var = variable(v);
  uint8_t type = var ? var->type : uint8_t{kVarUndefined};
  const SystemVariableHooks& hooks = system_variable_hooks();
  int id = static_cast<int>(v);
  if (type == kVarReal) return push_real(hooks.read_real ? hooks.read_real(id, k) : 0.0);
  if (type == kVarText) {
    char* buf = new_text_entry();
    if (!buf) return false;
    size_t n = hooks.read_text ? hooks.read_text(id, k, buf, kTextBufferSize) : 0;
    // The hook's reported length is clamped to kMaxTextBytes before the terminator is written.
    if (n > kMaxTextBytes) n = kMaxTextBytes;
    finish_text(g.text_of[g.top - 1], n);
    return true;
  }
  return push_int(hooks.read_int ? hooks.read_int(id, k) : 0);
}

// The variable goes in the high 32 bits and the element in the low 32: v 1000, k 3 gives
// 4294967296003.
bool push_reference(int64_t v, int64_t k) {
  return push_int(
      static_cast<int64_t>((static_cast<uint64_t>(v) << 32) + static_cast<uint64_t>(k)));
}

// Pushes element k of a variable whose existence was checked.
bool push_element(int64_t v, int64_t k, uint8_t kind) {
  // Any nonzero reference kind pushes a packed reference instead of the value.
  if (kind != 0) return push_reference(v, k);
  if (v < kFirstUserVar) return push_system_value(v, k);
  const Variable* var = variable(v);
  if (var->type == kVarInt) return push_int(var->ints[k]);
  if (var->type == kVarReal) return push_real(var->reals[k]);
  return push_text(var->texts[k]);
}

// User numbers need a defined variable; system numbers only need a variable record.
bool user_var_missing(int64_t v) {
  return v >= kFirstUserVar ? defined_variable(v) == nullptr : variable(v) == nullptr;
}

// Row-major element number of a checked index list: the count first, then every index.
bool element_of(int64_t v, const Variable& var, const int64_t* idx, int count, int64_t& element) {
  if (count != var.dim_count) {
    char d[96];
    std::snprintf(d, sizeof d, " has %d dimension(s), given %d index(es)", var.dim_count, count);
    set_report_detail(joined({"variable ", variable_display_name(v), d}));
    return fail(kErrIndexCount);
  }
  element = 0;
  for (int j = 0; j < count; ++j) {
    if (idx[j] < 0 || idx[j] >= static_cast<int64_t>(var.dims[j])) {
      char head[32], tail[64];
      std::snprintf(head, sizeof head, "index %lld of variable ", static_cast<long long>(idx[j]));
      std::snprintf(tail, sizeof tail, " is outside 0..%lld (dimension %d)",
                    static_cast<long long>(var.dims[j]) - 1, j + 1);
      set_report_detail(joined({head, variable_display_name(v), tail}));
      return fail(kErrIndexRange);
    }
    element = element * var.dims[j] + idx[j];
  }
  return true;
}

// The last variable addressed is recorded here; callers that write through the expression read
// st.target.
void set_target(int64_t v, int64_t k, uint8_t kind, int indirect = 0) {
  st.target.var = v;
  st.target.index = k;
  st.target.kind = kind;
  st.target.indirect = indirect;
}

// The value of an indirect id when no variable stands behind it.
bool push_no_variable(int id) {
  // Id 52 gives an empty text, 51 gives 0.0, and the rest (50, 70) give integer 0.
  if (id == 52) return push_text({});
  return id == 51 ? push_real(0.0) : push_int(0);
}

// Indirect system variables 50, 51, 52 (element of the variable named by the first index) and
// 70 (its type).
bool push_indirect(int id, const int64_t* idx, int count, uint8_t kind) {
  // The first index names the variable, so at least one index is required.
  if (count < 1) return fail(kErrIndexCount);
  int64_t u = idx[0];
  // A system number is not addressed through these ids: the id itself becomes the target.
  if (u < kFirstUserVar) {
    set_target(id, 0, kind, id);
    return push_no_variable(id);
  }
  const Variable* var = defined_variable(u);
  if (!var) {
    // Nothing is defined under that number yet: a read gives type 0 or the empty value, and a
    // write through the captured target reports the missing variable.
    set_target(id == 70 ? id : u, 0, kind, id);
    if (kind != 0 && id != 70) return push_reference(u, 0);
    return push_no_variable(id);
  }
  if (id == 70) {
    // Id 70 accepts either just the variable number or the number followed by a full index list.
    if (count != 1 && count != var->dim_count + 1) return fail(kErrIndexCount);
    set_target(id, 0, kind, id);
    return push_int(var->type);
  }
  int64_t k = 0;
  // The remaining indices address the element: {1005, 2} is element 2 of a one-dimensional
  // variable 1005.
  if (!element_of(u, *var, idx + 1, count - 1, k)) return false;
  set_target(u, k, kind, id);
  if (kind != 0) return push_reference(u, k);
  // 50 and 51 read through int_at and real_at whatever the variable's type; 52 gives text only
  // from a text variable and an empty text otherwise.
  if (id == 50) return push_int(int_at(u, k));
  if (id == 51) return push_real(real_at(u, k));
  return push_text(var->type == kVarText ? std::string_view(var->texts[k]) : std::string_view());
}

// ---- Operators: literals and references ----

bool op_b(const uint8_t* p, uint16_t n) {
  // Sign-extended: operand byte 0xFF pushes -1.
  return n >= 1 ? push_int(static_cast<int8_t>(p[0])) : malformed();
}
bool op_w(const uint8_t* p, uint16_t n) {
  return n >= 2 ? push_int(static_cast<int16_t>(load_u16(p))) : malformed();
}
bool op_i(const uint8_t* p, uint16_t n) {
  return n >= 4 ? push_int(static_cast<int32_t>(load_u32(p))) : malformed();
}
bool op_l(const uint8_t* p, uint16_t n) {
  return n >= 8 ? push_int(static_cast<int64_t>(load_u64(p))) : malformed();
}
bool op_f(const uint8_t* p, uint16_t n) {
  if (n < 8) return malformed();
  uint64_t bits = load_u64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return push_real(d);
}

// Text literal: delimiter, text, delimiter. Escapes \\ \n \t; a backslash before anything else
// is dropped. Lead bytes copy their second byte unexamined. The literal never reads past its
// operand, and is cut at 4095 bytes on a character boundary.
bool op_m(const uint8_t* p, uint16_t n) {
  if (n < 1) return malformed();
  char* buf = new_text_entry();
  if (!buf) return false;
  const uint8_t delim = p[0];
  size_t out = 0;
  bool full = false;  // a double-byte character did not fit: nothing more is added
  for (size_t i = 1; i < n;) {
    uint8_t c = p[i];
    // An escape whose second byte is the operand's last byte is still handled here; a backslash
    // that is itself the last byte falls through and is copied.
    if (c == '\\' && i + 1 < n) {
      uint8_t e = p[i + 1];
      if (e == '\\' || e == 'n' || e == 't') {
        if (!full && out < kMaxTextBytes) buf[out++] = e == 'n' ? '\n' : (e == 't' ? '\t' : '\\');
        i += 2;
        continue;
      }
      ++i;
      c = e;
    }
    if (c == delim) break;
    // A lead byte that is the operand's last byte has no pair inside the operand and is copied as
    // a single byte.
    if (cp932_is_lead(c) && i + 1 < n) {
      // Once a double-byte character does not fit, full blocks every later byte, so the text ends
      // on a whole character.
      if (!full && out + 2 <= kMaxTextBytes) {
        buf[out++] = static_cast<char>(c);
        buf[out++] = static_cast<char>(p[i + 1]);
      } else {
        full = true;
      }
      i += 2;
      continue;
    }
    if (!full && out < kMaxTextBytes) buf[out++] = static_cast<char>(c);
    ++i;
  }
  // The slot is the one new_text_entry placed at top - 1.
  finish_text(g.text_of[g.top - 1], out);
  return true;
}

bool op_h(const uint8_t* p, uint16_t n) {
  if (n < 3) return malformed();
  // At load time a variable read stops the evaluation without a report and marks load_failed.
  if (st.load_time) return load_time_failure();
  uint8_t kind = ref_kind(p[0]);
  int64_t v = load_u16(p + 1);
  set_target(v, 0, kind);
  // A top-level variable in a declaration only records the target; nothing is pushed.
  if (st.declaring && g.depth == 0) return true;
  if (user_var_missing(v)) return undefined_variable(v);
  return push_element(v, 0, kind);
}

bool op_v_open(const uint8_t* p, uint16_t n) {
  if (n < 3) return malformed();
  if (st.load_time) return load_time_failure();
  int64_t v = load_u16(p + 1);
  if (!(st.declaring && g.depth == 0) && user_var_missing(v)) return undefined_variable(v);
  if (g.depth >= kMaxIndexDepth) return malformed();
  // The placeholder is pushed before depth rises; its value is never read, and the entries above
  // it are the indices.
  g.lists[g.depth] = {g.top, v, ref_kind(p[0])};
  if (!push_int(0)) return false;
  ++g.depth;
  return true;
}

bool op_close(const uint8_t*, uint16_t) {
  if (g.depth == 0) return malformed();
  const IndexList list = g.lists[--g.depth];
  const int count = g.top - list.open - 1;
  const int64_t* idx = &g.ints[list.open + 1];
  // A text among the indices is reported with code 160010.
  for (int j = 0; j < count; ++j)
    if (g.text_of[list.open + 1 + j]) return fail(160010);
  // Drops the placeholder and the indices, so the result takes the placeholder's position.
  g.top = list.open;
  // A declaration captures up to 8 sizes into declared and sets the target; nothing is pushed.
  if (st.declaring && g.depth == 0) {
    g.declared.count = count;
    for (int j = 0; j < count && j < 8; ++j) g.declared.sizes[j] = idx[j];
    set_target(list.var, 0, list.kind);
    return true;
  }
  const int64_t v = list.var;
  if (v == 50 || v == 51 || v == 52 || v == 70)
    return push_indirect(static_cast<int>(v), idx, count, list.kind);
  const Variable* var = variable(v);
  if (!var) return undefined_variable(v);
  int64_t k = 0;
  if (var->type != kVarUndefined) {
    if (!element_of(v, *var, idx, count, k)) return false;
  } else if (count > 0) {
    k = idx[0];  // a system variable the compiler gave no record: its id reads the index
  }
  set_target(v, k, list.kind);
  return push_element(v, k, list.kind);
}

// Marks the whole variable as the target and pushes an integer 0 placeholder; the variable's
// existence is not checked here.
bool op_whole(const uint8_t* p, uint16_t n) {
  if (n < 3) return malformed();
  if (st.load_time) return load_time_failure();
  set_target(load_u16(p + 1), 0, ref_kind(p[0]));
  st.target.whole = true;
  return push_int(0);
}

bool op_comma(const uint8_t*, uint16_t) {
  // Indices are just consecutive stack entries, so the comma has nothing to do.
  return true;
}

// ---- Unary operators ----

bool op_neg(const uint8_t*, uint16_t) {
  if (g.top < 1) return malformed();
  int t = g.top - 1;
  if (g.text_of[t]) return fail(160010);
  if (real_domain())
    g.reals[t] = -g.reals[t];
  else
    g.ints[t] = wrap_neg(g.ints[t]);
  return true;
}

// A text stays as it is; a number is formatted with %f in the real domain (2.5 gives "2.500000")
// or with %lld otherwise.
bool op_to_text(const uint8_t*, uint16_t) {
  if (g.top < 1) return malformed();
  int t = g.top - 1;
  if (g.text_of[t]) return true;
  char num[400];
  if (real_domain())
    std::snprintf(num, sizeof num, "%f", g.reals[t]);
  else
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(g.ints[t]));
  // The number is popped first, so the text takes its position.
  --g.top;
  return push_text(num);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a text as a number: 0x and 1 to 16 hex digits, or digits, '.' and '-' up to the end (a
// lead byte ends the scan). A hex text that cannot be read gives 0.
bool text_to_number(std::string_view s, int64_t& iv, double& rv, bool& is_real) {
  is_real = false;
  iv = 0;
  rv = 0.0;
  // Example: "0x1F" gives 31; "0x" alone, more than 16 digits or a non-hex digit all give 0
  // without a report.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    size_t digits = s.size() - 2;
    if (digits < 1 || digits > 16) return true;
    uint64_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      int d = hex_digit(s[i]);
      if (d < 0) return true;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
    iv = static_cast<int64_t>(v);
    return true;
  }
  size_t end = 0;
  bool dot = false;
  for (; end < s.size(); ++end) {
    uint8_t c = static_cast<uint8_t>(s[end]);
    // Any byte outside digits, '.' and '-' fails the conversion with kErrNotANumber; an empty text
    // gives integer 0.
    if (cp932_is_lead(c)) break;
    if (c == '.')
      dot = true;
    else if (!(c == '-' || (c >= '0' && c <= '9')))
      return fail(kErrNotANumber);
  }
  // Every stack text is shorter than kTextBufferSize, so the copy and its terminator fit.
  char tmp[kTextBufferSize];
  std::memcpy(tmp, s.data(), end);
  tmp[end] = '\0';
  // Any '.' makes the result a real read by strtod: "3.5" gives 3.5.
  if (dot) {
    is_real = true;
    rv = std::strtod(tmp, nullptr);
    return true;
  }
  // Signed decimal, wrapping like every script integer.
  size_t i = 0;
  bool neg = false;
  if (i < end && tmp[i] == '-') neg = true, ++i;
  uint64_t v = 0;
  // Parsing stops at the first non-digit, so "12-3" gives 12; digits past 64 bits wrap modulo
  // 2^64.
  for (; i < end && tmp[i] >= '0' && tmp[i] <= '9'; ++i)
    v = v * 10 + static_cast<uint64_t>(tmp[i] - '0');
  iv = neg ? wrap_neg(static_cast<int64_t>(v)) : static_cast<int64_t>(v);
  return true;
}

bool op_to_number(const uint8_t*, uint16_t) {
  if (g.top < 1) return malformed();
  int t = g.top - 1;
  // A number passes through unchanged.
  if (!g.text_of[t]) return true;
  int64_t iv;
  double rv;
  bool is_real;
  if (!text_to_number(text_at_pos(t), iv, rv, is_real)) return false;
  --g.top;
  return is_real ? push_real(rv) : push_int(iv);
}

// ---- Binary operators ----

// Checks two operands; sets a and b to the left and right positions.
bool operands(int& a, int& b) {
  if (g.top < 2) return malformed();
  // a is the left operand (second from top) and b the right; the result goes to a, and the top is
  // set to b, which pops one entry.
  a = g.top - 2;
  b = g.top - 1;
  return true;
}
bool numbers(int& a, int& b) {
  if (!operands(a, b)) return false;
  if (g.text_of[a] || g.text_of[b]) return fail(160010);
  return true;
}
bool set_bool(int pos, bool v) {
  g.text_of[pos] = 0;
  if (real_domain())
    g.reals[pos] = v ? 1.0 : 0.0;
  else
    g.ints[pos] = v ? 1 : 0;
  g.top = static_cast<uint16_t>(pos + 1);
  return true;
}

bool op_add(const uint8_t*, uint16_t) {
  int a, b;
  if (!operands(a, b)) return false;
  if (g.text_of[a] && g.text_of[b]) {
    uint16_t sa = g.text_of[a], sb = g.text_of[b];
    size_t la = g.slot_len[sa], lb = g.slot_len[sb];
    // When the joined text would not fit, the left text stays as it was and the right one is
    // dropped.
    if (la + lb < kTextBufferSize) {
      std::memcpy(g.slots[sa] + la, g.slots[sb], lb);
      finish_text(sa, la + lb);
    }
    g.top = static_cast<uint16_t>(b);
    return true;
  }
  // Mixing a text with a number is reported with code 160010.
  if (g.text_of[a] || g.text_of[b]) return fail(160010);
  if (real_domain())
    g.reals[a] += g.reals[b];
  else
    g.ints[a] = wrap_add(g.ints[a], g.ints[b]);
  g.top = static_cast<uint16_t>(b);
  return true;
}

template <int64_t (*IntOp)(int64_t, int64_t), double (*RealOp)(double, double)>
bool arith(const uint8_t*, uint16_t) {
  int a, b;
  if (!numbers(a, b)) return false;
  if (real_domain())
    g.reals[a] = RealOp(g.reals[a], g.reals[b]);
  else
    g.ints[a] = IntOp(g.ints[a], g.ints[b]);
  g.top = static_cast<uint16_t>(b);
  return true;
}

bool texts_equal(int a, int b) {
  return text_at_pos(a) == text_at_pos(b);
}

template <bool Equal>
bool op_equality(const uint8_t*, uint16_t) {
  int a, b;
  if (!operands(a, b)) return false;
  bool eq;
  // Two texts compare byte for byte; the 1 or 0 result replaces the left operand.
  if (g.text_of[a] && g.text_of[b])
    eq = texts_equal(a, b);
  else if (g.text_of[a] || g.text_of[b])
    return fail(160010);
  else
    eq = real_domain() ? g.reals[a] == g.reals[b] : g.ints[a] == g.ints[b];
  return set_bool(a, eq == Equal);
}

// cmp < 0, 0, > 0 between the two operands; two texts compare byte-wise.
template <bool (*Test)(int)>
bool op_relation(const uint8_t*, uint16_t) {
  int a, b;
  if (!operands(a, b)) return false;
  int cmp;
  if (g.text_of[a] && g.text_of[b]) {
    int c = text_at_pos(a).compare(text_at_pos(b));
    // Normalises compare()'s result to -1, 0 or 1 for Test.
    cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else if (g.text_of[a] || g.text_of[b]) {
    return fail(160010);
  } else if (real_domain()) {
    cmp = ops::compare(g.reals[a], g.reals[b]);
  } else {
    cmp = ops::compare(g.ints[a], g.ints[b]);
  }
  return set_bool(a, Test(cmp));
}
template <bool And>
bool op_logic(const uint8_t*, uint16_t) {
  int a, b;
  if (!numbers(a, b)) return false;
  // Both operands were already evaluated onto the stack, so neither side is skipped.
  bool x = real_domain() ? g.reals[a] != 0.0 : g.ints[a] != 0;
  bool y = real_domain() ? g.reals[b] != 0.0 : g.ints[b] != 0;
  return set_bool(a, And ? (x && y) : (x || y));
}

// Fills the dispatch table once during static initialisation; bytes left unset stay null and run
// rejects them.
struct TableInit {
  TableInit() {
    g_ops['B'] = op_b;
    g_ops['W'] = op_w;
    g_ops['I'] = op_i;
    g_ops['L'] = op_l;
    g_ops['F'] = op_f;
    g_ops['M'] = op_m;
    g_ops['H'] = op_h;
    g_ops['V'] = op_v_open;
    g_ops[')'] = op_close;
    g_ops['v'] = op_whole;
    g_ops[','] = op_comma;
    g_ops['R'] = op_neg;
    g_ops['s'] = op_to_text;
    g_ops['i'] = op_to_number;
    g_ops['+'] = op_add;
    g_ops['-'] = arith<ops::i_sub, ops::r_sub>;
    g_ops['*'] = arith<ops::i_mul, ops::r_mul>;
    g_ops['/'] = arith<ops::i_div, ops::r_div>;
    g_ops['%'] = arith<ops::i_mod, ops::r_keep>;
    g_ops['='] = op_equality<true>;
    g_ops['!'] = op_equality<false>;
    g_ops['>'] = op_relation<ops::t_gt>;
    g_ops['<'] = op_relation<ops::t_lt>;
    g_ops['Z'] = op_relation<ops::t_ge>;
    g_ops['S'] = op_relation<ops::t_le>;
    g_ops['&'] = op_logic<true>;
    g_ops['|'] = op_logic<false>;
    g_ops['A'] = arith<ops::i_and, ops::r_keep>;
    g_ops['O'] = arith<ops::i_or, ops::r_keep>;
    g_ops['^'] = arith<ops::i_xor, ops::r_keep>;
  }
} g_table_init;

// ---- Main loop ----

bool run(uint8_t mode, const uint8_t* expr, size_t len) {
  g.mode = mode;
  g.top = 0;
  g.next_slot = 1;
  g.depth = 0;
  st.target = EvalTarget{};
  // Declared sizes are cleared only when a declaration is being evaluated.
  if (st.declaring) g.declared.count = 0;
  // ok stays false unless every record runs, so a failed evaluation reads back as 0, 0.0 or an
  // empty text.
  st.ok = false;
  // A null expression is treated as empty: ok becomes true with an empty stack, and the results
  // read 0.
  if (!expr) len = 0;
  size_t pos = 0;
  while (pos < len) {
    // Each record has a 3-byte head: code, then a u16 operand length; "B", 1, 0, 5 pushes 5 and
    // advances pos by 4.
    if (len - pos < 3) return malformed();
    const uint8_t code = expr[pos];
    const uint16_t n = load_u16(expr + pos + 1);
    // The operand must lie inside the expression, so no operator reads past len.
    if (n > len - pos - 3) return malformed();
    OpFn fn = g_ops[code];
    if (!fn) return malformed();
    if (!fn(expr + pos + 3, n)) return false;
    pos += 3 + static_cast<size_t>(n);
  }
  st.ok = true;
  return true;
}

bool has_number_result() {
  // The result is stack entry 0, the bottom entry, not the top, when the expression leaves
  // several.
  return st.ok && g.top > 0 && g.text_of[0] == 0;
}

// out must hold the text plus a terminator; it is terminated even when nothing is copied.
size_t text_result(char* out) {
  size_t n = 0;
  if (st.ok && g.top > 0 && g.text_of[0]) {
    n = g.slot_len[g.text_of[0]];
    std::memcpy(out, g.slots[g.text_of[0]], n);
  }
  out[n] = '\0';
  return n;
}

}  // namespace

int64_t eval_int_i(const uint8_t* expr, size_t len) {
  run(1, expr, len);
  return has_number_result() ? g.ints[0] : 0;
}
int64_t eval_int_r(const uint8_t* expr, size_t len) {
  run(2, expr, len);
  // Computed in reals (mode 2), then converted through real_to_int64.
  return has_number_result() ? real_to_int64(g.reals[0]) : 0;
}
double eval_real_i(const uint8_t* expr, size_t len) {
  run(1, expr, len);
  return has_number_result() ? static_cast<double>(g.ints[0]) : 0.0;
}
double eval_real_r(const uint8_t* expr, size_t len) {
  run(2, expr, len);
  return has_number_result() ? g.reals[0] : 0.0;
}
size_t eval_text_i(const uint8_t* expr, size_t len, char* out) {
  run(3, expr, len);
  return text_result(out);
}
size_t eval_text_r(const uint8_t* expr, size_t len, char* out) {
  run(4, expr, len);
  return text_result(out);
}

int64_t eval_int(uint8_t selector, const uint8_t* expr, size_t len) {
  // Selectors 2 and 4 run in real mode; 1, 3 and any other value run in integer mode.
  return (selector == 2 || selector == 4) ? eval_int_r(expr, len) : eval_int_i(expr, len);
}
double eval_real(uint8_t selector, const uint8_t* expr, size_t len) {
  return (selector == 2 || selector == 4) ? eval_real_r(expr, len) : eval_real_i(expr, len);
}
size_t eval_text(uint8_t selector, const uint8_t* expr, size_t len, char* out) {
  // Only selector 4 uses mode 4, where numbers inside the expression are reals; every other
  // selector uses mode 3, where they are integers.
  return selector == 4 ? eval_text_r(expr, len, out) : eval_text_i(expr, len, out);
}

void set_declaring(bool on) {
  // While on, a top-level H or V records the target and the declared sizes instead of reading a
  // value.
  st.declaring = on;
}
const DeclaredDims& declared_dims() {
  return g.declared;
}
void set_load_time(bool on) {
  // While on, any variable reference stops the evaluation silently and sets load_failed.
  st.load_time = on;
}
bool load_failed() {
  return g.load_failed;
}
void clear_load_failed() {
  // The caller clears the flag before the next load step; the evaluator never clears it itself.
  g.load_failed = false;
}

}  // namespace zv
