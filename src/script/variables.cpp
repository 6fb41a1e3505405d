// The variable table and definitions. Every definition checks its element count before any
// allocation, and keeps the old contents when it fails.
#include "script/variables.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"

namespace zv {

namespace variable_view {
// Raw view of the table, republished whenever the table is replaced. A reader can compare
// generation to tell that data may have moved.
Variable* data = nullptr;
size_t count = 0;
uint32_t generation = 0;
}  // namespace variable_view

namespace {

// Upper limit on the highest variable id, so the table holds at most 65536 entries.
constexpr uint32_t kMaxHighest = 65535;

void publish(std::vector<Variable>& t) {
  variable_view::data = t.data();
  variable_view::count = t.size();
  ++variable_view::generation;
}

std::vector<Variable>& table() {
  // Created on first use with the system ids only, and published once.
  static std::vector<Variable> t(kFirstUserVar);
  static const bool published = (publish(t), true);
  (void)published;
  return t;
}

bool element_ok(const Variable* var, int64_t k) {
  return var && var->type != kVarUndefined && k >= 0 && k < var->element_count;
}

}  // namespace

SystemVariableHooks& system_variable_hooks() {
  static SystemVariableHooks hooks;
  return hooks;
}

void reset_variables(uint32_t highest) {
  // Example: highest 100000 is capped at 65535, giving 65536 entries. The size is never below
  // kFirstUserVar.
  size_t size = std::max<size_t>(kFirstUserVar, std::min(highest, kMaxHighest) + size_t{1});
  std::vector<Variable> fresh(size);
  // All old variables are discarded, and pointers into the old table are no longer valid after the
  // publish.
  table().swap(fresh);
  publish(table());
}

size_t variable_table_size() {
  return table().size();
}

Variable* variable(int64_t v) {
  auto& t = table();
  if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return nullptr;
  return &t[static_cast<size_t>(v)];
}

Variable* defined_variable(int64_t v) {
  Variable* var = variable(v);
  return var && var->type != kVarUndefined ? var : nullptr;
}

// Total element count, or -1 after a report. Example: dims {3, 4} give 12. Zero dimensions give 1,
// a single element. A dimension of 0 or below is an error, and the running product is checked
// against kMaxElements at each step.
int64_t checked_element_count(const int64_t* dims, int count) {
  if (count < 0 || count > kMaxDimensions) {
    report(kErrArraySize);
    return -1;
  }
  int64_t total = 1;
  for (int j = 0; j < count; ++j) {
    if (dims[j] <= 0) {
      report(kErrArraySize);
      return -1;
    }
    if (dims[j] > kMaxElements || total * dims[j] > kMaxElements) {
      report(kErrArrayTooLarge, true, {static_cast<long long>(kMaxElements)});
      return -1;
    }
    total *= dims[j];
  }
  return total;
}

bool define_variable(int64_t v, uint8_t type, const int64_t* dims, int dim_count,
                     const InitialValue& init, uint8_t var_class) {
  Variable* var = variable(v);
  if (!var) {
    report(kErrUndefinedVariable);
    return false;
  }
  int64_t count = checked_element_count(dims, dim_count);
  if (count < 0) return false;
  // Built apart and moved in only on success, so a failed count or allocation keeps the old
  // variable unchanged.
  Variable fresh;
  // A class of 0 keeps the variable's existing class.
  fresh.var_class = var_class ? var_class : var->var_class;
  fresh.type = type;
  fresh.dim_count = static_cast<uint8_t>(dim_count);
  for (int j = 0; j < dim_count; ++j) fresh.dims[j] = static_cast<uint32_t>(dims[j]);
  fresh.element_count = count;
  try {
    // A zero start value leaves the fresh (calloc) storage untouched.
    if (type == kVarInt && init.i == 0)
      fresh.ints.resize(static_cast<size_t>(count));
    else if (type == kVarInt)
      fresh.ints.assign(static_cast<size_t>(count), init.i);
    else if (type == kVarReal && init.r == 0.0 && !std::signbit(init.r))
      fresh.reals.resize(static_cast<size_t>(count));
    else if (type == kVarReal)
      fresh.reals.assign(static_cast<size_t>(count), init.r);
    else
      fresh.texts.assign(static_cast<size_t>(count), init.t);
  } catch (const std::bad_alloc&) {
    report(kErrOutOfMemory);
    return false;
  }
  *var = std::move(fresh);
  return true;
}

int64_t int_at(int64_t v, int64_t k) {
  Variable* var = variable(v);
  if (!element_ok(var, k)) return 0;
  if (var->type == kVarInt) return var->ints[k];
  if (var->type == kVarReal) return real_to_int64(var->reals[k]);
  return 0;
}

double real_at(int64_t v, int64_t k) {
  Variable* var = variable(v);
  if (!element_ok(var, k)) return 0.0;
  if (var->type == kVarReal) return var->reals[k];
  if (var->type == kVarInt) return static_cast<double>(var->ints[k]);
  return 0.0;
}

std::string_view text_at(int64_t v, int64_t k) {
  Variable* var = variable(v);
  // System ids read their text through the hook into a static buffer capped at kMaxTextBytes. If
  // the table has a matching text element it gets a copy and is returned from there; otherwise the
  // view points into the buffer, which the next such read overwrites.
  if (v >= 0 && v < kFirstUserVar) {
    static char buf[kMaxTextBytes + 1];
    auto& hooks = system_variable_hooks();
    size_t n = hooks.read_text ? hooks.read_text(static_cast<int>(v), k, buf, sizeof buf) : 0;
    n = std::min(n, kMaxTextBytes);
    if (!element_ok(var, k) || var->type != kVarText) return std::string_view(buf, n);
    var->texts[k].assign(buf, n);
  }
  if (!element_ok(var, k) || var->type != kVarText) return {};
  return std::as_const(var->texts)[k];
}

// Writes into an integer or real element, converting for reals. Text targets are reported; a bad
// id or index fails without a report.
bool store_int(int64_t v, int64_t k, int64_t value) {
  Variable* var = variable(v);
  if (!element_ok(var, k)) return false;
  if (var->type == kVarText) {
    report(kErrTextTarget);
    return false;
  }
  if (var->type == kVarInt)
    var->ints[k] = value;
  else
    var->reals[k] = static_cast<double>(value);
  return true;
}

bool store_text(int64_t v, int64_t k, std::string_view text) {
  Variable* var = variable(v);
  if (!element_ok(var, k)) return false;
  if (var->type != kVarText) {
    report(kErrTextTarget);
    return false;
  }
  var->texts[k].assign(text.data(), text.size());
  return true;
}

// A real value stored into an integer element goes through real_to_int64.
bool set_real(int64_t v, int64_t k, double value) {
  Variable* var = variable(v);
  if (!element_ok(var, k)) return false;
  if (var->type == kVarText) {
    report(kErrTextTarget);
    return false;
  }
  if (var->type == kVarReal)
    var->reals[k] = value;
  else
    var->ints[k] = real_to_int64(value);
  return true;
}

}  // namespace zv
