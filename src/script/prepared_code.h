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
  // Blocks run without their frame count (see FusedBlock): only ever active, never a kind. The
  // opening IF writes its frame but leaves the depth as it is; its ELSE_IFs and BRANCH_ENDs jump
  // past the BLOCK_END, which never runs; a `while` block's closing BLOCK_CONTINUE jumps straight
  // back to its IF.
  kQuickIfOpen,
  kQuickIfVarOpen,
  kQuickIfElemOpen,
  kQuickElseIfOpen,
  kQuickElseIfVarOpen,
  kQuickElseIfElemOpen,
  kQuickBranchEndOpen,
  kQuickContinueOpen,
  kQuickKindCount
};
using GeneralHandler = int8_t (*)();
inline constexpr int8_t kQuickDeclined = 100;

struct Variable;
// x = (x op1 b) [op2 c] with the operators of an expression of shape kShapeVarK or kShapeVarKK.
using SelfRoutine = int64_t (*)(int64_t x, const FastExpr& e);

struct QuickInstr {
  // What the running forms read, first. active is the kind while the handler table binds
  // `general` to code, else kQuickNone, or the kind's form inside a fused block (see
  // refresh_quick_forms).
  mutable uint8_t active = kQuickNone;
  // Inside fused blocks: how many enclose the instruction (an IF's own block not counted).
  mutable uint8_t fused_depth = 0;
  uint8_t op = 0;
  uint8_t count = 0;  // CALL and RETURN: integer values passed
  // Inside a fused block: where a false condition, or a branch's end, goes.
  uint32_t jump = 0;
  const FastExpr* expr = nullptr;  // nullptr: none (an ELSE_IF without condition, a count of 1)
  // The variables read and written, resolved for the variable table's generation in
  // PreparedCode::var_generation: the LET target, and those of the expression (its first
  // variable, and the second operand or the element index).
  mutable Variable* target = nullptr;
  mutable Variable* first = nullptr;
  mutable Variable* second = nullptr;
  // Fused conditions: true when (x - low) <= span, in unsigned arithmetic, differs from negate.
  int64_t low = 0;
  uint64_t span = 0;
  SelfRoutine self_op = nullptr;  // kQuickLetSelf
  int32_t self = 0;               // the instruction's own number
  bool negate = false;
  uint8_t kind = kQuickNone;
  uint8_t code = 0;
  uint32_t next = 0;
  uint32_t end = 0;
  // Inside fused blocks: the IF of the innermost one.
  mutable uint32_t fused_parent = 0;
  GeneralHandler general = nullptr;     // used only while the handler table still binds this one
  const PreparedArg* values = nullptr;  // CALL and RETURN: the records of the values, in order
  int64_t var = 0;                      // LET: the variable; CALL: the label
};

// An IF block that can run without pushing its frame: its body holds only integer assignments
// and blocks of the same sort, every jump out of it lands past its BLOCK_END or on one of its own
// ELSE_IFs, and the instruction before BLOCK_END is one of its BRANCH_ENDs or a `while` block's
// BLOCK_CONTINUE 1. Nothing inside reads the block stack, so the frame is written (for whatever
// later reads the slot) but not counted; whenever the run of quick forms stops inside the block,
// the count is added back first.
struct FusedBlock {
  int32_t open = 0;         // the IF
  int32_t end = 0;          // its BLOCK_END
  uint32_t first_part = 0;  // its ELSE_IFs, BRANCH_ENDs and BLOCK_CONTINUE in parts
  uint32_t part_count = 0;
};

struct PreparedCode {
  std::vector<PreparedArg> args;  // by record: instruction ip's first is at arg_pos[ip] / 12
  std::vector<FastOp> ops;
  std::vector<FastExpr> exprs;
  // By instruction, once built, and one more past the last with no kind: a run of quick forms
  // stops there without checking the count.
  std::vector<QuickInstr> quick;
  std::vector<FusedBlock> fused;  // inner blocks before those enclosing them
  std::vector<int32_t> parts;
  bool ready = false;  // every vector is built
  // The handler-table generation the active kinds were set for.
  mutable uint32_t handler_generation = 0;
  // The variable table generation the resolved variables were taken in.
  mutable uint32_t var_generation = UINT32_MAX;
};

// Builds the prepared form of a file once its label arguments are resolved. The pointers it
// holds point into d and into out's own vectors, which must not change afterwards.
void prepare_code(const InstructionData& d, PreparedCode& out);

// The quick form of instruction ip (kind kQuickNone when it has none).
QuickInstr prepare_quick(uint8_t code, const PreparedArg* args, int count, uint16_t param_word);

// Finds the IF blocks that can run fused (see FusedBlock) once the quick forms are prepared.
void prepare_fused_blocks(const InstructionData& d, PreparedCode& p);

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
