/*
 * Builds in-memory compiled files for tests and drives the engine over them. Program collects
 * instructions, labels, variables and error texts, and build() writes each into `files` under its
 * compiled name. start() hands that map to the loader through g_files and the resource reader, so
 * the Program must outlive the run. reset_all clears every engine global between runs, and
 * run_frames advances frames until a stop.
 */
#include "script/program.h"

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/compiled_writers.h"
#include "script/evaluator.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/variables.h"

namespace zv::test {
namespace {

// Points at the files of the Program last passed to start(). serve reads through it.
std::map<std::string, std::vector<uint8_t>>* g_files = nullptr;

// Resource reader: copies the named file's bytes into `out`. With no program started or an unknown
// name it returns false.
bool serve(std::string_view name, std::vector<uint8_t>& out) {
  if (!g_files) return false;
  auto it = g_files->find(std::string(name));
  if (it == g_files->end()) return false;
  out = it->second;
  return true;
}

cf::ArgDef a(const char* name, uint8_t kind = cf::kKindInt, uint8_t check = 0) {
  return {name, kind, check};
}

}  // namespace

cf::CommandTableFile test_command_table() {
  cf::CommandTableFile t;
  // 121 commands, codes 0 to 120, so any code from 121 up falls outside the table.
  t.commands.resize(121);
  for (int c = 0; c < 121; ++c) t.commands[c].name = "CMD" + std::to_string(c);
  t.commands[14].name = "ERROR_SWITCHES";
  for (int k = 0; k < 121; ++k) t.commands[14].args.push_back(a("switch"));
  t.commands[15].name = "NOP_ARGS";
  // Argument c gets check c, so NOP_ARGS ids 0 to 29 each test one range check. Ids 30, 31 and 32
  // follow as text, raw, and kind 7 with check 1.
  for (int c = 0; c < 30; ++c)
    t.commands[15].args.push_back(
        a(("check" + std::to_string(c)).c_str(), 0, static_cast<uint8_t>(c)));
  t.commands[15].args.push_back(a("text", cf::kKindText));
  t.commands[15].args.push_back(a("raw", cf::kKindRaw));
  t.commands[15].args.push_back(a("other", 7, 1));
  t.commands[25] = {"DEFINE_REAL", {a("var"), a("value", cf::kKindRaw)}};
  t.commands[50] = {"DEFINE_INT", {a("var"), a("value")}};
  t.commands[92] = {"DEFINE_STR", {a("var"), a("value", cf::kKindText)}};
  t.commands[53] = {"LET", {a("target"), a("value", cf::kKindRaw)}};
  const char* array_args[] = {"source",   "dest",    "delete_chars", "substring", "position",
                              "count",    "-",       "upper",        "upper_mb",  "lower",
                              "lower_mb", "to_wide", "to_narrow",    "resize",    "insert",
                              "delete",   "reinit"};
  t.commands[102].name = "ARRAY";
  for (const char* n : array_args) t.commands[102].args.push_back(a(n));
  // The 17 names above take ids 0 to 16, and "class" fills ids 17 to 28.
  for (int k = 17; k <= 28; ++k) t.commands[102].args.push_back(a("class"));
  t.commands[103].name = "VAR_INFO";
  for (int k = 0; k <= 21; ++k) t.commands[103].args.push_back(a("q"));
  t.commands[103].args[3].name = "wide";
  t.commands[103].args[18].kind = cf::kKindRaw;
  t.commands[103].args[19].kind = cf::kKindText;
  t.commands[99].name = "MANY";
  for (int k = 0; k < 120; ++k) t.commands[99].args.push_back(a("m"));
  return t;
}

Program::Program() {
  commands = test_command_table();
  // Variables numbered above 1999 fail at start, as the loader test for number 2000 shows.
  set.highest_variable = 1999;
}

void Program::script(int n, std::vector<Instr> instrs) {
  // Grows the list to reach n. Skipped numbers become empty instruction files.
  if (scripts.size() <= static_cast<size_t>(n)) scripts.resize(n + 1);
  for (size_t k = 0; k < instrs.size(); ++k)
    if (instrs[k].line == 0) instrs[k].line = static_cast<uint32_t>(k + 1);
  scripts[n] = std::move(instrs);
}

void Program::label(const std::string& name, int file, uint32_t instr) {
  labels.push_back({name, instr, static_cast<uint16_t>(file), 0, 0});
}

std::vector<uint8_t> Program::instruction_file(int n) const {
  cf::InstructionFile f;
  for (const Instr& in : scripts[n]) {
    // The argument count is stored in one byte.
    f.instrs.push_back({in.code, static_cast<uint8_t>(in.args.size()), in.param_word});
    for (const Arg& arg : in.args) {
      cf::ArgRecord r;
      r.id = arg.id;
      r.selector = arg.selector;
      r.op = arg.op;
      r.length = static_cast<uint32_t>(arg.expr.size());
      // Expressions are appended to section C in order, and each record keeps its start and length
      // there.
      r.offset = static_cast<uint32_t>(f.exprs.size());
      f.exprs.insert(f.exprs.end(), arg.expr.bytes().begin(), arg.expr.bytes().end());
      f.args.push_back(r);
    }
    f.lines.push_back(in.line);
  }
  // Enciphered with the key for kTitle, the same title start() sets as the engine's title_id.
  return cf::write_instruction_file(f, cf::script_key(kTitle));
}

void Program::build() {
  // A default list naming file n "scriptN.zvs" is made only when the test gave none.
  if (list.empty())
    for (size_t n = 0; n < scripts.size(); ++n)
      list.push_back({static_cast<uint32_t>(n), "script" + std::to_string(n) + ".zvs", 0});
  files[cf::kCommandTableFile] = cf::write_command_table(commands);
  files[cf::kScriptSetFile] = cf::write_script_set(set);
  files[cf::kScriptListFile] = cf::write_script_list(list);
  files[cf::kLabelFile] = cf::write_labels(labels);
  files[cf::kVariableFile] = cf::write_variables(vars);
  files[cf::kErrorTextFile] = cf::write_error_texts(errors);
  for (size_t n = 0; n < scripts.size(); ++n)
    files[std::string(cf::kDir) + "\\" + cf::instruction_file_name(static_cast<int>(n))] =
        instruction_file(static_cast<int>(n));
}

void reset_all() {
  destroy_object_trees();
  reset_script_system();
  reset_error_state();
  reset_variables(0);
  set_declaring(false);
  set_load_time(false);
  engine().stop_requested = false;
  engine().frame_count = 0;
  scheduler() = SchedulerState{};
}

void (*g_extra_commands)() = nullptr;

void set_extra_commands(void (*register_fn)()) {
  g_extra_commands = register_fn;
}

int start(Program& program) {
  reset_all();
  set_error_presenter([](int, const std::string&) {});
  engine().title_id = kTitle;
  // Builds only when `files` is empty, so bytes edited after build() are served as they are.
  if (program.files.empty()) program.build();
  g_files = &program.files;
  set_resource_reader(serve);
  create_script_roots();
  register_script_commands();
  if (g_extra_commands) g_extra_commands();
  // Returns 0 on success, or the start-up failure that first_error_code() also reports.
  return start_script_system();
}

void run_frames(int frames) {
  // Stops early once a stop is requested or a pass returns nonzero. frame_count counts the frames
  // run.
  for (int f = 0; f < frames && !stop_requested(); ++f) {
    ++engine().frame_count;
    if (run_scheduler_passes()) break;
  }
}

int8_t halt() {
  // Requests the stop and returns 1, which ends the current scheduler pass.
  request_stop();
  return 1;
}

}  // namespace zv::test
