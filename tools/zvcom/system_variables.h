// System variables (ids 0 to 999) by name, with the types and dimensions the compiler records for
// them in zvv.zbn (the engine computes their values; the records give the evaluator the type).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::zvcom {

struct SystemVariable {
  const char* name;  // written $name in scripts; empty for ids reached only as $id
  int id;
  uint8_t type;                // cf::VarType
  std::vector<uint32_t> dims;  // empty for a scalar
};

// Every id the engine gives a meaning, in id order.
const std::vector<SystemVariable>& system_variables();

// By name (without the $) or nullptr.
const SystemVariable* find_system_variable(std::string_view name);
// By id or nullptr.
const SystemVariable* find_system_variable(int id);

}  // namespace zv::zvcom
