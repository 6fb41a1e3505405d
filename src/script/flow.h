// Flow-control and call commands: jumps, calls with typed parameters and results, returns,
// conditional blocks, counted loops, waits, ending the program and label queries. Jump targets
// are instruction indices the compiler stores in the length field of extra argument records;
// every target is checked against the file before the thread moves.
#pragma once

#include <cstdint>

#include "script/script_thread.h"

namespace zv {

int8_t cmd_goto();            // 42
int8_t cmd_call();            // 43
int8_t cmd_return();          // 79
int8_t cmd_if();              // 44
int8_t cmd_else_if();         // 11
int8_t cmd_branch_end();      // 45
int8_t cmd_block_end();       // 48
int8_t cmd_block_break();     // 46
int8_t cmd_block_continue();  // 47
int8_t cmd_loop();            // 55
int8_t cmd_loop_end();        // 58
int8_t cmd_loop_break();      // 56
int8_t cmd_loop_continue();   // 57
int8_t cmd_wait();            // 104
int8_t cmd_end_program();     // 13
int8_t cmd_label_exists();    // 52
int8_t cmd_label_mark();      // 51

// The parameter counts of a CALL or RETURN parameter-count word, each at most kMaxParams.
void unpack_param_counts(uint16_t word, unsigned& ints, unsigned& reals, unsigned& texts);

// Moves a thread to a label: switches the file, checks the index against it, sets ip. The
// depths are the caller's business. False after a report.
bool jump_to_label(ScriptThread& t, int label_index);

}  // namespace zv
