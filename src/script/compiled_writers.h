// The writers of the compiled script files, beside their readers (compiled_files.h): each returns
// a whole file's bytes in the layout of compiled_format.h. The compiler writes its output with
// them, and tests build their fixtures with them.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiled_format.h"

namespace zv::cf {

std::vector<uint8_t> write_command_table(const CommandTableFile& t);
std::vector<uint8_t> write_script_set(const ScriptSetFile& s);
std::vector<uint8_t> write_script_list(const std::vector<ScriptListEntry>& files);
// The header stays plain; each of the four sections is enciphered with the key.
std::vector<uint8_t> write_instruction_file(const InstructionFile& f, const ScriptKey& key);
std::vector<uint8_t> write_labels(const std::vector<LabelDef>& labels);
std::vector<uint8_t> write_variables(const std::vector<VariableDef>& vars);
std::vector<uint8_t> write_error_texts(const std::vector<ErrorTextEntry>& entries);
std::vector<uint8_t> write_config(const ProjectConfig& c);

}  // namespace zv::cf
