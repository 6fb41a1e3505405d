/*
 * Loads the compiled script files at start-up and the instruction files on demand, keeping
 * everything in one LoaderState singleton. start_script_system runs the loads in a fixed order,
 * each depending on the one before: error texts, command table, script set, script list,
 * variables, labels, and then SYSTEM is positioned at SYSTEM_START. The script set sizes the
 * variable table before any record is defined, and the script list sizes the file slots before
 * labels or instruction files are used. load_script_file deciphers one instruction file with the
 * key derived from the title id, resolves its label arguments, prepares its code and defines its
 * file-scope variables.
 */
#include "script/script_system.h"

#include <memory>

#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "script/script_thread.h"
#include "script/symbol_names.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "storage/loader.h"

namespace zv {
namespace {

// Loader state shared by every function here; reset_script_system clears it apart from key and
// reader.
struct LoaderState {
  ScriptSetHeader set;
  ScriptList list;
  std::vector<std::unique_ptr<ScriptFile>> files;  // by number, empty until loaded
  std::vector<VariableRecord> var_records;
  // Deciphering key for instruction files, derived from the title id at the start of
  // start_script_system.
  cf::ScriptKey key{};
  // Test override for reading files; when null, read_file falls back to read_resource.
  ResourceReader reader = nullptr;
};

LoaderState& loader() {
  static LoaderState s;
  return s;
}

// Reads a whole compiled file; a failure is the loader's read error.
bool read_file(std::string_view name, std::vector<uint8_t>& out) {
  // A failed read is reported here with the file name, so callers just return false.
  ResourceReader own = loader().reader;
  if (own ? own(name, out) : read_resource(name, out)) return true;
  report_plain(kErrUnreadable, true, {name});
  return false;
}

// Reports a file that was read but could not be parsed, using the same code as an unreadable one;
// it always returns false so that `parse(...) || malformed(name)` evaluates to false.
bool malformed(std::string_view name) {
  report_plain(kErrUnreadable, true, {name});
  return false;
}

}  // namespace

// Entries are converted into a separate vector and handed over only after the whole file has
// parsed, so a bad file leaves the previous texts in place.
bool load_error_texts(const uint8_t* data, size_t size) {
  std::vector<cf::ErrorTextEntry> entries;
  if (!read_error_text_file(data, size, entries)) return false;
  std::vector<ErrorText> texts;
  texts.reserve(entries.size());
  for (cf::ErrorTextEntry& e : entries)
    texts.push_back({static_cast<int>(e.code), std::move(e.text)});
  set_error_texts(std::move(texts));
  return true;
}

namespace {

bool load_error_file() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kErrorTextFile, data)) return false;
  return load_error_texts(data.data(), data.size()) || malformed(cf::kErrorTextFile);
}

bool load_command_file() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kCommandTableFile, data)) return false;
  return read_command_table(data.data(), data.size(), command_table()) ||
         malformed(cf::kCommandTableFile);
}

bool load_script_set() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kScriptSetFile, data)) return false;
  ScriptSetHeader& set = loader().set;
  if (!read_script_set(data.data(), data.size(), set)) return malformed(cf::kScriptSetFile);
  // A version mismatch is reported without the file name, unlike a malformed file.
  if (set.version != cf::kScriptSetVersion) {
    report_plain(kErrScriptVersion);
    return false;
  }
  // Sizes the variable table from the set header; the variable file, loaded later, defines records
  // against this size.
  reset_variables(set.highest_variable);
  return true;
}

bool load_script_list() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kScriptListFile, data)) return false;
  int r = read_script_list(data.data(), data.size(), loader().list);
  // The list reader's own number error is reported as itself; any other nonzero result counts as a
  // malformed file.
  if (r == kErrScriptNumber) {
    report_plain(kErrScriptNumber);
    return false;
  }
  if (r != 0) return malformed(cf::kScriptListFile);
  // Clearing and then resizing gives one empty slot per listed name, so load_script_file loads
  // each file on first use.
  loader().files.clear();
  loader().files.resize(loader().list.names.size());
  return true;
}

bool load_variable_file() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kVariableFile, data)) return false;
  int r = read_variable_file(data.data(), data.size(), loader().var_records);
  if (r == kErrVariableNumber) {
    report_plain(kErrVariableNumber);
    return false;
  }
  if (r != 0) return malformed(cf::kVariableFile);
  // Records are kept for later file-scope definitions; only the global scopes are defined now.
  return define_from_file(-1);
}

bool load_label_file() {
  std::vector<uint8_t> data;
  if (!read_file(cf::kLabelFile, data)) return false;
  return load_labels(data, static_cast<int>(loader().list.names.size()));
}

bool define_record(const VariableRecord& rec) {
  // The bound is capped at 65535: with highest_variable 100000, a record numbered 70000 is still
  // rejected.
  uint32_t highest = std::min<uint32_t>(loader().set.highest_variable, 65535);
  if (rec.number > highest) {
    report(kErrVariableNumber);
    return false;
  }
  int64_t dims[8];
  for (int j = 0; j < rec.dim_count; ++j) dims[j] = rec.dims[j];
  InitialValue init{rec.int_init, rec.real_init, {}};
  // The evaluated text lives in this stack buffer, so init.t stays valid only until
  // define_variable returns.
  char text[kTextBufferSize];
  if (rec.type == cf::kTypeText) {
    size_t n = eval_text_i(rec.text_init.data(), rec.text_init.size(), text);
    init.t = std::string_view(text, n);
  }
  return define_variable(rec.number, rec.type, dims, rec.dim_count, init, rec.var_class);
}

// Writes label indices into the argument records of GOTO (42) and CALL (43) whose label is a
// plain text; the others are resolved when they run.
void resolve_labels(InstructionData& d) {
  // Load-time mode stays on for the whole loop and is switched off afterwards, together with the
  // failure flag.
  set_load_time(true);
  char name[kTextBufferSize];
  const size_t c_size = d.section_c.size();
  for (int32_t k = 0; k < d.count; ++k) {
    const uint8_t code = d.codes[k];
    if (code != kCmdGoto && code != kCmdCall) continue;
    for (int a = 0; a < d.arg_counts[k]; ++a) {
      // Each argument record is kArgRecordSize bytes, starting at arg_pos[k] in section B; the
      // text length is at offset 4 and its offset into section C at offset 8.
      uint8_t* rec = d.section_b.data() + d.arg_pos[k] + a * cf::kArgRecordSize;
      if (code == kCmdGoto && a > 0) break;
      // CALL resolves only arguments whose first byte is 0, and its 16-bit slot is zeroed first,
      // so a label that cannot be found leaves 0 there.
      if (code == kCmdCall && rec[0] != 0) continue;
      if (code == kCmdCall) store_u16(rec + 2, 0);
      // Both values are widened to 64 bits, so off + len cannot wrap before it is checked against
      // the size of section C.
      uint64_t len = load_u32(rec + 4), off = load_u32(rec + 8);
      if (off + len > c_size) continue;
      clear_load_failed();
      size_t n = eval_text_i(d.section_c.data() + off, static_cast<size_t>(len), name);
      if (!eval_ok() || load_failed()) continue;
      int label = find_label(std::string_view(name, n));
      if (label < 0) continue;
      // GOTO overwrites the length field with the label index plus kResolvedLabelBias (label 5
      // becomes 5 + bias); CALL stores the index only when it fits in 16 bits.
      if (code == kCmdGoto)
        store_u32(rec + 4, static_cast<uint32_t>(label) + cf::kResolvedLabelBias);
      else if (label <= 0xFFFF)
        store_u16(rec + 2, static_cast<uint16_t>(label));
    }
  }
  set_load_time(false);
  clear_load_failed();
}

bool position_system_thread() {
  // When the label is missing, find_label's index gives label_at a null label, and that is
  // reported below.
  int index = find_label("SYSTEM_START");
  const Label* label = label_at(index);
  if (!label) {
    report_plain(kErrMissingLabel, true, {"SYSTEM_START"});
    return false;
  }
  // The script roots and the SYSTEM thread must exist before the thread can be positioned.
  if (create_script_roots() != 0) return false;
  ObjectNode* node = find_node(object_tree(TreeKind::Scripts).root, "SYSTEM");
  ScriptThread* t = thread_of(node);
  if (!t) {
    report_plain(kErrNoThread, true, {"", "SYSTEM"});
    return false;
  }
  // The thread moves to the label's file first, then takes its position and its block and loop
  // depths.
  if (!switch_thread_file(*t, label->file_no)) return false;
  t->ip = label->ip;
  t->block_depth = label->block_depth;
  t->loop_depth = label->loop_depth;
  return true;
}

}  // namespace

int start_script_system() {
  LoaderState& s = loader();
  // The key is derived before any file is loaded, since instruction files need it.
  s.key = cf::script_key(engine().title_id);
  reset_symbol_names();
  install_interpreter();
  install_system_variables();
  // The short-circuit chain stops at the first failing step; each step has already reported its
  // failure.
  if (!load_error_file() || !load_command_file() || !load_script_set() || !load_script_list() ||
      !load_variable_file() || !load_label_file() || !position_system_thread()) {
    // Falls back to 1 so a failure never returns the success value 0.
    return first_error_code() ? first_error_code() : 1;
  }
  return 0;
}

bool load_script_file(int n) {
  LoaderState& s = loader();
  if (n < 0 || static_cast<size_t>(n) >= s.files.size()) {
    report(kErrCompiledFile);
    return false;
  }
  // A file already loaded is returned from the cache without reading it again.
  if (s.files[n]) return true;
  std::string name = std::string(cf::kDir) + "\\" + cf::instruction_file_name(n);
  std::vector<uint8_t> data;
  if (!read_file(name, data)) return false;
  auto file = std::make_unique<ScriptFile>();
  file->number = n;
  // When parsing fails and the data turns out to be undecipherable with this key, the report gets
  // a detail naming the title id and its origin; in both cases the file is reported as malformed.
  if (!read_instruction_file(data.data(), data.size(), s.key, file->data)) {
    if (instruction_file_undecipherable(data.data(), data.size(), s.key)) {
      const EngineState& e = engine();
      std::string d = cf::instruction_file_name(n);
      (((d += " cannot be deciphered with the title id '") += e.title_id) += "' (from ") +=
          e.title_id_origin;
      d += "); give the game's id with --title-id ID, or keep its project file (*.zvp) in the "
           "game folder";
      set_report_detail(std::move(d));
    }
    return malformed(name);
  }
  resolve_labels(file->data);
  // Code is prepared only after resolve_labels has rewritten the GOTO and CALL arguments.
  prepare_code(file->data, file->prepared);
  // The file is cached before its variables are defined, so it stays loaded even if
  // define_from_file fails.
  s.files[n] = std::move(file);
  return define_from_file(n);
}

const ScriptFile* loaded_script_file(int n) {
  const LoaderState& s = loader();
  if (n < 0 || static_cast<size_t>(n) >= s.files.size()) return nullptr;
  return s.files[n].get();
}

const ScriptList& script_list() {
  return loader().list;
}
uint32_t script_set_value() {
  return loader().set.compiler_value;
}

// Records are defined in file order and the loop stops at the first failure; records already
// defined stay defined.
bool define_from_file(int key) {
  for (const VariableRecord& rec : loader().var_records) {
    bool selected = key < 0 ? (rec.scope == cf::kScopeGlobal || rec.scope == cf::kScopeGlobal2)
                            : (rec.scope == cf::kScopeFile && rec.file == key);
    if (selected && !define_record(rec)) return false;
  }
  return true;
}

// Only kScopeGlobal records are considered, not kScopeGlobal2, and failures from define_record are
// ignored.
void redefine_scope1(bool (*select)(uint8_t type, uint8_t var_class)) {
  for (const VariableRecord& rec : loader().var_records)
    if (rec.scope == cf::kScopeGlobal && select(rec.type, rec.var_class)) define_record(rec);
}

void set_resource_reader(ResourceReader reader) {
  loader().reader = reader;
}

// The deciphering key and the installed reader are kept; everything else returns to its initial
// state.
void reset_script_system() {
  LoaderState& s = loader();
  s.set = {};
  s.list = {};
  s.files.clear();
  s.var_records.clear();
  command_table() = CommandTable{};
  clear_labels();
  reset_symbol_names();
}

}  // namespace zv
