#include "script/command_table.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "script/arguments.h"
#include "script/flow.h"
#include "script/interpreter.h"
#include "script/math.h"
#include "script/script_thread.h"
#include "script/system_vars.h"
#include "script/variable_commands.h"

namespace zv {

// Every code reports itself unbound until the table is filled.
std::array<CommandHandler, kHandlerSlots> g_handler_table = [] {
  // Filling every slot in the initialiser means no entry is ever a null pointer, even before
  // init_handler_table runs.
  std::array<CommandHandler, kHandlerSlots> t{};
  t.fill(unbound_handler);
  return t;
}();
uint32_t g_handler_generation = 1;

namespace {

// Codes that no command uses: they keep the unbound-code handler.
bool never_bound(int code) {
  return (code >= 16 && code <= 19) || (code >= 29 && code <= 41) || code == 59 || code == 85 ||
         (code >= 113 && code <= 115) || code >= 117;
}

// These codes are skipped without decoding, so their arguments are never range-checked.
constexpr int kNopCodes[] = {0, 9, 51, 77, 80, 82, 83, 84};
constexpr int kDecodeOnlyCodes[] = {15, 66, 67, 68, 76, 88, 99, 101};

}  // namespace

void register_script_commands() {
  init_handler_table();
  bind_handler(kCmdErrorSwitches, cmd_error_switches);
  bind_handler(kCmdElseIf, cmd_else_if);
  bind_handler(kCmdEndProgram, cmd_end_program);
  bind_handler(kCmdGoto, cmd_goto);
  bind_handler(kCmdCall, cmd_call);
  bind_handler(kCmdIf, cmd_if);
  bind_handler(kCmdBranchEnd, cmd_branch_end);
  bind_handler(kCmdBlockBreak, cmd_block_break);
  bind_handler(kCmdBlockContinue, cmd_block_continue);
  bind_handler(kCmdBlockEnd, cmd_block_end);
  bind_handler(kCmdLabelMark, cmd_label_mark);
  bind_handler(kCmdLabelExists, cmd_label_exists);
  bind_handler(kCmdLoop, cmd_loop);
  bind_handler(kCmdLoopBreak, cmd_loop_break);
  bind_handler(kCmdLoopContinue, cmd_loop_continue);
  bind_handler(kCmdLoopEnd, cmd_loop_end);
  bind_handler(kCmdMath, cmd_math);
  bind_handler(kCmdProjectPoint, cmd_project_point);
  bind_handler(kCmdReturn, cmd_return);
  bind_handler(kCmdEngineInfo, cmd_engine_info);
  bind_handler(kCmdThreadStart, cmd_thread_start);
  bind_handler(kCmdThreadDelete, cmd_thread_delete);
  bind_handler(kCmdThreadGet, cmd_thread_get);
  bind_handler(kCmdWait, cmd_wait);
  bind_handler(kCmdDefineReal, cmd_define_real);
  bind_handler(kCmdDefineInt, cmd_define_int);
  bind_handler(kCmdLet, cmd_let);
  bind_handler(kCmdDefineStr, cmd_define_str);
  bind_handler(kCmdArray, cmd_array);
  bind_handler(kCmdVarInfo, cmd_var_info);
}

CommandTable& command_table() {
  // A function-local static is built on first use and shared by every caller. It stays empty until
  // start-up fills it, and until then the lookups below find nothing.
  static CommandTable table;
  return table;
}

std::string_view command_name(int code) {
  const auto& cmds = command_table().commands;
  // A negative or out-of-table code gives an empty view, which standin_handler prints as
  // "command".
  if (code < 0 || static_cast<size_t>(code) >= cmds.size()) return {};
  return cmds[static_cast<size_t>(code)].name;
}

// Both the code and the id are bounds-checked, so with an empty table every pair yields nullptr.
const ArgDefinition* argument_definition(int code, int id) {
  const auto& cmds = command_table().commands;
  if (code < 0 || static_cast<size_t>(code) >= cmds.size()) return nullptr;
  const auto& args = cmds[static_cast<size_t>(code)].args;
  if (id < 0 || static_cast<size_t>(id) >= args.size()) return nullptr;
  return &args[static_cast<size_t>(id)];
}

std::string_view argument_name(int code, int id) {
  const ArgDefinition* def = argument_definition(code, id);
  return def ? std::string_view(def->name) : std::string_view();
}

int8_t unbound_handler() {
  report(kErrUnboundCode);
  return -1;
}
int8_t nop_handler() {
  return 0;
}
int8_t decode_only_handler() {
  // The running instruction's own code selects the argument definitions.
  return decode_arguments(current_instruction_code()) ? -1 : 0;
}

namespace {
// One flag per code from 0 to 120; exchange tests and sets a flag in one step.
std::array<std::atomic<bool>, kHandlerCount> g_unsupported_met{};
}  // namespace

int8_t standin_handler() {
  int code = current_instruction_code();
  // exchange returns the earlier value, so only the first run since the last reset prints. A code
  // already marked by note_unsupported_code stays silent but still decodes.
  if (code >= 0 && code < kHandlerCount && !g_unsupported_met[code].exchange(true)) {
    std::string name(command_name(code));
    std::fprintf(stderr, "zorvex: %s (%d) is not supported yet; ignored\n",
                 name.empty() ? "command" : name.c_str(), code);
  }
  return decode_only_handler();
}

std::vector<int> standin_codes() {
  std::vector<int> codes;
  // This compares function pointers, so codes bound to any other handler are not listed.
  for (int code = 0; code < kHandlerCount; ++code)
    if (g_handler_table[code] == standin_handler) codes.push_back(code);
  return codes;
}

std::vector<int> unsupported_codes_met() {
  std::vector<int> codes;
  for (int code = 0; code < kHandlerCount; ++code)
    if (g_unsupported_met[code]) codes.push_back(code);
  return codes;
}

void reset_unsupported_codes_met() {
  for (auto& met : g_unsupported_met) met = false;
}

void note_unsupported_code(int code) {
  if (code >= 0 && code < kHandlerCount) g_unsupported_met[code] = true;
}

void bind_handler(int code, CommandHandler handler) {
  // A code out of range or a null handler is dropped without moving the generation, so slots 121
  // to 255 keep unbound_handler.
  if (code >= 0 && code < kHandlerCount && handler) {
    g_handler_table[code] = handler;
    ++g_handler_generation;
  }
}

void init_handler_table() {
  // Commands of subsystems that have not bound their own handler yet still decode (and so
  // range-check) their arguments, and say once that they did nothing.
  for (int code = 0; code < kHandlerSlots; ++code)
    g_handler_table[code] =
        code >= kHandlerCount || never_bound(code) ? unbound_handler : standin_handler;
  for (int code : kNopCodes) g_handler_table[code] = nop_handler;
  for (int code : kDecodeOnlyCodes) g_handler_table[code] = decode_only_handler;
  ++g_handler_generation;
}

}  // namespace zv
