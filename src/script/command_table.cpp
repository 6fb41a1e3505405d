#include "script/command_table.h"

#include "graphics/decode/picture_layer_image.h"
#include "script/arguments.h"
#include "script/errors.h"
#include "script/flow.h"
#include "script/interpreter.h"
#include "script/math.h"
#include "script/script_thread.h"
#include "script/system_vars.h"
#include "script/variable_commands.h"

namespace zv {

// Every code reports itself unbound until the table is filled.
std::array<CommandHandler, kHandlerSlots> g_handler_table = [] {
  std::array<CommandHandler, kHandlerSlots> t{};
  t.fill(unbound_handler);
  return t;
}();

namespace {

// Codes that no command uses: they keep the unbound-code handler.
bool never_bound(int code) {
  return (code >= 16 && code <= 19) || (code >= 29 && code <= 41) || code == 59 || code == 85 ||
         (code >= 113 && code <= 115) || code >= 117;
}

constexpr int kNopCodes[] = {0, 9, 51, 77, 80, 82, 83, 84};
constexpr int kDecodeOnlyCodes[] = {15, 66, 67, 68, 76, 88, 99, 101};

// Each subsystem binds its commands here, one line per command.
void bind_command_handlers() {
  bind_handler(kLayerImageCode, cmd_layer_image);
  bind_handler(14, cmd_error_switches);
  bind_handler(11, cmd_else_if);
  bind_handler(13, cmd_end_program);
  bind_handler(42, cmd_goto);
  bind_handler(43, cmd_call);
  bind_handler(44, cmd_if);
  bind_handler(45, cmd_branch_end);
  bind_handler(46, cmd_block_break);
  bind_handler(47, cmd_block_continue);
  bind_handler(48, cmd_block_end);
  bind_handler(51, cmd_label_mark);
  bind_handler(52, cmd_label_exists);
  bind_handler(55, cmd_loop);
  bind_handler(56, cmd_loop_break);
  bind_handler(57, cmd_loop_continue);
  bind_handler(58, cmd_loop_end);
  bind_handler(60, cmd_math);
  bind_handler(61, cmd_project_point);
  bind_handler(79, cmd_return);
  bind_handler(94, cmd_engine_info);
  bind_handler(95, cmd_thread_start);
  bind_handler(96, cmd_thread_delete);
  bind_handler(97, cmd_thread_get);
  bind_handler(104, cmd_wait);
  bind_handler(25, cmd_define_real);
  bind_handler(50, cmd_define_int);
  bind_handler(53, cmd_let);
  bind_handler(92, cmd_define_str);
  bind_handler(102, cmd_array);
  bind_handler(103, cmd_var_info);
}

}  // namespace

CommandTable& command_table() {
  static CommandTable table;
  return table;
}

std::string_view command_name(int code) {
  const auto& cmds = command_table().commands;
  if (code < 0 || static_cast<size_t>(code) >= cmds.size()) return {};
  return cmds[static_cast<size_t>(code)].name;
}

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
  report(900050);
  return -1;
}
int8_t nop_handler() {
  return 0;
}
int8_t decode_only_handler() {
  // The running instruction's own code selects the argument definitions.
  return decode_arguments(current_instruction_code()) ? -1 : 0;
}

void bind_handler(int code, CommandHandler handler) {
  if (code >= 0 && code < kHandlerCount && handler) g_handler_table[code] = handler;
}

void init_handler_table() {
  // Commands of subsystems that have not bound their own handler yet still decode (and so
  // range-check) their arguments.
  for (int code = 0; code < kHandlerSlots; ++code)
    g_handler_table[code] =
        code >= kHandlerCount || never_bound(code) ? unbound_handler : decode_only_handler;
  for (int code : kNopCodes) g_handler_table[code] = nop_handler;
  for (int code : kDecodeOnlyCodes) g_handler_table[code] = decode_only_handler;
  bind_command_handlers();
}

}  // namespace zv
