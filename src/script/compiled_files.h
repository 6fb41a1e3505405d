// The engine's readers of the compiled script files. Every count, length and offset is checked
// against the data: a malformed file makes its reader fail, it never reads past the buffer. Tools
// pass `why` to get the failed check in words; the engine reports its error codes instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_format.h"
#include "script/labels.h"

namespace zv {

// The command table in its running form is the record the compiler writes.
using ArgDefinition = cf::ArgDef;
using CommandDefinition = cf::CommandDef;
using CommandTable = cf::CommandTableFile;
bool read_command_table(const uint8_t* data, size_t size, CommandTable& out,
                        std::string* why = nullptr);

struct ScriptSetHeader {
  uint32_t version = 0;
  uint32_t highest_variable = 0;
  uint32_t compiler_value = 0;
};
bool read_script_set(const uint8_t* data, size_t size, ScriptSetHeader& out,
                     std::string* why = nullptr);

struct ScriptList {
  std::vector<std::string> names;  // by file number
  std::vector<uint32_t> values;    // by record order
  std::vector<uint32_t> numbers;   // file number of each record, by record order (for tools)
};
// 0 on success, 901030 for a file number outside the list, -1 for a malformed file.
int read_script_list(const uint8_t* data, size_t size, ScriptList& out, std::string* why = nullptr);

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
  // The source table after the line table, when the file has one: the included files and, per
  // instruction, 0 for the script file itself or i for sources[i - 1].
  std::vector<std::string> sources;
  std::vector<uint16_t> source_of;
};
// The file instruction ip came from: its included file, else `listed` (the script file's name).
std::string_view source_name(const InstructionData& d, int32_t ip, std::string_view listed);
// Checks the header against the file (A is 4 x I, D at least 4 x I, the sections inside the
// file, every instruction's argument records inside B, a source table's names and indices) and
// deciphers the sections.
bool read_instruction_file(const uint8_t* data, size_t size, const cf::ScriptKey& key,
                           InstructionData& out, std::string* why = nullptr);
// True when read_instruction_file fails on what the key deciphered although the clear header is
// sound (sizes consistent with the file): the argument counts need more records than section B
// holds, or the source table is malformed. Such a file was enciphered with another title
// identifier (or damaged inside its sections); a file that reads is never reported.
bool instruction_file_undecipherable(const uint8_t* data, size_t size, const cf::ScriptKey& key);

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
int read_variable_file(const uint8_t* data, size_t size, std::vector<VariableRecord>& out,
                       std::string* why = nullptr);

// zvl.zbn as written: records in file order with the hashes and bucket starts as stored. Checks
// every length and count and that instruction indices fit 31 bits; file numbers are checked by
// the caller, which knows the script list.
struct LabelFile {
  std::vector<Label> labels;
  std::array<uint32_t, 256> buckets{};
};
bool read_label_file(const uint8_t* data, size_t size, LabelFile& out, std::string* why = nullptr);

// zve.zbn: every entry in file order (the engine keeps the first 256).
bool read_error_text_file(const uint8_t* data, size_t size, std::vector<cf::ErrorTextEntry>& out,
                          std::string* why = nullptr);

// zvcfg.zbn with every field as stored: fails when the file is shorter than its 78-byte fixed part
// or the caption runs past the end. The host checks the values and normalises them.
bool read_config_file(const uint8_t* data, size_t size, cf::ProjectConfig& out,
                      std::string* why = nullptr);

}  // namespace zv
