/*
 * Turns each compiled-file structure into the whole file's bytes. Every writer fills a fresh
 * ByteWriter, starts with header() and appends fields in a fixed order that the readers must match
 * field for field. write_instruction_file builds its four sections in separate writers, enciphers
 * each on its own and puts a plain header of counts and sizes in front of them. write_labels
 * reorders the labels into 256 buckets by the top byte of label_hash and writes a bucket index
 * ahead of the records. The writers share no state, so they can be called in any order.
 */
#include "script/compiled_writers.h"

#include <algorithm>

#include "common/byte_writer.h"

namespace zv::cf {
namespace {

// Every file opens with these 8 bytes: the 4-byte kind tag, then the version as a u32.
void header(ByteWriter& w, const std::array<uint8_t, 4>& tag, uint32_t version) {
  w.raw(tag.data(), tag.size());
  w.u32(version);
}

}  // namespace

std::vector<uint8_t> write_command_table(const CommandTableFile& t) {
  ByteWriter w;
  header(w, kTagCommandTable, kFormatVersion);
  // The command count and a zero u32 complete the 16-byte header (tag 4 + version 4 + count 4 +
  // zero 4), which is kCommandTableHeaderSize.
  w.i32(static_cast<int32_t>(t.commands.size()));
  w.u32(0);
  for (const CommandDef& c : t.commands) {
    w.cstring(c.name);
    // One byte holds the argument count, and exactly that many argument records (name, kind,
    // check) follow it.
    w.u8(static_cast<uint8_t>(c.args.size()));
    for (const ArgDef& a : c.args) {
      w.cstring(a.name);
      w.u8(a.kind);
      w.u8(a.check);
    }
  }
  // Always exactly kLibraryErrorTextCount texts: a short lib_errors list is padded with empty
  // strings, and any entries past index 36 are not written.
  for (int i = 0; i < kLibraryErrorTextCount; ++i)
    w.cstring(i < static_cast<int>(t.lib_errors.size()) ? t.lib_errors[i] : std::string());
  // The 256-byte key table closes the file, unenciphered.
  w.raw(t.key_table.data(), t.key_table.size());
  return std::move(w.bytes());
}

std::vector<uint8_t> write_script_set(const ScriptSetFile& s) {
  ByteWriter w;
  // The version comes from the struct (kScriptSetVersion by default), not kFormatVersion, because
  // this is the version the engine checks.
  header(w, kTagScriptSet, s.version);
  w.u32(s.highest_variable);
  w.u32(s.compiler_value);
  return std::move(w.bytes());
}

// Record size is name length + 28; the 16 bytes after the name are written as zeros.
std::vector<uint8_t> write_script_list(const std::vector<ScriptListEntry>& files) {
  ByteWriter w;
  header(w, kTagScriptList, kFormatVersion);
  w.u32(static_cast<uint32_t>(files.size()));
  for (const ScriptListEntry& f : files) {
    w.u32(f.number);
    // The name is prefixed by its u32 length and has no terminator.
    w.u32(static_cast<uint32_t>(f.name.size()));
    w.raw(f.name);
    for (int i = 0; i < 16; ++i) w.u8(0);
    w.u32(f.value);
  }
  return std::move(w.bytes());
}

// Writes the header plain and the four sections each enciphered with the key.
std::vector<uint8_t> write_instruction_file(const InstructionFile& f, const ScriptKey& key) {
  // a holds section A (4-byte instruction records), b section B (12-byte argument records) and d
  // section D (line table, then the optional source table); section C is already bytes in f.exprs.
  ByteWriter a, b, d;
  for (const InstrRecord& r : f.instrs) {
    a.u8(r.code);
    a.u8(r.arg_count);
    a.u16(r.param_word);
  }
  for (const ArgRecord& r : f.args) {
    b.u8(r.id);
    b.u8(r.spare);
    b.u8(r.selector);
    b.u8(r.op);
    b.u32(r.length);
    b.u32(r.offset);
  }
  for (uint32_t line : f.lines) d.u32(line);
  // The source table is appended only when there are include names; otherwise section D is the
  // bare line table.
  if (!f.sources.empty()) {
    d.raw(kTagSourceTable.data(), kTagSourceTable.size());
    d.u16(static_cast<uint16_t>(f.sources.size()));
    for (const std::string& name : f.sources) {
      d.u16(static_cast<uint16_t>(name.size()));
      d.raw(name);
    }
    // One u16 per instruction; when source_of is shorter than instrs, the missing entries are 0,
    // which means the script file itself.
    for (size_t k = 0; k < f.instrs.size(); ++k) d.u16(k < f.source_of.size() ? f.source_of[k] : 0);
  }
  // A copy, so enciphering leaves the caller's expression bytes plain.
  std::vector<uint8_t> c = f.exprs;
  // Each section is XORed on its own, so each restarts at key byte 0: the first byte of section B
  // always takes key[0], whatever size A has.
  xor_section(a.bytes().data(), a.size(), key);
  xor_section(b.bytes().data(), b.size(), key);
  xor_section(c.data(), c.size(), key);
  xor_section(d.bytes().data(), d.size(), key);

  ByteWriter w;
  header(w, kTagInstructions, kFormatVersion);
  // Header: tag, version, instruction count, the four section sizes and a zero u32, making 32
  // bytes (kInstrHeaderSize).
  w.u32(static_cast<uint32_t>(f.instrs.size()));
  w.u32(static_cast<uint32_t>(a.size()));
  w.u32(static_cast<uint32_t>(b.size()));
  w.u32(static_cast<uint32_t>(c.size()));
  w.u32(static_cast<uint32_t>(d.size()));
  w.u32(0);
  // The sections follow in A, B, C, D order, so each one starts at 32 plus the sizes of the
  // sections before it.
  w.raw(a.bytes().data(), a.size());
  w.raw(b.bytes().data(), b.size());
  w.raw(c.data(), c.size());
  w.raw(d.bytes().data(), d.size());
  return std::move(w.bytes());
}

// Labels are sorted by the top byte of their hash (stable, so equal buckets keep the given
// order). Bucket entry b is the index of the first label whose top byte is b or, for an empty
// bucket, of the first label after it, so a lookup from any bucket start never misses.
std::vector<uint8_t> write_labels(const std::vector<LabelDef>& labels) {
  // Pointers are sorted so that the caller's vector keeps its order.
  std::vector<const LabelDef*> sorted;
  for (const LabelDef& l : labels) sorted.push_back(&l);
  std::stable_sort(sorted.begin(), sorted.end(), [](const LabelDef* x, const LabelDef* y) {
    return (label_hash(x->name) >> 24) < (label_hash(y->name) >> 24);
  });
  ByteWriter w;
  header(w, kTagLabels, kFormatVersion);
  w.u32(static_cast<uint32_t>(sorted.size()));
  // Example: sorted top bytes {3, 3, 7} give buckets 0 to 3 the value 0, buckets 4 to 7 the value
  // 2 and buckets 8 to 255 the value 3 (the label count).
  size_t next = 0;
  for (uint32_t b = 0; b < 256; ++b) {
    while (next < sorted.size() && (label_hash(sorted[next]->name) >> 24) < b) ++next;
    w.u32(static_cast<uint32_t>(next));
  }
  for (const LabelDef* l : sorted) {
    // The name length takes one byte, which kMaxLabelName (255) fits.
    w.u8(static_cast<uint8_t>(l->name.size()));
    w.raw(l->name);
    // The full 32-bit hash is stored beside the name, not just the bucket byte.
    w.u32(label_hash(l->name));
    w.u32(l->instr);
    w.u16(l->file);
    w.u8(l->block_depth);
    w.u8(l->loop_depth);
  }
  return std::move(w.bytes());
}

std::vector<uint8_t> write_variables(const std::vector<VariableDef>& vars) {
  ByteWriter w;
  header(w, kTagVariables, kFormatVersion);
  // The variable count is a u16.
  w.u16(static_cast<uint16_t>(vars.size()));
  for (const VariableDef& v : vars) {
    w.u8(v.scope);
    w.u8(v.var_class);
    w.u16(v.file);
    w.u16(v.number);
    w.u8(v.type);
    // One byte for the dimension count, then one u32 per dimension size.
    w.u8(static_cast<uint8_t>(v.dims.size()));
    for (uint32_t d : v.dims) w.u32(d);
    // The initial value's layout follows the type: 8-byte i64 for integers, 8-byte f64 for reals,
    // and for any other type a u16 length plus the text expression's bytes.
    if (v.type == kTypeInt) {
      w.i64(v.int_init);
    } else if (v.type == kTypeReal) {
      w.f64(v.real_init);
    } else {
      w.u16(static_cast<uint16_t>(v.text_init.size()));
      w.raw(v.text_init);
    }
  }
  return std::move(w.bytes());
}

std::vector<uint8_t> write_error_texts(const std::vector<ErrorTextEntry>& entries) {
  ByteWriter w;
  header(w, kTagErrorTexts, kFormatVersion);
  // The entry count and a zero u32, then each code followed by its NUL-terminated format.
  w.u32(static_cast<uint32_t>(entries.size()));
  w.u32(0);
  for (const ErrorTextEntry& e : entries) {
    w.u32(e.code);
    w.cstring(e.text);
  }
  return std::move(w.bytes());
}

std::vector<uint8_t> write_config(const ProjectConfig& c) {
  ByteWriter w;
  header(w, kTagConfig, kFormatVersion);
  // Eight zero bytes after the header; with them unused60 lands at byte offset 60.
  w.u64(0);
  w.i32(c.width);
  w.i32(c.height);
  w.u32(c.show_window);
  w.raw(c.image_ext_order.data(), c.image_ext_order.size());
  w.raw(c.sound_ext_order.data(), c.sound_ext_order.size());
  w.u32(c.threaded_frames);
  w.u32(c.debug_mode);
  w.u32(c.sound);
  w.u32(c.resizable);
  w.u32(c.window_frame);
  w.u32(c.unused60);
  w.u32(c.loose_first_dev);
  w.u32(c.loose_first_packed);
  w.u32(0);
  // The fixed part ends here at 78 bytes (kConfigHeaderSize); the caption's length and bytes
  // follow.
  w.u16(static_cast<uint16_t>(c.caption.size()));
  w.raw(c.caption);
  return std::move(w.bytes());
}

}  // namespace zv::cf
