/*
 * Converts the engine's already checked reading structures into the compiler's record types, field
 * by field, so that printing and round-trip writing can use the compiler's shapes; nothing here
 * validates counts or offsets again.
 */
#include "records.h"

#include "common/byte_reader.h"

namespace zv::dump {

cf::InstructionFile instruction_records(const InstructionData& d) {
  cf::InstructionFile f;
  for (int32_t k = 0; k < d.count; ++k)
    f.instrs.push_back({d.codes[k], d.arg_counts[k], d.param_words[k]});
  const std::vector<uint8_t>& b = d.section_b;
  // Written as size minus position so the test cannot underflow; a section B whose length is not a
  // multiple of kArgRecordSize loses its trailing partial record.
  for (size_t pos = 0; b.size() - pos >= cf::kArgRecordSize; pos += cf::kArgRecordSize) {
    const uint8_t* rec = b.data() + pos;
    // The first four bytes are single-byte fields; bytes 4 to 7 and 8 to 11 are read as 32-bit
    // words through load_u32.
    f.args.push_back({rec[0], rec[1], rec[2], rec[3], load_u32(rec + 4), load_u32(rec + 8)});
  }
  f.exprs = d.section_c;
  f.lines = d.lines;
  f.sources = d.sources;
  f.source_of = d.source_of;
  return f;
}

std::vector<cf::ScriptListEntry> list_entries(const ScriptList& l) {
  std::vector<cf::ScriptListEntry> out;
  for (size_t i = 0; i < l.numbers.size(); ++i)
    out.push_back({l.numbers[i], l.names[l.numbers[i]], l.values[i]});
  return out;
}

std::vector<cf::LabelDef> label_defs(const LabelFile& f) {
  std::vector<cf::LabelDef> out;
  for (const Label& l : f.labels)
    out.push_back({l.name, static_cast<uint32_t>(l.ip), l.file_no, l.block_depth, l.loop_depth});
  return out;
}

std::vector<cf::VariableDef> variable_defs(const std::vector<VariableRecord>& v) {
  std::vector<cf::VariableDef> out;
  for (const VariableRecord& r : v) {
    cf::VariableDef d;
    d.scope = r.scope;
    d.var_class = r.var_class;
    d.file = r.file;
    d.number = r.number;
    d.type = r.type;
    // Only the first dim_count entries of the fixed dims array are copied.
    d.dims.assign(r.dims, r.dims + r.dim_count);
    d.int_init = r.int_init;
    d.real_init = r.real_init;
    d.text_init.assign(r.text_init.begin(), r.text_init.end());
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace zv::dump
