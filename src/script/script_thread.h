// A script thread: the payload of a script object. It has its own instruction pointer into the
// current script file, three stacks (blocks, calls, loops), the wait state and its parameters.
// The interpreter runs one thread at a time; the scheduler decides which and when.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/object_tree.h"

namespace zv {

struct ScriptFile;  // a loaded instruction file, defined by the loader

constexpr int kStackLimit = 64;  // frames per stack; depth 64 is the overflow error
constexpr int kMaxParams = 16;   // parameters of each kind per call level or thread
constexpr int kThreadTextCount = 16;

struct BlockFrame {
  uint8_t loop_depth = 0;  // loop depth at entry
  int32_t open_ip = 0;     // the opening instruction
  int32_t end_ip = 0;      // the block's end instruction
};

struct LoopFrame {
  uint8_t block_depth = 0;  // block depth at entry
  int32_t body_ip = 0;      // first body instruction
  int32_t end_ip = 0;       // the loop's end instruction
  int64_t counter = 0;
  int64_t count = 0;  // -1: endless
};

// Typed values passed to a call level (arguments) or returned to it (results).
struct ParamSet {
  uint8_t int_count = 0;
  uint8_t real_count = 0;
  uint8_t text_count = 0;
  // Which values were given, one bit each: integer i at bit i, real i at bit 16 + i, text i at
  // bit 32 + i (the order of the given flags' element numbers), so a call sets one word.
  uint64_t given = 0;
  std::array<int64_t, kMaxParams> ints{};
  std::array<double, kMaxParams> reals{};
  std::array<std::string, kMaxParams> texts;

  // Flag n of the given flags (0 to 47); 0 outside them.
  int64_t given_flag(uint64_t n) const {
    return n < 3 * kMaxParams ? static_cast<int64_t>((given >> n) & 1) : 0;
  }
  void clear();
};
static_assert(3 * kMaxParams <= 64, "the given flags fit one word");

struct CallFrame {
  // Used when the level above returns into this one.
  uint8_t ret_block_depth = 0;
  uint8_t ret_loop_depth = 0;
  int32_t ret_ip = 0;
  uint16_t ret_file = 0;
  uint32_t call_line = 0;
  ParamSet args;     // received by this level
  ParamSet results;  // returned to this level by the last RETURN from above
};

struct ScriptThread {
  uint64_t last_pass = 0;  // scheduler pass in which the thread last ran
  uint8_t is_protected = 0;
  uint8_t text_ended = 0;
  uint32_t text_block[2] = {0, 0};
  uint8_t run_switch_1 = 1;
  uint8_t run_switch_2 = 1;
  int32_t wait_frames = 0;
  uint32_t wait_until = 0;  // tick to wait for, 0 when none

  int32_t ip = 0;  // next instruction in the current file
  // The current script file as the loader set it (switch_thread_file), its number and its
  // instruction count; running at or past ip_limit is a fatal report, never a wild fetch.
  const ScriptFile* file = nullptr;
  uint16_t file_no = 0;
  int32_t ip_limit = 0;

  uint8_t block_depth = 0;
  uint8_t call_depth = 0;
  uint8_t loop_depth = 0;
  // Allocated on first use, then kept.
  std::unique_ptr<std::array<BlockFrame, kStackLimit>> blocks;
  std::unique_ptr<std::array<CallFrame, kStackLimit>> calls;
  std::unique_ptr<std::array<LoopFrame, kStackLimit>> loops;

  std::array<int64_t, kMaxParams> int_params{};
  std::array<double, kMaxParams> real_params{};
  std::array<std::string, kThreadTextCount> text_params;

  BlockFrame& block(int i);
  CallFrame& call(int i);
  LoopFrame& loop(int i);
  // The frame of the current call level (level 0 is the thread itself).
  CallFrame& current_call() { return call(call_depth); }
  void clear_params();
};

// Frees the payload of a script object (the destroy routine of the script tree).
void destroy_script_payload(ObjectNode& node);
// Creates a thread record as the payload of a script object.
ScriptThread* attach_thread(ObjectNode& node);

// The object trees as a script machine needs them: the four roots (when missing), the script
// tree's payload routine and running check, and SYSTEM's protected thread. 0, or the reported
// error code.
int create_script_roots();
inline ScriptThread* thread_of(const ObjectNode* node) {
  return node ? static_cast<ScriptThread*>(node->payload) : nullptr;
}

// Process-wide interpreter and scheduler state.
struct SchedulerState {
  ScriptThread* current_thread = nullptr;
  ObjectNode* current_node = nullptr;
  int32_t current_ip = 0;  // the instruction being run
  uint64_t run_again = 0;
  int64_t run_again_limit = 0;  // 0: none
  bool debug_mode = false;
  uint64_t debug_instruction_count = 0;
  uint8_t corner_mask = 0;
};
extern SchedulerState g_scheduler_state;
inline SchedulerState& scheduler() {
  return g_scheduler_state;
}

// What the loader provides to threads, as a table of routines so the scheduler and the flow
// commands work (and are testable) before and without real instruction files.
struct ScriptFileHooks {
  // Loads file n when needed, then points t.file, t.file_no and t.ip_limit at it. False when the
  // file cannot be loaded (already reported).
  bool (*switch_file)(ScriptThread& t, int file_no) = nullptr;
  int (*file_count)() = nullptr;
  std::string_view (*file_name)(int file_no) = nullptr;  // source name for reports
  uint32_t (*line_of)(const ScriptThread& t, int32_t ip) = nullptr;
};
extern ScriptFileHooks g_script_file_hooks;
inline ScriptFileHooks& script_file_hooks() {
  return g_script_file_hooks;
}

// Calls switch_file unless the thread is already in that file. Checks the number against the
// script count first (error 900000). Returns false on failure (reported).
bool switch_thread_file(ScriptThread& t, int file_no);
int script_file_count();
std::string_view script_file_name(int file_no);
uint32_t thread_line(const ScriptThread& t, int32_t ip);

// THREAD_START (95), THREAD_DELETE (96), THREAD_GET (97).
int8_t cmd_thread_start();
int8_t cmd_thread_delete();
int8_t cmd_thread_get();

// Thread state text (THREAD_GET 19 / THREAD_START 35): stacks, ip and file name as letters a-p.
std::string thread_state_text(const ScriptThread& t);
// Restores from a state text; every field is checked. Returns 0 on success or the error code:
// 900000 for a malformed text (reported here), 102130 for a file name not in the list (reported
// with command_name). On failure the thread is unchanged.
int restore_thread_state(ScriptThread& t, std::string_view text, std::string_view command_name);

}  // namespace zv
