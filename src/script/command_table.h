// The command table (names, argument kinds and range checks from zvc.zbn) and the handler table
// of the 121 command codes. A handler takes no parameters and returns 0 to run the thread's next
// instruction, non-zero to end the thread's turn (1 to yield, -1 after a report).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// Fills the table: every code starts unbound (error 900050), then the no-op and decode-only
// codes and every subsystem's handlers are bound. Subsystems add their line to
// bind_command_handlers() in command_table.cpp.
void init_handler_table();
// Binds one code (codes outside 0 to 120 are ignored).
void bind_handler(int code, CommandHandler handler);
int8_t unbound_handler();  // reports 900050 (fatal), returns -1

// The handler of a code; codes outside the table get the unbound-code handler.
// Every byte value has an entry, so an instruction's code needs no range check.
inline constexpr int kHandlerSlots = 256;
extern std::array<CommandHandler, kHandlerSlots> g_handler_table;
inline CommandHandler handler_for(int code) {
  if (code < 0 || code >= kHandlerCount) return unbound_handler;
  return g_handler_table[code];
}
inline CommandHandler handler_for_code(uint8_t code) {
  return g_handler_table[code];
}

int8_t nop_handler();  // returns 0 without decoding
int8_t decode_only_handler();

}  // namespace zv
