// Start-up loading of the compiled files and the lazily loaded instruction files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_files.h"
#include "script/prepared_code.h"

namespace zv {

struct ScriptFile {
  int number = 0;
  InstructionData data;
  PreparedCode prepared;  // built from data once its labels are resolved
};

// Loads error texts, command table, zvt, zvt_list, the scope-1 and scope-3 variables and the
// labels, then points SYSTEM at SYSTEM_START. 0 on success; otherwise the failure was reported.
int start_script_system();

// Reads the error-text file (zve.zbn) and hands its texts to the error sink. False on a malformed
// file (the sink keeps what it had then).
bool load_error_texts(const uint8_t* data, size_t size);

// Loads instruction file n once (deciphers it, resolves label arguments of codes 42 and 43,
// defines its scope-2 variables). False when it cannot be loaded (reported).
bool load_script_file(int n);
// The loaded file n, or nullptr.
const ScriptFile* loaded_script_file(int n);

const ScriptList& script_list();
uint32_t script_set_value();  // offset 12 of zvt.zbn

// Defines the zvv.zbn records: key -1 every scope 1 or 3 record, a file number the scope-2
// records of that file. A number above the table is error 900070. False on failure (reported).
bool define_from_file(int key);
// Scope-1 records again, selected by type and class (ARRAY 16): select(type, class) says which.
void redefine_scope1(bool (*select)(uint8_t type, uint8_t var_class));

// How compiled files are read: the resource loader unless tests install their own.
using ResourceReader = bool (*)(std::string_view name, std::vector<uint8_t>& out);
void set_resource_reader(ResourceReader reader);

// Forgets every loaded file and table (tests, restart).
void reset_script_system();

}  // namespace zv
