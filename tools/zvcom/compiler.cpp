// The whole run: both passes over every script file, then the compiled files.
#include "compiler_parts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "command_table.h"
#include "common/cp932.h"
#include "error_texts.h"
#include "script/compiled_writers.h"
#include "system_variables.h"

namespace zv::zvcom {
namespace {
namespace fs = std::filesystem;
}  // namespace

// Runs the whole compile: it registers system variables, reads each script with its includes into
// lines, then does pass 1 (declarations and labels) over all files before pass 2 (instructions).
// Only when no error was counted does it clear `out` and fill it with every compiled file by base
// name.
bool Compiler::run(Output& out) {
  // The run goes on after this error so that more diagnostics are gathered; it still fails at the
  // error check after pass 2.
  if (project_.scripts.empty()) diags_.error("project", 1, 1, "the project names no script file");
  // System variables: records for the evaluator's type lookups, and names for scripts.
  for (const SystemVariable& s : system_variables()) {
    // Built in two steps: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
    std::string name = "$";
    // A system variable with no name is called "$" plus its id, e.g. id 12 gives "$12", and is
    // left out of `system_by_name_`.
    name += s.name[0] ? std::string(s.name) : std::to_string(s.id);
    vars_.push_back({name, s.id, static_cast<VType>(s.type), s.dims, true});
    // `vars_` is a deque, so this pointer stays valid as more variables are pushed; the lookup
    // maps keep such pointers.
    VarInfo* v = &vars_.back();
    system_by_id_[s.id] = v;
    if (s.name[0]) system_by_name_[s.name] = v;
    cf::VariableDef d;
    d.scope = cf::kScopeGlobal2;
    d.number = static_cast<uint16_t>(s.id);
    d.type = s.type;
    d.dims = s.dims;
    d.text_init = text_literal_code("");
    var_defs_.push_back(std::move(d));
  }
  size_t n_files = project_.scripts.size();
  locals_.resize(n_files);
  std::vector<std::vector<Line>> lines(n_files);
  for (size_t f = 0; f < n_files; ++f) {
    std::set<std::string> active;
    // The byte count and the set of open include files restart for each script file.
    loaded_bytes_ = 0;
    flatten(project_.scripts[f], lines[f], active, nullptr, 1);
  }
  // Pass 1: declarations and label names of every file, so that use may precede them.
  for (size_t f = 0; f < n_files; ++f) {
    file_ = static_cast<int>(f);
    for (const Line& ln : lines[f]) {
      size_t p = ln.text.find_first_not_of(" \t");
      // Blank lines and lines starting with '>' declare nothing in pass 1.
      if (p == std::string::npos || ln.text[p] == '>') continue;
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      // Lex errors are not reported in this pass; `ec` and `msg` are dropped.
      if (!lex_line(ln.text, toks, ec, msg) || toks.empty() || toks[0].kind != Tok::Ident) continue;
      // A punctuation token after a declaration word, such as an assignment to a name spelled like
      // one, keeps the line from being read as a declaration.
      bool assign_next = toks.size() > 1 && toks[1].kind == Tok::Punct;
      if (is_decl_word(toks[0].text) && !assign_next)
        declare_line(ln, toks, static_cast<int>(f));
      else if (toks[0].text == "label")
        declare_label(ln, toks, static_cast<int>(f));
    }
  }
  if (project_.needs_entry_label && !project_.scripts.empty() &&
      !label_lines_.count("SYSTEM_START")) {
    diags_.error(project_.scripts[0], 1, 1,
                 "no script has 'label SYSTEM_START': the game starts there");
  }
  // Pass 2: instructions.
  std::vector<cf::InstructionFile> compiled(n_files);
  for (size_t f = 0; f < n_files; ++f) {
    compile_file(static_cast<int>(f), lines[f]);
    // `compile_file` leaves each file's instructions in `st_.f`, which is moved out before the
    // next file.
    compiled[f] = std::move(st_.f);
  }
  // Errors from reading, either pass or the entry check all stop here, before `out` is touched.
  if (diags_.errors) return false;

  cf::ScriptKey key = cf::script_key(project_.title_id);
  out.clear();
  out["zvc.zbn"] = cf::write_command_table(command_table_file());
  cf::ScriptSetFile set;
  // `next_var_` is one past the last number handed out; e.g. 1205 gives 1204, and anything below
  // 999 gives 999.
  set.highest_variable = static_cast<uint32_t>(std::max(999, next_var_ - 1));
  set.compiler_value = project_.compiler_value;
  out["zvt.zbn"] = cf::write_script_set(set);
  std::vector<cf::ScriptListEntry> list;
  for (size_t f = 0; f < n_files; ++f) {
    cf::ScriptListEntry e;
    e.number = static_cast<uint32_t>(f);
    // Each list entry's number is the file index, matching the instruction file name, and its name
    // is the script name in CP932.
    utf8_to_cp932(project_.scripts[f], e.name);
    list.push_back(std::move(e));
    // Only the instruction files are written with the key from the title id.
    out[cf::instruction_file_name(static_cast<int>(f))] =
        cf::write_instruction_file(compiled[f], key);
  }
  out["zvt_list.zbn"] = cf::write_script_list(list);
  out["zvl.zbn"] = cf::write_labels(labels_);
  out["zvv.zbn"] = cf::write_variables(var_defs_);
  out["zve.zbn"] = cf::write_error_texts(error_text_entries());
  out["zvcfg.zbn"] = cf::write_config(project_.config);
  std::string symbols = symbol_text();
  out[kSymbolFile].assign(symbols.begin(), symbols.end());
  return true;
}

// Variable numbers and label names for zvdump and --dump-vars, UTF-8, one per line:
// "var NUMBER NAME" (a local variable adds its file) and "label NAME FILE LINE", sorted.
std::string Compiler::symbol_text() const {
  // Maps each local variable to its file index; global variables are not in it and get no file
  // name.
  std::unordered_map<const VarInfo*, size_t> local_file;
  for (size_t f = 0; f < locals_.size(); ++f)
    for (const auto& [name, v] : locals_[f]) local_file[v] = f;
  std::string s =
      "# zvcom symbols: the names behind the numbers of the compiled files (the engine does not\n"
      "# need this file to run the game)\n";
  for (const VarInfo& v : vars_) {
    if (v.system) continue;
    ((s += "var ") += std::to_string(v.number)) += ' ';
    s += v.name;
    auto it = local_file.find(&v);
    if (it != local_file.end()) (s += ' ') += project_.scripts[it->second];
    s += '\n';
  }
  std::vector<std::string> labels;
  // `label_lines_` is unordered, so the lines are sorted afterwards; as each starts "label NAME",
  // the order is by name.
  for (const auto& [name, line] : label_lines_) {
    std::string l = "label ";
    ((((l += cp932_to_utf8(name)) += ' ') += *line->file) += ' ') += std::to_string(line->number);
    labels.push_back(std::move(l));
  }
  std::sort(labels.begin(), labels.end());
  for (const std::string& l : labels) (s += l) += '\n';
  return s;
}

bool compile(const Project& project, const std::vector<SourceFile>& files, Output& out,
             std::vector<std::string>& diagnostics) {
  // The compiler keeps references to `project`, `files` and `diagnostics`, which outlive it here.
  Compiler c(project, files, diagnostics);
  return c.run(out);
}

bool write_output(const Output& out, const std::string& out_dir, std::string& error) {
  std::error_code ec;
  // Creating a folder that already exists is not an error.
  fs::create_directories(out_dir, ec);
  if (ec) {
    error = out_dir + ": " + ec.message();
    return false;
  }
  for (const auto& [name, bytes] : out) {
    fs::path p = fs::path(out_dir) / name;
    // Each file is truncated and written whole; the first failure returns with its path, and files
    // already written stay.
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!o) {
      error = p.string() + ": cannot write";
      return false;
    }
  }
  return true;
}

bool compile_source_text(const std::string& source, const std::string& out_dir,
                         std::vector<std::string>& diagnostics, const std::string& title_id,
                         const std::vector<SourceFile>& extra) {
  Project p;
  p.title_id = title_id;
  p.scripts = {"main.zvs"};
  std::vector<SourceFile> files = extra;
  // The script text is added after the extra files as "main.zvs", script file 0.
  files.push_back({"main.zvs", source});
  Output out;
  if (!compile(p, files, out, diagnostics)) return false;
  std::string err;
  if (!write_output(out, out_dir, err)) {
    // A write failure becomes a plain diagnostic line without file position.
    diagnostics.push_back(err);
    return false;
  }
  return true;
}

}  // namespace zv::zvcom
