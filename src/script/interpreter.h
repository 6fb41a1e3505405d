// The interpreter step the scheduler calls: runs one thread's instructions until a handler ends
// its turn. Every fetch checks the instruction index against the thread's file.
#pragma once

#include <cstdint>

#include "script/script_thread.h"

namespace zv {

void run_thread(ScriptThread& t);

// The code of the instruction being run (or -1).
int current_instruction_code();

// The source line of instruction ip of the thread's file (0 outside it): the loader's line_of.
uint32_t instruction_line(const ScriptThread& t, int32_t ip);

// The engine's pause (inactive main window, dragged title bar). While is_paused() is true an
// instruction waits: pause_step() pumps the messages and sleeps a little, and returns false when
// the program is quitting (the instruction then ends the turn without running).
struct PauseHooks {
  bool (*is_paused)() = nullptr;
  bool (*pause_step)() = nullptr;
};
PauseHooks& pause_hooks();

// Installs run_thread as the scheduler's runner, the loader's file routines for threads and the
// script position of error reports.
void install_interpreter();

}  // namespace zv
