// Bounded readers of the compiled files, for zvdump and the tests' round trips. Every count,
// length and offset is checked against the data; a malformed file gives false and a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/compiled_format.h"

namespace zv::dump {

bool read_command_table(const std::vector<uint8_t>& d, cf::CommandTableFile& out, std::string& err);
bool read_script_set(const std::vector<uint8_t>& d, cf::ScriptSetFile& out, std::string& err);
bool read_script_list(const std::vector<uint8_t>& d, std::vector<cf::ScriptListEntry>& out,
                      std::string& err);
// Deciphers the four sections with the key.
bool read_instruction_file(const std::vector<uint8_t>& d, const cf::ScriptKey& key,
                           cf::InstructionFile& out, std::string& err);
bool read_labels(const std::vector<uint8_t>& d, std::vector<cf::LabelDef>& out,
                 std::vector<uint32_t>& buckets, std::string& err);
bool read_variables(const std::vector<uint8_t>& d, std::vector<cf::VariableDef>& out,
                    std::string& err);
bool read_error_texts(const std::vector<uint8_t>& d, std::vector<cf::ErrorTextEntry>& out,
                      std::string& err);
bool read_config(const std::vector<uint8_t>& d, cf::ProjectConfig& out, std::string& err);

}  // namespace zv::dump
