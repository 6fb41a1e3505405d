// FONT_SET, FONT_GET and the message text commands, joined to the script machine's arguments.
#include "commands/text_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/command_codes.h"
#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/system_vars.h"
#include "text/font_list.h"
#include "text/glyphs.h"
#include "text/text_buffer.h"

namespace zv {
namespace {

// Variables 122 and 123 are provided as one range sharing a reader and a writer.
constexpr int kTextBufferVar = 122;
constexpr int kClassBufferVar = 123;

// --- FONT_SET ----------------------------------------------------------------------------------

enum FontSetArg {
  // Argument ids of FONT_SET; ids 4 to 11 all pass through set_attribute in that order.
  kSetSlot = 0,
  kSetFont = 1,
  kSetFace = 2,
  kSetAntialias = 3,
  kSetColour1 = 4,
  kSetColour2 = 5,
  kSetGradient = 6,
  kSetOrientation = 7,
  kSetBlend = 8,
  kSetSize = 9,
  kSetHeight = 10,
  kSetBold = 11,
};

// An attribute's new value from its argument's operator: = stores (sizes are held to what can
// be drawn), += stops at the limit, -= at 0, *= and /= stay within both.
int64_t combined(int id, int64_t old, int64_t limit) {
  const ArgSlot* s = arg_slot(id);
  int64_t v = arg_int(id);
  // Plain assignment of size or height is clamped to 0..limit, so -5 becomes 0; every other case
  // goes through apply_operator with the same bounds.
  if (s->op == 0 && (id == kSetSize || id == kSetHeight)) return clamp_i64(v, 0, limit);
  return apply_operator(s->op, old, v, 0, limit);
}

// Reports a font number outside 1..count; true when it is inside.
bool font_number_ok(int code, int id, int64_t number) {
  // Font numbers are 1-based, so a valid number lies in 1..count, and an empty list rejects every
  // number.
  int64_t count = static_cast<int64_t>(font_list().size());
  std::string cmd(command_name(code)), arg(argument_name(code, id));
  if (number < 1) {
    report(kErrBelowMinimum, true, {cmd.c_str(), arg.c_str(), number, int64_t{1}});
    return false;
  }
  if (number > count) {
    report(kErrFontNumber, true, {cmd.c_str(), arg.c_str(), number, count});
    return false;
  }
  return true;
}

template <typename T>
void set_attribute(int id, T& slot_field, T* text_field, int64_t limit) {
  if (!is_given(id)) return;
  // The old value comes from the slot; the slot and, for slot 0, the message text's font both
  // receive the result.
  T v = static_cast<T>(combined(id, static_cast<int64_t>(slot_field), limit));
  slot_field = v;
  if (text_field) *text_field = v;
}

int8_t cmd_font_set() {
  if (decode_arguments(kCmdFontSet)) return -1;
  // An absent slot argument means slot 0; the slot must lie in 0..kFontSlots-1.
  int64_t n = is_given(kSetSlot) ? arg_int(kSetSlot) : 0;
  if (n < 0 || n >= kFontSlots) {
    std::string cmd(command_name(kCmdFontSet)), arg(argument_name(kCmdFontSet, kSetSlot));
    report(kErrRange, true, {cmd.c_str(), arg.c_str(), n, int64_t{0}, int64_t{kFontSlots - 1}});
    return -1;
  }
  FontSlot& slot = font_slot(static_cast<int>(n));
  // Only slot 0 also updates the message text's font attributes.
  TextFont* t = n == 0 ? &text_record().font : nullptr;
  if (is_given(kSetFont)) {
    int64_t number = arg_int(kSetFont);
    if (!font_number_ok(kCmdFontSet, kSetFont, number)) return -1;
    // Stored 0-based: font number 3 becomes index 2.
    slot.font = static_cast<int32_t>(number - 1);
  }
  if (is_given(kSetFace)) {
    // The face is checked after the number, so a found face overrides a number given in the same
    // command; an unknown face leaves the font unchanged.
    int found = find_font(arg_text(kSetFace));
    if (found >= 0) slot.font = found;
  }
  if (is_given(kSetAntialias)) {
    // Antialias is taken as given, with no operator and no limit, cut to 8 bits.
    slot.antialias = static_cast<uint8_t>(arg_int(kSetAntialias));
    if (t) t->antialias = slot.antialias;
  }
  set_attribute(kSetColour1, slot.colour1, t ? &t->colour1 : nullptr, 0xFFFFFF);
  set_attribute(kSetColour2, slot.colour2, t ? &t->colour2 : nullptr, 0xFFFFFF);
  set_attribute(kSetGradient, slot.gradient, t ? &t->gradient : nullptr, 8);
  set_attribute(kSetOrientation, slot.orientation, t ? &t->orientation : nullptr, 8);
  set_attribute(kSetBlend, slot.blend, t ? &t->blend : nullptr, 1);
  set_attribute(kSetSize, slot.size, t ? &t->size : nullptr, kMaxGlyphSize);
  set_attribute(kSetHeight, slot.height, t ? &t->height : nullptr, kMaxGlyphSize);
  set_attribute(kSetBold, slot.bold, t ? &t->bold : nullptr, 1);
  // Slot 0 is selected after every FONT_SET, whichever slot was changed.
  select_font_slot(0);
  return 0;
}

// --- FONT_GET ----------------------------------------------------------------------------------

constexpr int kGetFontNumber = 0;
constexpr int kGetFace = 1;
constexpr int kGetCount = 11;
constexpr int kGetNonJapanese = 13;
constexpr int kGetAdvance = 14;
constexpr int kGetCharHeight = 15;
constexpr int kGetChar = 17;
constexpr int kGetTarget = 18;

// True only when the argument is given and equals 1.
bool one_given(int id) {
  return is_given(id) && arg_int(id) == 1;
}

// The measure of argument 17's first character with the message text's attributes and slot 0's
// font; 0 without a character.
GlyphMeasure measured_char() {
  // Slot 0 is selected only while measuring, and the previous slot is restored afterwards.
  if (!is_given(kGetChar)) return {};
  std::string_view text = arg_text(kGetChar);
  // An empty text or one starting with NUL yields the zero measure.
  if (text.empty() || text[0] == '\0') return {};
  const TextFont& f = text_record().font;
  int previous = current_font_slot();
  select_font_slot(0);
  GlyphMeasure m =
      measure_char(next_char(text, 0, nullptr), f.size, f.height, f.bold != 0, f.antialias != 0);
  select_font_slot(previous);
  return m;
}

int8_t cmd_font_get() {
  if (decode_arguments(kCmdFontGet)) return -1;
  const ArgSlot* target = arg_slot(kGetTarget);
  if (!target || target->target_var < 0) return 0;
  auto put = [&](int64_t v) { store_int(target->target_var, target->target_index, v); };
  const TextFont& f = text_record().font;
  // Indexed by id-2, from antialias at id 2 to bold at id 10; the first given id in that range
  // answers, and nothing else is checked.
  const int64_t values[] = {f.antialias, f.colour1, f.colour2, f.gradient, f.orientation,
                            f.blend,     f.size,    f.height,  f.bold};
  for (int id = 2; id <= 10; ++id) {
    if (is_given(id)) {
      put(values[id - 2]);
      return 0;
    }
  }
  // After the attributes, the order is: count (when 1), id 12 giving 0, advance, character height,
  // then face or non-Japanese flag, else 0.
  if (one_given(kGetCount)) {
    put(static_cast<int64_t>(font_list().size()));
  } else if (is_given(12)) {
    put(0);
  } else if (is_given(kGetAdvance)) {
    put(measured_char().advance);
  } else if (is_given(kGetCharHeight)) {
    put(measured_char().height);
  } else if (one_given(kGetFace) || one_given(kGetNonJapanese)) {
    int code = one_given(kGetFace) ? kGetFace : kGetNonJapanese;
    // Without a font number: the current slot's font number, or that font's flag.
    int64_t number = current_slot().font + 1;
    // With no font number the face answer is the current slot's 1-based number; the flag is 0 for
    // an empty list and otherwise comes from the current font's entry, e.g. current font 2 gives
    // number 3 and entry index 2.
    if (!is_given(kGetFontNumber)) {
      if (code == kGetFace || font_list().empty()) {
        put(code == kGetFace ? number : 0);
        return 0;
      }
    } else {
      // A given font number must lie in 1..count.
      number = arg_int(kGetFontNumber);
      if (!font_number_ok(kCmdFontGet, kGetFontNumber, number)) return -1;
    }
    const FontEntry& e = font_list()[static_cast<size_t>(number - 1)];
    // The face writes the font's name as text; the flag is written as a number.
    if (code == kGetFace)
      store_text(target->target_var, target->target_index, e.name);
    else
      put(e.non_japanese);
  } else {
    put(0);
  }
  return 0;
}

// --- Message text ------------------------------------------------------------------------------

int8_t fail(int code) {
  // Reports the code and returns -1, the handlers' failure result.
  report(code, true);
  return -1;
}

int8_t cmd_text_append() {
  if (decode_arguments(kCmdTextAppend)) return -1;
  size_t n = 0;
  // Without raw bytes nothing is appended and the command succeeds.
  const uint8_t* bytes = arg_raw(0, &n);
  if (!bytes) return 0;
  int code = append_text_literal(std::string_view(reinterpret_cast<const char*>(bytes), n));
  return code ? fail(code) : 0;
}

int8_t cmd_text_value() {
  if (decode_arguments(kCmdTextValue)) return -1;
  const ArgSlot* s = arg_slot(0);
  size_t n = 0;
  const uint8_t* expr = arg_raw(0, &n);
  if (!s || !expr) return 0;
  char buf[kTextBufferSize];
  std::string_view value;
  // The argument's selector picks the evaluation: 1 formats an integer with %lld, 2 a real with %f
  // (2.5 gives "2.500000"), 3 evaluates text into the buffer, and any other selector appends an
  // empty value.
  switch (s->selector) {
    case 1: {
      int len =
          std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(eval_int(1, expr, n)));
      value = std::string_view(buf, static_cast<size_t>(len));
      break;
    }
    case 2: {
      int len = std::snprintf(buf, sizeof buf, "%f", eval_real(2, expr, n));
      // snprintf returns the untruncated length, so the view is capped at the buffer's usable
      // size.
      value = std::string_view(buf, std::min(static_cast<size_t>(len), sizeof buf - 1));
      break;
    }
    case 3:
      value = std::string_view(buf, eval_text(3, expr, n, buf));
      break;
    default:
      break;
  }
  // An evaluation error fails the command before anything is appended.
  if (!eval_ok()) return -1;
  int code = append_text_value(value);
  return code ? fail(code) : 0;
}

// The text-block words: the first two 32-bit words where the instruction's argument records
// start (for TEXT_END, which has none, where the next instruction's begin).
void keep_text_block_words(ScriptThread& t) {
  // Both words stay 0 without a file or with the instruction pointer outside the data, and each
  // word is read only if all 4 of its bytes lie inside section_b.
  uint32_t words[2] = {0, 0};
  int32_t ip = scheduler().current_ip;
  if (t.file && ip >= 0 && ip < t.file->data.count) {
    const InstructionData& d = t.file->data;
    // arg_pos gives the byte offset of the instruction's argument records; the two words are read
    // from there and 4 bytes further on.
    size_t at = d.arg_pos[static_cast<size_t>(ip)];
    for (int k = 0; k < 2; ++k) {
      size_t p = at + 4 * static_cast<size_t>(k);
      if (p + 4 <= d.section_b.size()) std::memcpy(&words[k], d.section_b.data() + p, 4);
    }
  }
  t.text_block[0] = words[0];
  t.text_block[1] = words[1];
}

int8_t cmd_text_end() {
  ScriptThread* t = scheduler().current_thread;
  // When end_text_block fails, the thread's text-block words and ended flag are left unchanged.
  if (int code = end_text_block()) return fail(code);
  if (t) {
    keep_text_block_words(*t);
    t->text_ended = 1;
  }
  // Success returns 1, unlike the other handlers here.
  return 1;
}

// --- System variables 122 and 123 --------------------------------------------------------------

size_t read_buffer(int id, int64_t, char* out, size_t cap) {
  // A zero capacity writes nothing; otherwise the copy is cut to cap-1 bytes and NUL-terminated.
  if (cap == 0) return 0;
  const TextRecord& r = text_record();
  // Id 122 reads the message text; any other id reads the class buffer.
  const char* src = id == kTextBufferVar ? r.text : r.classes;
  size_t n = id == kTextBufferVar ? r.text_length : r.class_count;
  n = std::min(n, cap - 1);
  std::memcpy(out, src, n);
  out[n] = '\0';
  return n;
}

// Id 122 writes the message text; any other id writes the class buffer.
void write_buffer(int id, int64_t, std::string_view value) {
  if (id == kTextBufferVar)
    set_text_buffer(value);
  else
    set_class_buffer(value);
}

}  // namespace

void register_text_commands() {
  bind_handler(kCmdFontSet, cmd_font_set);
  bind_handler(kCmdFontGet, cmd_font_get);
  bind_handler(kCmdTextAppend, cmd_text_append);
  bind_handler(kCmdTextValue, cmd_text_value);
  bind_handler(kCmdTextEnd, cmd_text_end);
  // Besides binding its handlers, also registers the image process command, provides variables 122
  // to 123 and sets the scheduler's clear_text hook.
  register_image_process_command();
  SystemVariableProvider p;
  p.read_text = read_buffer;
  p.write_text = write_buffer;
  provide_system_variables(kTextBufferVar, kClassBufferVar, p);
  scheduler_hooks().clear_text = clear_text_if_pending;
}

}  // namespace zv
