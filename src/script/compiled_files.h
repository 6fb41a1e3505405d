// The engine's readers of the compiled script files. Every count, length and offset is checked
// against the data: a malformed file makes its reader fail, it never reads past the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/compiled_format.h"

namespace zv {

struct ArgDefinition {
  std::string name;
  uint8_t kind = 0;
  uint8_t check = 0;
};
struct CommandDefinition {
  std::string name;
  std::vector<ArgDefinition> args;  // position = argument id
};
struct CommandTable {
  std::vector<CommandDefinition> commands;  // position = command code
  std::vector<std::string> lib_errors;      // 37 C-library error texts
  std::array<uint8_t, 256> key_table{};
};
bool read_command_table(const uint8_t* data, size_t size, CommandTable& out);

struct ScriptSetHeader {
  uint32_t version = 0;
  uint32_t highest_variable = 0;
  uint32_t compiler_value = 0;
};
bool read_script_set(const uint8_t* data, size_t size, ScriptSetHeader& out);

struct ScriptList {
  std::vector<std::string> names;  // by file number
  std::vector<uint32_t> values;    // by record order
};
// 0 on success, 901030 for a file number outside the list, -1 for a malformed file.
int read_script_list(const uint8_t* data, size_t size, ScriptList& out);

// A deciphered instruction file in its running form.
struct InstructionData {
  int32_t count = 0;                // instructions
  std::vector<uint8_t> codes;       // command code per instruction
  std::vector<uint8_t> arg_counts;  // argument records per instruction
  std::vector<uint16_t> param_words;
  std::vector<uint32_t> arg_pos;  // offset of the first argument record in section B
  std::vector<uint8_t> section_b;
  std::vector<uint8_t> section_c;
  std::vector<uint32_t> lines;  // section D
};
// Checks the header against the file (A is 4 x I, D at least 4 x I, the sections inside the
// file, every instruction's argument records inside B) and deciphers the sections.
bool read_instruction_file(const uint8_t* data, size_t size, const cf::ScriptKey& key,
                           InstructionData& out);

// One zvv.zbn record; the initial text is the expression's bytes (evaluated when defined).
struct VariableRecord {
  uint8_t scope = 0;
  uint8_t var_class = 0;
  uint16_t file = 0;
  uint16_t number = 0;
  uint8_t type = 0;
  uint8_t dim_count = 0;  // checked to be at most 8
  uint32_t dims[8] = {};
  int64_t int_init = 0;
  double real_init = 0.0;
  std::vector<uint8_t> text_init;
};
// 0 on success, 900070 for a record with more than 8 dimensions, -1 for a malformed file. Number
// checks against the table happen when the records are defined.
int read_variable_file(const uint8_t* data, size_t size, std::vector<VariableRecord>& out);

}  // namespace zv
