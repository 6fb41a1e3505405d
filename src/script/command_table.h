// The command table (names, argument kinds and range checks from zvc.zbn) and the handler table
// of the 121 command codes. A handler takes no parameters and returns 0 to run the thread's next
// instruction, non-zero to end the thread's turn (1 to yield, -1 after a report).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "script/compiled_files.h"

namespace zv {

using CommandHandler = int8_t (*)();
inline constexpr int kHandlerCount = 121;

// The loaded command table (empty until start-up loads zvc.zbn).
CommandTable& command_table();
// Names for reports; the empty text for codes and ids the table does not have.
std::string_view command_name(int code);
std::string_view argument_name(int code, int id);
// The argument's definition, or nullptr when the code or id is outside the table.
const ArgDefinition* argument_definition(int code, int id);

// Fills the table: unused codes are unbound (error 900050), the no-op and decode-only codes are
// bound, and every other code starts with the stand-in.
void init_handler_table();
// The table as above with the script machine's own commands (flow, variables, threads,
// mathematics, engine information). Every other subsystem that owns commands binds them after
// this through its own register_*_commands(); the host calls each once at start-up.
void register_script_commands();
// Binds one code (codes outside 0 to 120 are ignored).
void bind_handler(int code, CommandHandler handler);
int8_t unbound_handler();  // reports 900050 (fatal), returns -1

// The handler of a code; codes outside the table get the unbound-code handler.
// Every byte value has an entry, so an instruction's code needs no range check.
inline constexpr int kHandlerSlots = 256;
extern std::array<CommandHandler, kHandlerSlots> g_handler_table;
// Counts the changes of the table (bind_handler and init_handler_table, its only writers), so
// that a check made against it stays good until the count moves.
extern uint32_t g_handler_generation;
inline CommandHandler handler_for(int code) {
  if (code < 0 || code >= kHandlerCount) return unbound_handler;
  return g_handler_table[code];
}
inline CommandHandler handler_for_code(uint8_t code) {
  return g_handler_table[code];
}

int8_t nop_handler();  // returns 0 without decoding
int8_t decode_only_handler();
// The handler of commands whose subsystem has not bound them yet: decodes the arguments, and the
// first time a code runs says on stderr that it did nothing.
int8_t standin_handler();
// Codes bound to the stand-in now, and the codes the stand-in has met in this process.
std::vector<int> standin_codes();
std::vector<int> unsupported_codes_met();
void reset_unsupported_codes_met();
// Counts a code as met unsupported (a command bound to a handler that has parts not built yet).
void note_unsupported_code(int code);

}  // namespace zv
