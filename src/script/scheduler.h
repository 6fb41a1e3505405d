// The scheduler: once per pass it walks the script object tree from the top child to the bottom
// one, depth first into groups, and gives every ready thread its turn. The frame loop repeats
// passes while a thread asks for a run-again pass (THREAD_START with its immediate switch).
#pragma once

#include <cstdint>

#include "core/object_tree.h"
#include "script/script_thread.h"

namespace zv {

// Runs one thread's instructions until a handler ends its turn (the interpreter's routine).
using ThreadRunner = void (*)(ScriptThread& t);
void set_thread_runner(ThreadRunner runner);

// What the scheduler needs from other subsystems; any routine left empty has a default from the
// platform (its clock; its pointer on the desktop and the desktop's size; its message box).
struct SchedulerHooks {
  uint32_t (*ticks)() = nullptr;
  // Pointer position in screen pixels and the screen size; false when unknown.
  bool (*pointer_on_screen)(int& x, int& y, int& screen_w, int& screen_h) = nullptr;
  // Asks whether to stop after the four-corner gesture; true for Yes.
  bool (*confirm_corner_abort)() = nullptr;
  // The text clearing a thread gets before its turn after TEXT_END.
  void (*clear_text)() = nullptr;
};
SchedulerHooks& scheduler_hooks();
uint32_t scheduler_ticks();

// Walks the children of `group`. Returns true when the program must stop.
bool run_scheduler(ObjectNode* group);

// One frame's scheduling: clear the run-again request, count the pass, walk the script tree,
// repeat while run-again was requested; dead nodes are freed afterwards. Returns true when the
// program must stop.
bool run_scheduler_passes();

// Called by the interpreter for every instruction in debug mode: counts it and every 1024
// instructions checks the pointer against the four screen corners; when it has visited all
// four, asks whether to stop.
void debug_instruction_tick();

// Ends the current turn when the deleted node is the running object or one of its ancestors.
bool deletes_current(const ObjectNode* node);

}  // namespace zv
