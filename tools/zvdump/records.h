// The engine's reading forms (src/script/compiled_files.h) as the compiler's records, for printing
// and for writing a file back in round trips. The engine's readers have checked every count,
// length and offset already; these only change the shape.
#pragma once

#include <vector>

#include "script/compiled_files.h"
#include "script/compiled_format.h"

namespace zv::dump {

// Argument records in instruction order, as section B holds them.
cf::InstructionFile instruction_records(const InstructionData& d);
// Records in file order.
std::vector<cf::ScriptListEntry> list_entries(const ScriptList& l);
std::vector<cf::LabelDef> label_defs(const LabelFile& f);
std::vector<cf::VariableDef> variable_defs(const std::vector<VariableRecord>& v);

}  // namespace zv::dump
