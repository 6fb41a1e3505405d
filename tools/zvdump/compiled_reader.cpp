/*
 * Parses each kind of compiled file from a byte vector into the cf:: structures. Every file starts
 * with the same 8-byte prefix, which header() consumes. Each reader pulls a group of fields
 * through one ByteReader and then tests r.ok() once, so a short file is caught after the group
 * rather than at each read. Counts taken from the file bound every loop. On failure, err gets a
 * message and false is returned, and out may already hold the records read before the fault.
 */
#include "compiled_reader.h"

#include "common/byte_reader.h"

namespace zv::dump {
namespace {

// Lets callers set the message and return false in one statement.
bool fail(std::string& err, const std::string& msg) {
  err = msg;
  return false;
}

// Skips the first 4 bytes and reads the u32 after them as the version. It returns r.ok(), but most
// callers ignore that and rely on a later r.ok() test.
bool header(ByteReader& r, uint32_t* version = nullptr) {
  r.skip(4);
  uint32_t v = r.u32();
  if (version) *version = v;
  return r.ok();
}

}  // namespace

bool read_command_table(const std::vector<uint8_t>& d, cf::CommandTableFile& out,
                        std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  // The header is 16 bytes: the 8-byte prefix, the command count, and 4 bytes not used here.
  int32_t n = r.i32();
  r.skip(4);
  if (!r.ok()) return fail(err, "file shorter than its header");
  if (n < 0) return fail(err, "negative command count");
  out = {};
  for (int32_t c = 0; c < n; ++c) {
    cf::CommandDef cmd;
    cmd.name = std::string(r.cstring());
    uint8_t a = r.u8();
    // Each argument is a C-string name followed by kind and check bytes, with at most 255
    // arguments per command. The loop stops once the reader fails, so a truncated record ends
    // early.
    for (int j = 0; j < a && r.ok(); ++j) {
      cf::ArgDef arg;
      arg.name = std::string(r.cstring());
      arg.kind = r.u8();
      arg.check = r.u8();
      cmd.args.push_back(std::move(arg));
    }
    if (!r.ok()) return fail(err, "command record " + std::to_string(c) + " runs past the end");
    out.commands.push_back(std::move(cmd));
  }
  // A fixed number of error texts follows the commands. These reads are not tested one by one; the
  // key-table copy after them is the single check for this tail of the file.
  for (int i = 0; i < cf::kLibraryErrorTextCount; ++i) out.lib_errors.emplace_back(r.cstring());
  if (!r.copy(out.key_table.data(), out.key_table.size()))
    return fail(err, "library error texts or key table missing");
  return true;
}

bool read_script_set(const std::vector<uint8_t>& d, cf::ScriptSetFile& out, std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r, &out.version);
  out.highest_variable = r.u32();
  out.compiler_value = r.u32();
  // The whole file is the prefix plus the highest variable and the compiler value, 16 bytes in
  // all.
  return r.ok() || fail(err, "file shorter than 16 bytes");
}

bool read_script_list(const std::vector<uint8_t>& d, std::vector<cf::ScriptListEntry>& out,
                      std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  uint32_t n = r.u32();
  if (!r.ok()) return fail(err, "file shorter than its header");
  out.clear();
  for (uint32_t i = 0; i < n; ++i) {
    cf::ScriptListEntry e;
    e.number = r.u32();
    uint32_t len = r.u32();
    // A record is number, name length, the name, 16 skipped bytes and value, which is 28 + len
    // bytes. p is used only after r.ok() confirms that the name bytes were there.
    const uint8_t* p = r.bytes(len);
    r.skip(16);
    e.value = r.u32();
    if (!r.ok()) return fail(err, "file record " + std::to_string(i) + " runs past the end");
    e.name.assign(reinterpret_cast<const char*>(p), len);
    out.push_back(std::move(e));
  }
  return true;
}

bool read_instruction_file(const std::vector<uint8_t>& d, const cf::ScriptKey& key,
                           cf::InstructionFile& out, std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  uint32_t count = r.u32();
  uint32_t sa = r.u32(), sb = r.u32(), sc = r.u32(), sd = r.u32();
  r.skip(4);
  if (!r.ok()) return fail(err, "file shorter than its 32-byte header");
  // Both products are computed in 64 bits so that a huge count cannot wrap. In 32 bits, count
  // 0x40000000 times 4 would be 0 and would match an empty section.
  if (static_cast<uint64_t>(count) * 4 != sa) return fail(err, "section A size is not 4 x count");
  if (sb % cf::kArgRecordSize) return fail(err, "section B size is not a multiple of 12");
  if (static_cast<uint64_t>(sd) != static_cast<uint64_t>(count) * 4)
    return fail(err, "section D size is not 4 x count");
  // Each section is copied before it is deciphered in place, so d stays unchanged. The sections
  // are read in order A, B, C, D.
  auto section = [&](uint32_t size, std::vector<uint8_t>& v) {
    const uint8_t* p = r.bytes(size);
    if (!p) return false;
    v.assign(p, p + size);
    cf::xor_section(v.data(), v.size(), key);
    return true;
  };
  std::vector<uint8_t> a, b, c, dd;
  if (!section(sa, a) || !section(sb, b) || !section(sc, c) || !section(sd, dd))
    return fail(err, "sections run past the end of the file");
  out = {};
  ByteReader ra(a.data(), a.size()), rb(b.data(), b.size()), rd(dd.data(), dd.size());
  uint64_t total_args = 0;
  // Section A gives 4 bytes per instruction (code, argument count, parameter word) and section D
  // gives a 4-byte line number, so both readers hold exactly count entries.
  for (uint32_t k = 0; k < count; ++k) {
    cf::InstrRecord ir;
    ir.code = ra.u8();
    ir.arg_count = ra.u8();
    ir.param_word = ra.u16();
    total_args += ir.arg_count;
    out.instrs.push_back(ir);
    out.lines.push_back(rd.u32());
  }
  // Argument records are handed out to instructions in order by arg_count, so the sum of the
  // counts must fit in B. Records beyond that sum are still read below.
  if (total_args * cf::kArgRecordSize > sb)
    return fail(err, "argument counts need more records than section B holds");
  // Each 12-byte record is four single bytes followed by length and offset as u32. Section C is
  // kept whole, and its offsets are not checked here.
  for (uint32_t k = 0; k < sb / cf::kArgRecordSize; ++k) {
    cf::ArgRecord ar;
    ar.id = rb.u8();
    ar.spare = rb.u8();
    ar.selector = rb.u8();
    ar.op = rb.u8();
    ar.length = rb.u32();
    ar.offset = rb.u32();
    out.args.push_back(ar);
  }
  out.exprs = std::move(c);
  return true;
}

bool read_labels(const std::vector<uint8_t>& d, std::vector<cf::LabelDef>& out,
                 std::vector<uint32_t>& buckets, std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  uint32_t n = r.u32();
  buckets.clear();
  for (int b = 0; b < 256; ++b) buckets.push_back(r.u32());
  // 1036 bytes is the 8-byte prefix plus the 4-byte count plus 256 four-byte bucket entries.
  if (!r.ok()) return fail(err, "file shorter than its 1036-byte header");
  out.clear();
  for (uint32_t i = 0; i < n; ++i) {
    cf::LabelDef l;
    // A record is name length, name, hash, instruction, file, block depth and loop depth, which is
    // 13 + m bytes.
    uint8_t m = r.u8();
    const uint8_t* p = r.bytes(m);
    uint32_t hash = r.u32();
    l.instr = r.u32();
    l.file = r.u16();
    l.block_depth = r.u8();
    l.loop_depth = r.u8();
    if (!r.ok()) return fail(err, "label record " + std::to_string(i) + " runs past the end");
    l.name.assign(reinterpret_cast<const char*>(p), m);
    // A stored hash that disagrees with cf::label_hash of the name rejects the whole file.
    if (hash != cf::label_hash(l.name))
      return fail(err, "label " + std::to_string(i) + " has a wrong hash");
    out.push_back(std::move(l));
  }
  return true;
}

bool read_variables(const std::vector<uint8_t>& d, std::vector<cf::VariableDef>& out,
                    std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  // The variable count is a u16 here, so there are at most 65535 records.
  uint16_t n = r.u16();
  if (!r.ok()) return fail(err, "file shorter than its header");
  out.clear();
  for (uint32_t i = 0; i < n; ++i) {
    cf::VariableDef v;
    v.scope = r.u8();
    v.var_class = r.u8();
    v.file = r.u16();
    v.number = r.u16();
    v.type = r.u8();
    uint8_t dims = r.u8();
    // The dimension sizes come before the initial value. A record with a dimension count of 0 is a
    // scalar.
    for (int k = 0; k < dims && r.ok(); ++k) v.dims.push_back(r.u32());
    // The form of the initial value follows the type: 8 bytes for int or real, or a u16 length and
    // that many text bytes. Any other type ends the read at once.
    if (v.type == cf::kTypeInt) {
      v.int_init = r.i64();
    } else if (v.type == cf::kTypeReal) {
      v.real_init = r.f64();
    } else if (v.type == cf::kTypeText) {
      uint16_t t = r.u16();
      const uint8_t* p = r.bytes(t);
      if (p) v.text_init.assign(reinterpret_cast<const char*>(p), t);
    } else {
      return fail(err, "variable record " + std::to_string(i) + " has an unknown type");
    }
    if (!r.ok()) return fail(err, "variable record " + std::to_string(i) + " runs past the end");
    out.push_back(std::move(v));
  }
  return true;
}

bool read_error_texts(const std::vector<uint8_t>& d, std::vector<cf::ErrorTextEntry>& out,
                      std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  uint32_t n = r.u32();
  // The header has the same 16-byte layout as the command table: prefix, count, and 4 unused
  // bytes.
  r.skip(4);
  if (!r.ok()) return fail(err, "file shorter than its header");
  out.clear();
  for (uint32_t i = 0; i < n; ++i) {
    cf::ErrorTextEntry e;
    e.code = r.u32();
    e.text = std::string(r.cstring());
    if (!r.ok()) return fail(err, "error text " + std::to_string(i) + " runs past the end");
    out.push_back(std::move(e));
  }
  return true;
}

bool read_config(const std::vector<uint8_t>& d, cf::ProjectConfig& c, std::string& err) {
  ByteReader r(d.data(), d.size());
  header(r);
  // The fields follow 16 bytes of header. Width is at 16, height at 20, show at 24, image order at
  // 28 to 35, and sound order at 36 to 39. Eight u32s follow from 40 to 71, then 4 skipped bytes,
  // then the caption length at 76, so the smallest valid file is 78 bytes.
  r.skip(8);
  c.width = r.i32();
  c.height = r.i32();
  c.show_window = r.u32();
  r.copy(c.image_ext_order.data(), 8);
  r.copy(c.sound_ext_order.data(), 4);
  c.threaded_frames = r.u32();
  c.debug_mode = r.u32();
  c.sound = r.u32();
  c.resizable = r.u32();
  c.window_frame = r.u32();
  c.unused60 = r.u32();
  c.loose_first_dev = r.u32();
  c.loose_first_packed = r.u32();
  r.skip(4);
  uint16_t len = r.u16();
  const uint8_t* p = r.bytes(len);
  // One test covers all the fields, and c is already partly overwritten when it fails.
  if (!r.ok()) return fail(err, "file shorter than its fields");
  c.caption.assign(reinterpret_cast<const char*>(p), len);
  return true;
}

}  // namespace zv::dump
