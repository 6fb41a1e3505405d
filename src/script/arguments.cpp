#include "script/arguments.h"

#include <cstring>

#include "common/byte_reader.h"
#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/prepared_code.h"
#include "script/script_system.h"
#include "script/script_thread.h"

namespace zv {
namespace {

constexpr int kMaxSlots = 256;  // slot numbers 1 to 255 (the argument count is a byte)

struct DecoderState {
  uint8_t slot_of_id[kMaxArgumentIds] = {};
  ArgSlot slots[kMaxSlots];
  int count = 0;
  DeclaredDims declared;
  int screen_w = 800;
  int screen_h = 600;
};

DecoderState& dec() {
  static DecoderState d;
  return d;
}

// Whether the low 32 bits of v, read as an unsigned distance from lo, stay within hi - lo: the
// bounded checks look at nothing else, so 2^32 + 5 passes where 5 does. A value that passes
// becomes the one it stands for (2^32 + 5 becomes 5), so handlers see what was checked.
bool low_bits_within(int64_t& v, int64_t lo, int64_t hi) {
  if (hi < lo) return false;
  const auto distance = static_cast<uint32_t>(static_cast<uint64_t>(v) - static_cast<uint64_t>(lo));
  if (distance > static_cast<uint64_t>(hi - lo)) return false;
  v = lo + static_cast<int64_t>(distance);
  return true;
}

// The range checks of an argument. Returns true when the value passes (false once reported).
bool range_ok(int code, int id, uint8_t check, int64_t& v) {
  std::string_view cmd = command_name(code), arg = argument_name(code, id);
  const long long value = v;  // as given, for the report
  auto between = [&](int64_t lo, int64_t hi) {
    if (low_bits_within(v, lo, hi)) return true;
    report(kErrRange, true,
           {cmd, arg, value, static_cast<long long>(lo), static_cast<long long>(hi)});
    return false;
  };
  switch (check) {
    case 0:
      return true;
    case 1:
    case 2: {
      int64_t min = check == 1 ? 0 : 1;
      if (v >= min) return true;
      report(kErrBelowMinimum, true, {cmd, arg, value, static_cast<long long>(min)});
      return false;
    }
    case 24:
      if (low_bits_within(v, -1, 0xFFFFFF)) return true;
      report(kErrColourOrNone, true, {cmd, arg, value});
      return false;
    case 25:
      if (low_bits_within(v, 0, 0xFFFFFF)) return true;
      report(kErrColour, true, {cmd, arg, value});
      return false;
    case 26:
      return between(0, dec().screen_w - 1);
    case 27:
      return between(0, dec().screen_h - 1);
    case 28:
      if (v < 0) {
        report(kErrSelectorValue, true, {cmd, arg, value});
        return false;
      }
      if (v > 3) {
        report(kErrSelectorRange, true, {cmd, arg, value, 3});
        return false;
      }
      return true;
    default:
      if (check >= 3 && check <= 23) {
        const cf::CheckRange& r = cf::kCheckRanges[check - 3];
        return between(r.min, r.max);
      }
      return true;
  }
}

// The expression of a record, checked against section C.
bool expression_of(const InstructionData& d, const ArgSlot& slot, const uint8_t*& expr) {
  if (uint64_t{slot.offset} + slot.length > d.section_c.size()) {
    report(kErrDamagedCode);
    return false;
  }
  expr = d.section_c.data() + slot.offset;
  return true;
}

// An argument that is not evaluated names no variable: without this, a command that writes
// would take the target a slot of the same number held for an earlier instruction.
void forget_target(ArgSlot& slot) {
  slot.target_var = -1;
  slot.target_index = 0;
  slot.target_flag = 0;
  slot.target_whole = false;
  slot.target_indirect = 0;
}

void capture_target(ArgSlot& slot) {
  const EvalTarget& t = eval_target();
  slot.target_var = t.var;
  slot.target_index = t.index;
  slot.target_flag = t.kind;
  slot.target_whole = t.whole;
  slot.target_indirect = t.indirect;
}

bool evaluate(int code, const InstructionData& d, ArgSlot& slot, unsigned options) {
  const ArgDefinition* def = argument_definition(code, slot.id);
  const uint8_t kind = def ? def->kind : 0xFF;
  if (kind > 2) {
    forget_target(slot);
    return false;
  }
  const uint8_t* expr = nullptr;
  if (!expression_of(d, slot, expr)) return true;
  if (kind == 2) {
    slot.raw_expression = expr;
    forget_target(slot);
    return false;
  }
  const bool declare = (options & kDecodeDeclareFirst) && slot.id == 0;
  if (declare) set_declaring(true);
  if (kind == 0) {
    slot.int_value = eval_int(slot.selector, expr, slot.length);
  } else {
    if (!slot.text_value) slot.text_value = std::make_unique<char[]>(kTextBufferSize);
    uint8_t sel = (options & kDecodeTextSelector3) ? 3 : slot.selector;
    slot.text_length = eval_text(sel, expr, slot.length, slot.text_value.get());
  }
  if (declare) {
    set_declaring(false);
    dec().declared = declared_dims();
  }
  capture_target(slot);
  return !eval_ok();
}

// Decodes through the general evaluator only (the prepared form belongs to another command).
bool decode_general(int code, unsigned options, const InstructionData& d, int32_t ip) {
  DecoderState& s = dec();
  const int count = d.arg_counts[ip];
  const uint8_t* rec = d.section_b.data() + d.arg_pos[ip];
  for (int n = 1; n <= count; ++n, rec += cf::kArgRecordSize) {
    ArgSlot& slot = s.slots[n];
    slot.id = rec[0];
    slot.selector = rec[2];
    slot.op = rec[3];
    slot.length = load_u32(rec + 4);
    slot.offset = load_u32(rec + 8);
    slot.raw_expression = nullptr;
    slot.prepared = nullptr;
    s.count = n;
    if (slot.id < kMaxArgumentIds) s.slot_of_id[slot.id] = static_cast<uint8_t>(n);
    // GOTO's first record may hold a label resolved at load time instead of an expression.
    if (code == kCmdGoto && n == 1 && slot.length >= cf::kResolvedLabelBias) {
      forget_target(slot);
      continue;
    }
    if (evaluate(code, d, slot, options)) return true;
    const ArgDefinition* def = argument_definition(code, slot.id);
    if (def && !range_ok(code, slot.id, def->check, slot.int_value)) return true;
  }
  return false;
}

// One prepared record: the same steps as evaluate(), with the definition and the expression's
// place already known and integer expressions through their translated form.
bool evaluate_prepared(int code, const InstructionData& d, ArgSlot& slot, const PreparedArg& a,
                       unsigned options) {
  if (a.kind > 2) {
    forget_target(slot);
    return false;
  }
  if (!a.in_c) {
    report(kErrDamagedCode);
    return true;
  }
  if (a.kind == 2) {
    slot.raw_expression = a.expr;
    forget_target(slot);
    return false;
  }
  const bool declare = (options & kDecodeDeclareFirst) && slot.id == 0;
  if (a.kind == 0 && !declare && a.fast && slot.selector != cf::kSelReal &&
      slot.selector != cf::kSelTextReal && eval_fast_int(*a.fast, slot.int_value)) {
    capture_target(slot);
    return false;
  }
  return evaluate(code, d, slot, options);
}

bool decode_prepared(int code, unsigned options, const ScriptFile& f, int32_t ip) {
  DecoderState& s = dec();
  const InstructionData& d = f.data;
  const int count = d.arg_counts[ip];
  const PreparedArg* a = prepared_args(d, f.prepared, ip);
  for (int n = 1; n <= count; ++n, ++a) {
    ArgSlot& slot = s.slots[n];
    slot.id = a->id;
    slot.selector = a->selector;
    slot.op = a->op;
    slot.length = a->length;
    slot.offset = a->offset;
    slot.raw_expression = nullptr;
    slot.prepared = a;
    s.count = n;
    if (slot.id < kMaxArgumentIds) s.slot_of_id[slot.id] = static_cast<uint8_t>(n);
    if (code == kCmdGoto && n == 1 && slot.length >= cf::kResolvedLabelBias) {
      forget_target(slot);
      continue;
    }
    if (evaluate_prepared(code, d, slot, *a, options)) return true;
    if (a->has_definition && a->check != 0 && !range_ok(code, slot.id, a->check, slot.int_value))
      return true;
  }
  return false;
}

}  // namespace

bool decode_arguments(int code, unsigned options) {
  DecoderState& s = dec();
  // Only the ids of the last decode can be set.
  for (int n = 1; n <= s.count; ++n)
    if (s.slots[n].id < kMaxArgumentIds) s.slot_of_id[s.slots[n].id] = 0;
  s.count = 0;
  s.declared = DeclaredDims{};
  const ScriptThread* t = scheduler().current_thread;
  const int32_t ip = scheduler().current_ip;
  if (!t || !t->file || ip < 0 || ip >= t->file->data.count) return false;
  const ScriptFile& f = *t->file;
  const InstructionData& d = f.data;
  // The prepared form holds the definitions of the instruction's own command.
  if (code == d.codes[ip] && f.prepared.args.size() == d.section_b.size() / cf::kArgRecordSize)
    return decode_prepared(code, options, f, ip);
  return decode_general(code, options, d, ip);
}

bool is_given(int id) {
  return id >= 0 && id < kMaxArgumentIds && dec().slot_of_id[id] != 0;
}

const ArgSlot* arg_slot(int id) {
  return is_given(id) ? &dec().slots[dec().slot_of_id[id]] : nullptr;
}

int decoded_slot_count() {
  return dec().count;
}

const DeclaredDims& decoded_declaration() {
  return dec().declared;
}

int64_t arg_int(int id) {
  const ArgSlot* s = arg_slot(id);
  return s ? s->int_value : 0;
}

std::string_view arg_text(int id) {
  const ArgSlot* s = arg_slot(id);
  if (!s || !s->text_value) return {};
  return std::string_view(s->text_value.get(), s->text_length);
}

const uint8_t* arg_raw(int id, size_t* length) {
  const ArgSlot* s = arg_slot(id);
  if (length) *length = s && s->raw_expression ? s->length : 0;
  return s ? s->raw_expression : nullptr;
}

const uint8_t* slot_expression(const ArgSlot& slot) {
  const ScriptThread* t = scheduler().current_thread;
  if (!t || !t->file) return nullptr;
  const uint8_t* expr = nullptr;
  return expression_of(t->file->data, slot, expr) ? expr : nullptr;
}

double arg_real(int id) {
  const ArgSlot* s = arg_slot(id);
  const uint8_t* e = s ? slot_expression(*s) : nullptr;
  return e ? eval_real(s->selector, e, s->length) : 0.0;
}

double arg_real_for_store(int id) {
  const ArgSlot* s = arg_slot(id);
  const uint8_t* e = s ? slot_expression(*s) : nullptr;
  return e ? eval_real_r(e, s->length) : 0.0;
}

void set_range_screen_size(int width, int height) {
  dec().screen_w = width;
  dec().screen_h = height;
}

}  // namespace zv
