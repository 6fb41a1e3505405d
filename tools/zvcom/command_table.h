// The command table: every command code's name and argument list (names, kinds and range checks),
// written into zvc.zbn and used by the compiler to check named arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_format.h"

namespace zv::zvcom {

// What the compiler accepts for an argument (the engine only sees kind and check).
enum class ArgRole : uint8_t {
  Value,     // a value of the argument's kind
  Variable,  // a variable (element or whole) the command writes into or reads as a whole
  Any,       // a number or a text (selectors whose presence counts, or any-kind values)
  Internal,  // written by the compiler's structured forms (jump targets) or not read
};

struct ArgSpec {
  std::string name;
  uint8_t kind = 0;   // cf::ArgKind
  uint8_t check = 0;  // cf::RangeCheck
  ArgRole role = ArgRole::Value;
};

struct CommandSpec {
  int code = 0;
  std::string name;           // UNUSED_<code> for codes without a command
  std::vector<ArgSpec> args;  // position = argument id
};

// All 121 codes in code order.
const std::vector<CommandSpec>& command_specs();

// Code of the command called `name` (case-insensitive), or -1. A name used by several codes
// resolves to the lowest of them.
int find_command(std::string_view name);

// Argument id of `name` in command `code` (case-insensitive), or -1.
int find_argument(int code, std::string_view name);

// The zvc.zbn content: commands, the C-library error texts and the key table.
cf::CommandTableFile command_table_file();

}  // namespace zv::zvcom
