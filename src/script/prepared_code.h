// The running form of an instruction file's argument records: each record's fields read once
// when the file loads, with its command's argument kind and range check, and its expression
// translated for the fast integer path where it can be. The bytes stay the reference: anything
// the prepared form cannot express goes through the general decoder and evaluator.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiled_files.h"
#include "script/evaluator.h"

namespace zv {

inline constexpr uint8_t kNoArgDefinition = 0xFF;

struct PreparedArg {
  uint8_t id = 0;
  uint8_t selector = 0;
  uint8_t op = 0;
  uint8_t kind = kNoArgDefinition;  // of the instruction's own command
  uint8_t check = 0;
  bool has_definition = false;
  bool in_c = false;  // the expression lies inside section C
  uint32_t length = 0;
  uint32_t offset = 0;
  const uint8_t* expr = nullptr;   // in section C when in_c
  const FastExpr* fast = nullptr;  // nullptr: the general evaluator
};

// A quick form of one instruction: the whole command done from prepared operands when its
// usual case holds (a plain integer assignment, a condition in integer arithmetic, the block and
// loop ends), standing in for the general handler. It checks everything the general handler
// would before it changes anything, and declines (kQuickDeclined) when any check fails, so the
// general handler then runs and reports exactly as before.
enum QuickKind : uint8_t {
  kQuickNone,
  kQuickLet,
  kQuickIf,
  kQuickBlockEnd,
  kQuickBranchEnd,
  kQuickLoopEnd,
  kQuickElseIf,
  kQuickBlockBreak,
  kQuickBlockContinue,
  kQuickLoopBreak,
  kQuickLoopContinue,
  kQuickCall,
  kQuickReturn,
  // Fused forms: a condition comparing a variable (or an element indexed by a variable) with a
  // literal, tested as a range of values; an assignment of a literal; an assignment to the
  // variable its expression starts from.
  kQuickIfVar,
  kQuickIfElem,
  kQuickElseIfVar,
  kQuickElseIfElem,
  kQuickLetConst,
  kQuickLetSelf,
  kQuickLabelMark,  // where a CALL lands
  kQuickLetParam,   // x op= $arg_int[k] or $result_int[k] (`-> x` after a call)
};
using GeneralHandler = int8_t (*)();
inline constexpr int8_t kQuickDeclined = 100;

struct QuickInstr {
  uint8_t kind = kQuickNone;
  // kind while the handler table binds `general` to code, else kQuickNone (see
  // refresh_quick_forms).
  mutable uint8_t active = kQuickNone;
  uint8_t code = 0;
  uint8_t op = 0;
  uint8_t count = 0;                 // CALL and RETURN: integer values passed
  GeneralHandler general = nullptr;  // used only while the handler table still binds this one
  const FastExpr* expr = nullptr;    // nullptr: none (an ELSE_IF without condition, a count of 1)
  const PreparedArg* values = nullptr;  // CALL and RETURN: the records of the values, in order
  int64_t var = 0;                      // LET: the variable; CALL: the label
  uint32_t next = 0;
  uint32_t end = 0;
  // Fused conditions: true when (x - low) <= span, in unsigned arithmetic, differs from negate.
  int64_t low = 0;
  uint64_t span = 0;
  bool negate = false;
};

struct PreparedCode {
  std::vector<PreparedArg> args;  // by record: instruction ip's first is at arg_pos[ip] / 12
  std::vector<FastOp> ops;
  std::vector<FastExpr> exprs;
  std::vector<QuickInstr> quick;  // by instruction, once built
  bool ready = false;             // every vector is built
  // The handler-table generation the active kinds were set for.
  mutable uint32_t handler_generation = 0;
};

// Builds the prepared form of a file once its label arguments are resolved. The pointers it
// holds point into d and into out's own vectors, which must not change afterwards.
void prepare_code(const InstructionData& d, PreparedCode& out);

// The quick form of instruction ip (kind kQuickNone when it has none).
QuickInstr prepare_quick(uint8_t code, const PreparedArg* args, int count, uint16_t param_word);

// Instruction ip's first prepared record.
inline const PreparedArg* prepared_args(const InstructionData& d, const PreparedCode& p,
                                        int32_t ip) {
  return p.args.data() + d.arg_pos[static_cast<size_t>(ip)] / cf::kArgRecordSize;
}

inline bool integer_selector(uint8_t selector) {
  return selector != cf::kSelReal && selector != cf::kSelTextReal;
}

// Evaluates a record's expression as eval_int(selector, ...) would, through the translated form
// when it has one and the selector is an integer one.
inline int64_t prepared_int(const PreparedArg& a) {
  int64_t v = 0;
  if (a.fast && integer_selector(a.selector) && eval_fast_int(*a.fast, v)) return v;
  return eval_int(a.selector, a.expr, a.length);
}

}  // namespace zv
