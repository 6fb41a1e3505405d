// Builds a game's compiled files in memory (hand-assembled instructions) and serves them to the
// loader, for tests that run scripts end to end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/compiled_format.h"
#include "script/expr_builder.h"

namespace zv::test {

struct Arg {
  uint8_t id;
  Expr expr;
  uint8_t op = 0;
  uint8_t selector = 1;
};
struct Instr {
  uint8_t code;
  std::vector<Arg> args;
  uint32_t line = 0;
  uint16_t param_word = 0;
};

// The files of one run: tests edit them (or the bytes) before start().
struct Program {
  cf::CommandTableFile commands;
  cf::ScriptSetFile set;
  std::vector<cf::ScriptListEntry> list;
  std::vector<std::vector<Instr>> scripts;  // instructions per file number
  std::vector<cf::LabelDef> labels;
  std::vector<cf::VariableDef> vars;
  std::vector<cf::ErrorTextEntry> errors;
  std::map<std::string, std::vector<uint8_t>> files;  // after build()

  Program();
  // Adds file n with its instructions (line numbers count from 1 when 0).
  void script(int n, std::vector<Instr> instrs);
  void label(const std::string& name, int file, uint32_t instr);
  // Writes every file into `files`.
  void build();
  // Instruction file bytes for file n, enciphered with the test key.
  std::vector<uint8_t> instruction_file(int n) const;
};

// The command table every end-to-end test uses: real argument lists for the commands under test,
// plus code 15 with one argument per range check (ids 0 to 29) and code 99 with 120 arguments.
cf::CommandTableFile test_command_table();
inline constexpr int kRangeCheckCode = 15;  // one argument per range check
inline constexpr int kManyArgsCode = 99;    // 120 arguments

// Serves `program.files` to the loader, resets the engine state and starts the script system.
// Returns start_script_system's result.
int start(Program& program);
// Command bindings beyond the script machine's own, installed by every start (tests that run
// other subsystems' commands set it once).
void set_extra_commands(void (*register_fn)());
// Runs scheduler passes as frames (at most `frames`) until the program stops.
void run_frames(int frames);
// Everything back to empty (call in TearDown).
void reset_all();
// A command handler that stops the engine, bound to a test program's last instruction.
int8_t halt();

inline const char* kTitle = "zorvex-test-title";

}  // namespace zv::test
