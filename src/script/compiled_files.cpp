/*
 * Parses the compiled script files from memory buffers through ByteReader. Each reader skips a
 * fixed prefix, reads the counts, and rejects any count that cannot fit the remaining bytes before
 * resizing anything. Except for read_script_set, each reader builds its result in a local and
 * moves it into `out` only at the end, so a failed read leaves `out` as it was. The instruction
 * reader copies four sections and deciphers them with the script key. It then splits section A
 * into per-instruction records, checks their argument records against section B, and reads an
 * optional source table from the tail of section D.
 */
#include "script/compiled_files.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "core/error_codes.h"

namespace zv {
namespace {

// Both return the failure value, so a reader can fail in one return statement; `why` may be null.
bool fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}
int fail_code(std::string* why, const char* reason, int code) {
  if (why) *why = reason;
  return code;
}

// The optional source table after the line table; other bytes there are not ours and stay unread.
bool read_source_table(const uint8_t* p, size_t size, size_t count, InstructionData& f) {
  const auto& tag = cf::kTagSourceTable;
  // A tail too short for the tag, or not starting with it, means there is no source table, which
  // counts as success; source_of stays empty.
  if (size < tag.size() || !std::equal(tag.begin(), tag.end(), p)) return true;
  ByteReader r(p + tag.size(), size - tag.size());
  uint16_t names = r.u16();
  for (uint16_t i = 0; i < names && r.ok(); ++i) {
    uint16_t len = r.u16();
    const uint8_t* name = r.bytes(len);
    if (name) f.sources.emplace_back(reinterpret_cast<const char*>(name), len);
  }
  // One u16 is needed per instruction: with 10 instructions, 20 bytes must remain.
  if (!r.ok() || !r.has(uint64_t{2} * count)) return false;
  f.source_of.resize(count);
  for (uint16_t& s : f.source_of) {
    s = r.u16();
    // Index 0 means the script file and i means sources[i - 1], so `names` is the largest allowed
    // value: with 3 names, 4 fails.
    if (s > names) return false;
  }
  return true;
}

}  // namespace

std::string_view source_name(const InstructionData& d, int32_t ip, std::string_view listed) {
  // An ip outside source_of, which includes every ip of a file without a source table, falls back
  // to `listed`.
  if (ip < 0 || static_cast<size_t>(ip) >= d.source_of.size()) return listed;
  uint16_t s = d.source_of[static_cast<size_t>(ip)];
  return s == 0 ? listed : std::string_view(d.sources[s - 1u]);
}

bool read_command_table(const uint8_t* data, size_t size, CommandTable& out, std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  int32_t count = r.i32();
  r.skip(4);
  // Each command record takes at least 2 bytes: a count larger than that cannot be real.
  if (!r.ok() || count < 0 || static_cast<uint64_t>(count) * 2 > r.remaining())
    return fail(why, "the header is cut short or the command count does not fit the file");
  CommandTable t;
  t.commands.resize(static_cast<size_t>(count));
  for (auto& cmd : t.commands) {
    // Each record holds a name, an argument count byte, then a name, kind byte and check byte per
    // argument.
    cmd.name = std::string(r.cstring());
    uint8_t args = r.u8();
    if (!r.ok()) return fail(why, "a command record runs past the end");
    cmd.args.resize(args);
    for (auto& a : cmd.args) {
      a.name = std::string(r.cstring());
      a.kind = r.u8();
      a.check = r.u8();
    }
    // This is checked once after all of a command's arguments; the count is a byte, so the inner
    // loop runs at most 255 times.
    if (!r.ok()) return fail(why, "a command record runs past the end");
  }
  // The library error texts and the key table follow the last command and are checked together at
  // the next test.
  for (int i = 0; i < cf::kLibraryErrorTextCount; ++i) t.lib_errors.emplace_back(r.cstring());
  r.copy(t.key_table.data(), t.key_table.size());
  if (!r.ok()) return fail(why, "the library error texts or the key table run past the end");
  out = std::move(t);
  return true;
}

bool read_script_set(const uint8_t* data, size_t size, ScriptSetHeader& out, std::string* why) {
  ByteReader r(data, size);
  r.skip(4);
  out.version = r.u32();
  out.highest_variable = r.u32();
  out.compiler_value = r.u32();
  // On success the short circuit yields true; otherwise fail returns false. The fields of `out`
  // are already written either way.
  return r.ok() || fail(why, "the file is shorter than 16 bytes");
}

int read_script_list(const uint8_t* data, size_t size, ScriptList& out, std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  int32_t count = r.i32();
  // A record takes at least 28 bytes.
  if (!r.ok() || count < 0 || static_cast<uint64_t>(count) * 28 > r.remaining())
    return fail_code(why, "the header is cut short or the file count does not fit the file", -1);
  ScriptList list;
  list.names.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t number = r.u32();
    uint32_t len = r.u32();
    const uint8_t* name = r.bytes(len);
    r.skip(16);
    uint32_t value = r.u32();
    if (!r.ok()) return fail_code(why, "a file record runs past the end", -1);
    // The number indexes `names`, so it must be below the count. A repeated number overwrites the
    // earlier name, while `values` and `numbers` keep both records.
    if (number >= static_cast<uint32_t>(count))
      return fail_code(why, "a file number is outside the list (901030)", kErrScriptNumber);
    list.names[number].assign(reinterpret_cast<const char*>(name), len);
    list.values.push_back(value);
    list.numbers.push_back(number);
  }
  out = std::move(list);
  return 0;
}

bool instruction_file_undecipherable(const uint8_t* data, size_t size, const cf::ScriptKey& key) {
  ByteReader r(data, size);
  r.skip(8);
  int32_t count = r.i32();
  uint64_t a = r.u32(), b = r.u32(), c = r.u32(), d = r.u32();
  r.skip(4);
  // A negative count is mapped to 0 before converting. The same header checks as the full reader
  // are repeated, so a file with a bad header returns false here without attempting the full read.
  const uint64_t n = count < 0 ? 0 : static_cast<uint64_t>(count);
  bool clear_sound =
      r.ok() && count >= 0 && a == 4 * n && d >= 4 * n && a + b + c + d <= r.remaining();
  InstructionData unused;
  return clear_sound && !read_instruction_file(data, size, key, unused);
}

bool read_instruction_file(const uint8_t* data, size_t size, const cf::ScriptKey& key,
                           InstructionData& out, std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  int32_t count = r.i32();
  uint64_t a = r.u32(), b = r.u32(), c = r.u32(), d = r.u32();
  r.skip(4);
  if (!r.ok() || count < 0)
    return fail(why, "the header is shorter than 32 bytes or the instruction count is negative");
  const uint64_t n = static_cast<uint64_t>(count);
  // Each instruction has a 4-byte record in A: code, argument count and a 16-bit parameter word.
  if (a != 4 * n) return fail(why, "section A is not 4 x the instruction count");
  if (d < 4 * n) return fail(why, "section D is shorter than 4 x the instruction count");
  // The four u32 sizes are summed in 64 bits, so the sum cannot wrap.
  if (a + b + c + d > r.remaining()) return fail(why, "the sections run past the end of the file");
  InstructionData f;
  f.count = count;
  // A and D are local copies, while B and C are kept in the result; all four are deciphered after
  // copying, so the caller's buffer is never changed.
  std::vector<uint8_t> sec_a(r.cursor(), r.cursor() + a);
  r.skip(a);
  f.section_b.assign(r.cursor(), r.cursor() + b);
  r.skip(b);
  f.section_c.assign(r.cursor(), r.cursor() + c);
  r.skip(c);
  std::vector<uint8_t> sec_d(r.cursor(), r.cursor() + d);
  cf::xor_section(sec_a.data(), sec_a.size(), key);
  cf::xor_section(f.section_b.data(), f.section_b.size(), key);
  cf::xor_section(f.section_c.data(), f.section_c.size(), key);
  cf::xor_section(sec_d.data(), sec_d.size(), key);

  f.codes.resize(n);
  f.arg_counts.resize(n);
  f.param_words.resize(n);
  f.arg_pos.resize(n);
  f.lines.resize(n);
  uint64_t pos = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* rec = sec_a.data() + 4 * k;
    f.codes[k] = rec[0];
    f.arg_counts[k] = rec[1];
    f.param_words[k] = load_u16(rec + 2);
    // arg_pos is a running offset: if instruction 0 has 2 arguments, instruction 1 starts at 2 x
    // kArgRecordSize. Checking `pos` against `b` after each step keeps every record inside B.
    f.arg_pos[k] = static_cast<uint32_t>(pos);
    pos += uint64_t{cf::kArgRecordSize} * rec[1];
    if (pos > b) return fail(why, "argument counts need more records than section B holds");
    f.lines[k] = load_u32(sec_d.data() + 4 * k);
  }
  // D begins with one u32 line number per instruction; the remaining d - 4n bytes may hold the
  // source table.
  if (!read_source_table(sec_d.data() + 4 * n, d - 4 * n, n, f))
    return fail(why, "the source table after the line table is malformed");
  out = std::move(f);
  return true;
}

int read_variable_file(const uint8_t* data, size_t size, std::vector<VariableRecord>& out,
                       std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  // The count is 16-bit, so reserve asks for at most 65535 records.
  uint16_t count = r.u16();
  if (!r.ok()) return fail_code(why, "the file is shorter than its header", -1);
  std::vector<VariableRecord> recs;
  recs.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    VariableRecord v;
    v.scope = r.u8();
    v.var_class = r.u8();
    v.file = r.u16();
    v.number = r.u16();
    v.type = r.u8();
    v.dim_count = r.u8();
    if (!r.ok()) return fail_code(why, "a variable record runs past the end", -1);
    // `dims` has 8 entries, and checking before the loop keeps the reads inside it.
    if (v.dim_count > cf::kMaxDims)
      return fail_code(why, "a variable record has more than 8 dimensions (900070)",
                       kErrVariableNumber);
    for (int j = 0; j < v.dim_count; ++j) v.dims[j] = r.u32();
    // The initial value follows the type: int64, double, or length-prefixed bytes. Any other type
    // fails with -1.
    if (v.type == cf::kTypeInt) {
      v.int_init = r.i64();
    } else if (v.type == cf::kTypeReal) {
      v.real_init = r.f64();
    } else if (v.type == cf::kTypeText) {
      uint16_t len = r.u16();
      const uint8_t* p = r.bytes(len);
      if (p) v.text_init.assign(p, p + len);
    } else {
      return fail_code(why, "a variable record has an unknown type", -1);
    }
    if (!r.ok()) return fail_code(why, "a variable record runs past the end", -1);
    recs.push_back(std::move(v));
  }
  out = std::move(recs);
  return 0;
}

bool read_label_file(const uint8_t* data, size_t size, LabelFile& out, std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  uint32_t count = r.u32();
  LabelFile f;
  // The label count is followed by 256 bucket words, read before the count is tested.
  for (auto& b : f.buckets) b = r.u32();
  // Each record needs at least 13 bytes; this keeps a huge count from reserving memory.
  if (!r.ok() || count > r.remaining() / 13)
    return fail(why, "the header is cut short or the label count does not fit the file");
  f.labels.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Label l;
    uint8_t len = r.u8();
    const uint8_t* name = r.bytes(len);
    l.hash = r.u32();
    uint32_t ip = r.u32();
    l.file_no = r.u16();
    l.block_depth = r.u8();
    l.loop_depth = r.u8();
    if (!r.ok()) return fail(why, "a label record runs past the end");
    // The index is stored as int32_t, so a larger value would turn negative.
    if (ip > 0x7FFFFFFFu) return fail(why, "a label's instruction index is above 0x7FFFFFFF");
    l.name.assign(reinterpret_cast<const char*>(name), len);
    l.ip = static_cast<int32_t>(ip);
    f.labels.push_back(std::move(l));
  }
  out = std::move(f);
  return true;
}

bool read_error_text_file(const uint8_t* data, size_t size, std::vector<cf::ErrorTextEntry>& out,
                          std::string* why) {
  ByteReader r(data, size);
  r.skip(8);
  int32_t count = r.i32();
  r.skip(4);
  if (!r.ok() || count < 0)
    return fail(why, "the file is shorter than its header or the entry count is negative");
  std::vector<cf::ErrorTextEntry> texts;
  // No upfront bound is placed on the count: the vector grows entry by entry, and the loop stops
  // at the first entry that runs past the end.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t code = r.u32();
    std::string_view text = r.cstring();
    if (!r.ok()) return fail(why, "an error text runs past the end");
    texts.push_back({code, std::string(text)});
  }
  out = std::move(texts);
  return true;
}

bool read_config_file(const uint8_t* data, size_t size, cf::ProjectConfig& out, std::string* why) {
  // The up-front size check covers every fixed field, and the absolute seeks place those fields
  // regardless of how much the copies consume. Only the caption after offset 76 can run past the
  // end.
  if (size < cf::kConfigHeaderSize) return fail(why, "the file is shorter than 78 bytes");
  ByteReader r(data, size);
  r.seek(16);
  cf::ProjectConfig c;
  c.width = r.i32();
  c.height = r.i32();
  c.show_window = r.u32();
  r.copy(c.image_ext_order.data(), c.image_ext_order.size());
  r.copy(c.sound_ext_order.data(), c.sound_ext_order.size());
  c.threaded_frames = r.u32();
  c.debug_mode = r.u32();
  c.sound = r.u32();
  c.resizable = r.u32();
  c.window_frame = r.u32();
  c.unused60 = r.u32();
  c.loose_first_dev = r.u32();
  c.loose_first_packed = r.u32();
  r.seek(76);
  uint16_t len = r.u16();
  const uint8_t* caption = r.bytes(len);
  if (!r.ok()) return fail(why, "the caption runs past the end");
  c.caption.assign(reinterpret_cast<const char*>(caption), len);
  out = std::move(c);
  return true;
}

}  // namespace zv
