/*
 * Runs the flow-control commands for the scheduler's current thread. Each handler reads the
 * running instruction's argument records or decoded arguments, checks every jump target against
 * the file's instruction count, and only then changes the thread's ip and its block, loop and call
 * depths. IF and LOOP push frames that record depths and target instructions, and the end, break
 * and continue commands later restore from those frames. CALL saves the return position and depths
 * in the current call frame and fills the next frame's arguments, while RETURN fills the caller's
 * results and moves back. Handlers return 0 to go on, 1 to yield and -1 after a report or when the
 * thread's node is deleted.
 */
#include "script/flow.h"

#include <cstring>

#include "common/command_codes.h"
#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/labels.h"
#include "script/prepared_code.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/variables.h"

namespace zv {
namespace {

// Little-endian: bytes 01 02 00 00 give 0x0201, which is 513.
inline uint32_t load_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The argument records of the instruction being run (the loader checked they lie inside B).
struct Records {
  // Each record is 12 bytes: byte 0 is tested by CALL, byte 2 is the selector, bytes 4..7 are the
  // length and bytes 8..11 are the offset into section C.
  const InstructionData* data;
  const uint8_t* rec;
  int count;
  const PreparedArg* prep;  // the same records prepared, or nullptr

  // Gives 0 for a record past count, so an absent target field reads as 0, which IF and ELSE_IF
  // treat as "no next branch".
  uint32_t length(int k) const { return k < count ? load_u32(rec + 12 * k + 4) : 0; }
  uint32_t offset(int k) const { return load_u32(rec + 12 * k + 8); }
  uint8_t selector(int k) const { return rec[12 * k + 2]; }
};

// Precondition: the scheduler has a current thread; it is dereferenced unchecked.
inline ScriptThread& thread() {
  return *scheduler().current_thread;
}

// Uses scheduler().current_ip rather than t.ip, because run_thread has already advanced t.ip to
// the following instruction before the handler runs.
inline Records records(const ScriptThread& t) {
  const InstructionData& d = t.file->data;
  const PreparedCode& p = t.file->prepared;
  int32_t ip = scheduler().current_ip;
  // Prepared records are used only when their number matches the count of records in the whole of
  // section B.
  const bool prepared = p.args.size() == d.section_b.size() / cf::kArgRecordSize;
  return Records{&d, d.section_b.data() + d.arg_pos[static_cast<size_t>(ip)],
                 d.arg_counts[static_cast<size_t>(ip)],
                 prepared ? prepared_args(d, p, ip) : nullptr};
}

// The expression of record k inside section C, or nullptr after a report.
const uint8_t* record_expression(const Records& r, int k, size_t& len) {
  // An absent record is not an error here: nullptr with len 0 and no report, so callers tell the
  // two nullptr cases apart by k < count.
  if (k >= r.count) {
    len = 0;
    return nullptr;
  }
  uint64_t off = r.offset(k), n = r.length(k);
  // The sum is taken in 64 bits so it cannot wrap: offset 0xFFFFFFF0 plus length 0x20 would wrap
  // to 0x10 in 32 bits and pass the check.
  if (off + n > r.data->section_c.size()) {
    report(kErrDamagedCode, true);
    return nullptr;
  }
  len = static_cast<size_t>(n);
  return r.data->section_c.data() + off;
}

// Record k's expression as an integer through its selector's entry (0 without the record);
// false after a report.
bool record_int(const Records& r, int k, int64_t& out) {
  // With prepared records, an argument that does not lie in section C is damaged code.
  if (r.prep && k < r.count) {
    const PreparedArg& a = r.prep[k];
    if (!a.in_c) {
      report(kErrDamagedCode, true);
      return false;
    }
    out = prepared_int(a);
    return true;
  }
  size_t len = 0;
  const uint8_t* expr = record_expression(r, k, len);
  // nullptr for an existing record means record_expression already reported; for an absent record
  // the result is 0.
  if (!expr && k < r.count) return false;
  out = expr ? eval_int(r.selector(k), expr, len) : 0;
  return true;
}

// A jump target must name an instruction of the current file.
bool checked_target(const ScriptThread& t, uint32_t target, int32_t& out) {
  // Valid targets are 0 to ip_limit - 1; with ip_limit 100, target 100 is rejected.
  if (target >= static_cast<uint32_t>(t.ip_limit)) {
    report(kErrDamagedCode, true);
    return false;
  }
  out = static_cast<int32_t>(target);
  return true;
}

// Returns -1 so that handlers can return its result directly.
int8_t outside_block(int code, int opening) {
  std::string_view name = command_name(code);
  report(kErrUnbalanced, true, {name, name, command_name(opening)});
  return -1;
}

int8_t too_deep(int opening) {
  std::string_view name = command_name(opening);
  report(kErrNestingLimit, true, {name, name, 64});
  return -1;
}

// Argument 0 as the count n of BLOCK_BREAK and its kin: 1 when absent.
bool count_argument(int code, int64_t& n) {
  // A nonzero result from decode_arguments is failure, already reported.
  if (decode_arguments(code)) return false;
  n = is_given(0) ? arg_int(0) : 1;
  return true;
}

// Depths at the base of the current call level.
void call_base(ScriptThread& t, uint8_t& block, uint8_t& loop) {
  // Frame call_depth - 1 is the caller's, whose depths CALL saved; labels store depths relative to
  // this base.
  if (t.call_depth == 0) {
    block = loop = 0;
    return;
  }
  const CallFrame& f = t.call(t.call_depth - 1);
  block = f.ret_block_depth;
  loop = f.ret_loop_depth;
}

unsigned clamp_count(unsigned n) {
  return n > kMaxParams ? kMaxParams : n;
}

// Fills a parameter set from the decoded arguments: integer i from id int_base + i, real from
// real_base + i (always evaluated with real arithmetic), text from text_base + i.
void fill_params(ParamSet& p, uint16_t word, bool has_values, int int_base, int real_base,
                 int text_base) {
  // All kMaxParams slots are written, so no value from an earlier call survives past the new
  // counts, and nothing is marked given when has_values is false.
  unsigned ni, nr, nt;
  unpack_param_counts(word, ni, nr, nt);
  p.int_count = static_cast<uint8_t>(ni);
  p.real_count = static_cast<uint8_t>(nr);
  p.text_count = static_cast<uint8_t>(nt);
  p.given = 0;
  for (int i = 0; i < kMaxParams; ++i) {
    bool gi = has_values && i < static_cast<int>(ni) && is_given(int_base + i);
    p.ints[i] = gi ? arg_int(int_base + i) : 0;
    bool gr = has_values && i < static_cast<int>(nr) && is_given(real_base + i);
    p.reals[i] = gr ? arg_real_for_store(real_base + i) : 0.0;
    bool gt = has_values && i < static_cast<int>(nt) && is_given(text_base + i);
    if (gt) {
      p.texts[i].assign(arg_text(text_base + i));
    } else {
      p.texts[i].clear();
    }
    // given holds integer slot i at bit i, real slot i at bit kMaxParams + i and text slot i at
    // bit 2*kMaxParams + i.
    p.given |= (uint64_t{gi} << i) | (uint64_t{gr} << (kMaxParams + i)) |
               (uint64_t{gt} << (2 * kMaxParams + i));
  }
}

// Returns a negative index after reporting, with the name converted from CP932 to UTF-8 for the
// detail.
int find_label_reported(std::string_view name) {
  int index = find_label(name);
  if (index < 0) {
    std::string d = "label '";
    (d += cp932_to_utf8(name)) += "' does not exist";
    set_report_detail(std::move(d));
    report(kErrMissingLabel, true, {name});
  }
  return index;
}

}  // namespace

// Integers come from bits 3..7 and texts from bits 9..13, while reals are bits 0..2 times 4 plus
// bits 14..15; bit 8 is unused. Example: w = 0x4011 gives 2 integers, 5 reals and 0 texts.
void unpack_param_counts(uint16_t w, unsigned& ints, unsigned& reals, unsigned& texts) {
  ints = clamp_count((w >> 3) & 31u);
  reals = clamp_count((w & 7u) * 4 + ((w >> 14) & 3u));
  texts = clamp_count((w >> 9) & 31u);
}

bool jump_to_label(ScriptThread& t, int label_index) {
  const Label* l = label_at(label_index);
  if (!l) {
    report(kErrDamagedCode, true);
    return false;
  }
  // The file switch is tried on a copy, so t stays untouched when the switch or the ip check
  // fails.
  ScriptThread probe;
  probe.file = t.file;
  probe.file_no = t.file_no;
  probe.ip_limit = t.ip_limit;
  if (!switch_thread_file(probe, l->file_no)) return false;
  if (l->ip < 0 || l->ip >= probe.ip_limit) {
    report(kErrDamagedCode, true);
    return false;
  }
  t.file = probe.file;
  t.file_no = probe.file_no;
  t.ip_limit = probe.ip_limit;
  t.ip = l->ip;
  return true;
}

int8_t cmd_goto() {
  ScriptThread& t = thread();
  Records r = records(t);
  int index = -1;
  uint32_t field = r.length(0);
  // A length field at or above the bias holds the label index the loader resolved, which is field
  // minus the bias.
  if (r.count > 0 && field >= cf::kResolvedLabelBias) {
    index = static_cast<int>(field - cf::kResolvedLabelBias);
  } else {
    size_t len = 0;
    const uint8_t* expr = record_expression(r, 0, len);
    // With no record at all, the missing label is reported with an empty name; with a record,
    // record_expression has already reported.
    if (!expr) return r.count > 0 ? -1 : (report(kErrMissingLabel, true, {""}), -1);
    // The buffer is static, so the name is only valid until the next GOTO.
    static char name[kTextBufferSize];
    size_t n = eval_text(cf::kSelTextInt, expr, len, name);
    if (!eval_ok()) return -1;
    index = find_label_reported(std::string_view(name, n));
    if (index < 0) return -1;
  }
  const Label* l = label_at(index);
  if (!l) {
    report(kErrDamagedCode, true);
    return -1;
  }
  uint8_t base_block, base_loop;
  call_base(t, base_block, base_loop);
  // The label's depths are relative to its call level, so the current call's base depths are added
  // and checked against the limit before the thread moves.
  int block = l->block_depth + base_block, loop = l->loop_depth + base_loop;
  if (block > kStackLimit - 1) return too_deep(kCmdIf);
  if (loop > kStackLimit - 1) return too_deep(kCmdLoop);
  if (!jump_to_label(t, index)) return -1;
  t.block_depth = static_cast<uint8_t>(block);
  t.loop_depth = static_cast<uint8_t>(loop);
  return 0;
}

int8_t cmd_call() {
  ScriptThread& t = thread();
  if (decode_arguments(kCmdCall, kDecodeTextSelector3)) return -1;
  // The depth limit is checked before anything else changes.
  if (t.call_depth >= kStackLimit - 1) return too_deep(kCmdCall);
  // The label index the loader resolved, else the label's name.
  const ArgSlot* label = arg_slot(0);
  int index = -1;
  Records r = records(t);
  for (int k = 0; k < r.count; ++k) {
    // The first record with byte 0 equal to zero carries the resolved label index in bytes 2..3;
    // an index of 0 is treated as unresolved and looked up by name.
    if (r.rec[12 * k] != 0) continue;
    index = r.rec[12 * k + 2] | (r.rec[12 * k + 3] << 8);
    break;
  }
  if (index <= 0) {
    std::string_view name = label ? arg_text(0) : std::string_view();
    index = find_label_reported(name);
    if (index < 0) return -1;
  }
  uint16_t word = t.file->data.param_words[static_cast<size_t>(scheduler().current_ip)];
  // Parameters exist when the instruction has more arguments than the label.
  bool has_values = decoded_slot_count() > (label ? 1 : 0);
  CallFrame& here = t.current_call();
  // The return ip, file and line are captured before jump_to_label overwrites them; t.ip is
  // already the instruction after CALL.
  int32_t return_ip = t.ip;
  uint16_t return_file = t.file_no;
  uint32_t line = thread_line(t, scheduler().current_ip);
  if (!jump_to_label(t, index)) return -1;
  CallFrame& next = t.call(t.call_depth + 1);
  // Arguments occupy decoded slots 1.., reals 17.. and texts 33.., since slot 0 is the label.
  fill_params(next.args, word, has_values, 1, 17, 33);
  next.results.clear();
  here.ret_block_depth = t.block_depth;
  here.ret_loop_depth = t.loop_depth;
  here.ret_ip = return_ip;
  here.ret_file = return_file;
  here.call_line = line;
  // The depth rises only after every step above has succeeded.
  ++t.call_depth;
  return 0;
}

int8_t cmd_return() {
  ScriptThread& t = thread();
  // RETURN at the top call level reports in a protected thread; otherwise it deletes the thread's
  // node and stops the run.
  if (t.call_depth == 0) {
    if (t.is_protected) {
      std::string_view name = command_name(kCmdReturn);
      report(kErrUnbalanced, true, {name, name, command_name(kCmdCall)});
      return -1;
    }
    delete_node(scheduler().current_node);
    return -1;
  }
  uint16_t word = t.file->data.param_words[static_cast<size_t>(scheduler().current_ip)];
  bool has_values = t.file->data.arg_counts[static_cast<size_t>(scheduler().current_ip)] > 0;
  if (has_values && decode_arguments(kCmdReturn)) return -1;
  CallFrame& caller = t.call(t.call_depth - 1);
  // Results come from slots 0.., 16.. and 32.., because RETURN has no label argument.
  fill_params(caller.results, word, has_values, 0, 16, 32);
  ScriptThread probe;
  probe.file = t.file;
  probe.file_no = t.file_no;
  probe.ip_limit = t.ip_limit;
  if (!switch_thread_file(probe, caller.ret_file)) return -1;
  int32_t ip = 0;
  if (!checked_target(probe, static_cast<uint32_t>(caller.ret_ip), ip)) return -1;
  // The call depth drops only once the file switch and the return-ip check have both succeeded.
  --t.call_depth;
  t.file = probe.file;
  t.file_no = probe.file_no;
  t.ip_limit = probe.ip_limit;
  t.ip = ip;
  return 0;
}

int8_t cmd_if() {
  ScriptThread& t = thread();
  Records r = records(t);
  if (t.block_depth >= kStackLimit - 1) return too_deep(kCmdIf);
  int32_t end = 0;
  // Record 2's length is the block's end and record 1's is the next branch, where 0 means the end.
  if (!checked_target(t, r.length(2), end)) return -1;
  // The frame is pushed before the condition runs, so ELSE_IF, BLOCK_BREAK and BLOCK_CONTINUE find
  // it; open_ip lets BLOCK_CONTINUE re-run this IF.
  BlockFrame& f = t.block(t.block_depth);
  f.loop_depth = t.loop_depth;
  f.open_ip = scheduler().current_ip;
  f.end_ip = end;
  ++t.block_depth;
  int64_t cond = 0;
  if (!record_int(r, 0, cond) || !eval_ok()) return -1;
  // A true condition falls through into the body, since t.ip already points past IF.
  if (cond != 0) return 0;
  uint32_t next = r.length(1);
  int32_t target = end;
  if (next != 0 && !checked_target(t, next, target)) return -1;
  t.ip = target;
  return 0;
}

int8_t cmd_else_if() {
  ScriptThread& t = thread();
  if (t.block_depth == 0) return outside_block(kCmdElseIf, kCmdIf);
  Records r = records(t);
  // Without records the branch has no condition and its body runs.
  if (r.count == 0) return 0;
  int64_t cond = 0;
  if (!record_int(r, 0, cond) || !eval_ok()) return -1;
  if (cond != 0) return 0;
  uint32_t next = r.length(1);
  int32_t target = 0;
  if (!checked_target(t, next != 0 ? next : t.block(t.block_depth - 1).end_ip, target)) return -1;
  t.ip = target;
  return 0;
}

int8_t cmd_branch_end() {
  ScriptThread& t = thread();
  if (t.block_depth == 0) return outside_block(kCmdBranchEnd, kCmdIf);
  int32_t target = 0;
  // Jumps to the innermost block's end without changing the block depth.
  if (!checked_target(t, t.block(t.block_depth - 1).end_ip, target)) return -1;
  t.ip = target;
  return 0;
}

int8_t cmd_block_end() {
  ScriptThread& t = thread();
  if (t.block_depth == 0) return outside_block(kCmdBlockEnd, kCmdIf);
  --t.block_depth;
  return 0;
}

int8_t cmd_block_break() {
  ScriptThread& t = thread();
  int64_t n = 1;
  if (!count_argument(kCmdBlockBreak, n)) return -1;
  if (n <= 0) return 0;
  if (n > t.block_depth) return outside_block(kCmdBlockBreak, kCmdIf);
  // n counts blocks outward from the innermost. Example: block_depth 3 and n 2 give depth 2, so
  // frame 1's end is the target and the block depth becomes 2, which keeps that frame open; loops
  // opened inside are dropped through the saved loop depth.
  int depth = t.block_depth - static_cast<int>(n) + 1;
  const BlockFrame& f = t.block(depth - 1);
  int32_t target = 0;
  if (!checked_target(t, f.end_ip, target)) return -1;
  t.block_depth = static_cast<uint8_t>(depth);
  t.loop_depth = f.loop_depth;
  t.ip = target;
  return 0;
}

int8_t cmd_block_continue() {
  ScriptThread& t = thread();
  int64_t n = 1;
  if (!count_argument(kCmdBlockContinue, n)) return -1;
  if (n <= 0) return 0;
  if (n > t.block_depth) return outside_block(kCmdBlockContinue, kCmdIf);
  // The target is the IF that opened the frame at index depth, and the depth is set below it so
  // that the IF pushes it afresh. Example: block_depth 3 and n 1 re-run frame 2's IF with the
  // depth at 2.
  int depth = t.block_depth - static_cast<int>(n);
  const BlockFrame& f = t.block(depth);
  int32_t target = 0;
  if (!checked_target(t, f.open_ip, target)) return -1;
  t.block_depth = static_cast<uint8_t>(depth);
  t.loop_depth = f.loop_depth;
  t.ip = target;
  return 0;
}

int8_t cmd_loop() {
  ScriptThread& t = thread();
  Records r = records(t);
  if (t.loop_depth >= kStackLimit - 1) return too_deep(kCmdLoop);
  int32_t end = 0;
  // Record 1's length is the loop's end and record 0 is the count; body_ip is the instruction
  // after LOOP.
  if (!checked_target(t, r.length(1), end)) return -1;
  int64_t count = 0;
  if (!record_int(r, 0, count) || !eval_ok()) return -1;
  LoopFrame& f = t.loop(t.loop_depth);
  f.block_depth = t.block_depth;
  f.body_ip = t.ip;
  f.end_ip = end;
  f.counter = 1;
  f.count = count;
  ++t.loop_depth;
  // A count of 0 still pushes the frame but jumps to the end with counter 0.
  if (count == 0) {
    f.counter = 0;
    t.ip = end;
  }
  return 0;
}

int8_t cmd_loop_end() {
  ScriptThread& t = thread();
  if (t.loop_depth == 0) {
    report(kErrLoopEnd, true);
    return -1;
  }
  LoopFrame& f = t.loop(t.loop_depth - 1);
  // A count of -1 repeats without limit. Example: with count 3, the counter goes 1 to 2, then 2 to
  // 3, and then 3 < 3 closes the loop, so the body runs three times; any other count below 1 gives
  // one pass.
  if (f.count == -1 || f.counter < f.count) {
    f.counter = f.counter + 1;
    int32_t body = 0;
    if (!checked_target(t, static_cast<uint32_t>(f.body_ip), body)) return -1;
    t.ip = body;
    // Each repeat restores the block depth the loop started with, dropping blocks left open in the
    // body.
    t.block_depth = f.block_depth;
    return 0;
  }
  f.counter = 0;
  f.count = 0;
  f.body_ip = 0;
  --t.loop_depth;
  return 0;
}

int8_t cmd_loop_break() {
  ScriptThread& t = thread();
  int64_t n = 1;
  if (!count_argument(kCmdLoopBreak, n)) return -1;
  if (n <= 0) return 0;
  if (n > t.loop_depth) return outside_block(kCmdLoopBreak, kCmdLoop);
  // Example: loop_depth 2 and n 2 give depth 1 and frame 0. Zeroing counter and count leaves the
  // frame open at that depth, but a LOOP_END on it then finds counter not below count and closes
  // it.
  int depth = t.loop_depth - static_cast<int>(n) + 1;
  LoopFrame& f = t.loop(depth - 1);
  int32_t target = 0;
  if (!checked_target(t, static_cast<uint32_t>(f.end_ip), target)) return -1;
  f.counter = 0;
  f.count = 0;
  t.loop_depth = static_cast<uint8_t>(depth);
  t.block_depth = f.block_depth;
  t.ip = target;
  return 0;
}

int8_t cmd_loop_continue() {
  ScriptThread& t = thread();
  int64_t n = 1;
  if (!count_argument(kCmdLoopContinue, n)) return -1;
  if (n <= 0) return 0;
  if (n > t.loop_depth) return outside_block(kCmdLoopContinue, kCmdLoop);
  // Same target as LOOP_BREAK but the counter is kept, so the loop's end decides whether to
  // repeat.
  int depth = t.loop_depth - static_cast<int>(n) + 1;
  const LoopFrame& f = t.loop(depth - 1);
  int32_t target = 0;
  if (!checked_target(t, static_cast<uint32_t>(f.end_ip), target)) return -1;
  t.loop_depth = static_cast<uint8_t>(depth);
  t.block_depth = f.block_depth;
  t.ip = target;
  return 0;
}

int8_t cmd_wait() {
  ScriptThread& t = thread();
  if (decode_arguments(kCmdWait)) return -1;
  int64_t frames = is_given(0) ? arg_int(0) : 0;
  if (frames > 0) {
    // Frames take precedence over milliseconds and are capped at INT32_MAX; returning 1 ends the
    // thread's run.
    t.wait_frames = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    return 1;
  }
  int64_t ms = is_given(1) ? arg_int(1) : 0;
  if (ms > 0) {
    // The 32-bit addition wraps with the tick counter.
    uint32_t until = scheduler_ticks() + static_cast<uint32_t>(ms);
    t.wait_until = until == 0 ? 1 : until;  // 0 means "no wait"
    return 1;
  }
  return 0;
}

int8_t cmd_end_program() {
  if (decode_arguments(kCmdEndProgram)) return -1;
  // Only the low byte of argument 0 is kept.
  if (is_given(0)) engine().restart_on_exit = static_cast<uint8_t>(arg_int(0) & 0xFF);
  // Returns 0; run_thread's loop ends on the stop flag instead.
  request_stop();
  return 0;
}

int8_t cmd_label_exists() {
  if (decode_arguments(kCmdLabelExists)) return -1;
  if (!is_given(2)) return 0;
  const ArgSlot* target = arg_slot(1);
  // Nothing is stored unless argument 1 names a target variable; an absent name stores 0.
  if (!target || target->target_var < 0) return 0;
  int64_t found = is_given(0) && find_label(arg_text(0)) >= 0 ? 1 : 0;
  store_int(target->target_var, target->target_index, found);
  return 0;
}

// Does nothing when run.
int8_t cmd_label_mark() {
  return 0;
}

}  // namespace zv
