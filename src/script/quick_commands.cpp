// Which instructions get a quick form, and with what operands.
#include "script/quick_commands.h"

#include "script/flow.h"
#include "script/variable_commands.h"

namespace zv {
namespace {

QuickInstr quick_let(const PreparedArg* a, int count) {
  QuickInstr q;
  if (count != 2 || a[0].id != 0 || a[1].id != 1) return q;
  const PreparedArg &target = a[0], &value = a[1];
  // The target record is a lone plain reference to a user variable, read without effects.
  if (target.kind != 0 || !target.in_c || !target.fast || target.fast->count != 1 ||
      target.fast->target.var < kFirstUserVar || target.fast->target.kind != 0 ||
      !integer_selector(target.selector) || (target.has_definition && target.check != 0))
    return q;
  if (value.kind != 2 || !value.in_c || !value.fast || !integer_selector(value.selector) ||
      value.check != 0)
    return q;
  q.kind = kQuickLet;
  q.general = cmd_let;
  q.expr = value.fast;
  q.var = target.fast->target.var;
  q.op = target.op;
  return q;
}

QuickInstr quick_if(const PreparedArg* a, int count) {
  QuickInstr q;
  if (count < 1 || !a[0].in_c || !a[0].fast || !integer_selector(a[0].selector)) return q;
  q.kind = kQuickIf;
  q.general = cmd_if;
  q.expr = a[0].fast;
  q.next = count > 1 ? a[1].length : 0;
  q.end = count > 2 ? a[2].length : 0;
  return q;
}

QuickInstr quick_plain(QuickKind kind, GeneralHandler general) {
  QuickInstr q;
  q.kind = kind;
  q.general = general;
  return q;
}

}  // namespace

QuickInstr prepare_quick(uint8_t code, const PreparedArg* args, int count) {
  switch (code) {
    case kCmdLet:
      return quick_let(args, count);
    case kCmdIf:
      return quick_if(args, count);
    case kCmdBlockEnd:
      return quick_plain(kQuickBlockEnd, cmd_block_end);
    case kCmdBranchEnd:
      return quick_plain(kQuickBranchEnd, cmd_branch_end);
    case kCmdLoopEnd:
      return quick_plain(kQuickLoopEnd, cmd_loop_end);
    default:
      return QuickInstr{};
  }
}

}  // namespace zv
