/*
 * Runs one script thread's instructions. run_thread makes the thread current and loops until a
 * stop is requested, a handler returns nonzero, or ip leaves the file, which is reported. When the
 * file is prepared and neither pause nor debug mode is on, it first runs quick forms, then
 * dispatches the instruction they stopped at to its command handler. t.ip is advanced before each
 * handler, so jumping handlers overwrite it and the others fall through. install_interpreter hands
 * run_thread, the position source and the file hooks to the script system.
 */
#include "script/interpreter.h"

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/quick_commands.h"
#include "script/scheduler.h"
#include "script/script_system.h"

namespace zv {
namespace {

// -1 whenever no instruction is being dispatched.
int g_current_code = -1;
PauseHooks g_pause_hooks;

// The pause wrapper: waits while the engine is paused, then runs the handler.
int8_t run_paused(CommandHandler handler) {
  PauseHooks& p = g_pause_hooks;
  // Each pause step runs while paused; a stop request, a missing step hook or a step returning
  // false returns 1 without running the handler.
  while (p.is_paused && p.is_paused()) {
    if (stop_requested() || !p.pause_step || !p.pause_step()) return 1;
  }
  return handler();
}

bool report_position(std::string& file, uint32_t& line) {
  const SchedulerState& s = scheduler();
  const ScriptThread* t = s.current_thread;
  if (!t || !t->file) return false;
  // Past the end, the position is the last instruction's.
  int32_t ip = s.current_ip;
  // Example: a file of 10 instructions whose current_ip is 10 reports the position of instruction
  // 9.
  if (ip == t->file->data.count && ip > 0) --ip;
  file = std::string(source_name(t->file->data, ip, script_file_name(t->file_no)));
  line = thread_line(*t, ip);
  return true;
}

bool switch_file(ScriptThread& t, int n) {
  if (!load_script_file(n)) return false;
  const ScriptFile* f = loaded_script_file(n);
  t.file = f;
  t.file_no = static_cast<uint16_t>(n);
  t.ip_limit = f->data.count;
  return true;
}
int file_count() {
  return static_cast<int>(script_list().names.size());
}
std::string_view file_name(int n) {
  return script_list().names[static_cast<size_t>(n)];
}
}  // namespace

uint32_t instruction_line(const ScriptThread& t, int32_t ip) {
  if (!t.file || ip < 0 || ip >= t.file->data.count) return 0;
  return t.file->data.lines[static_cast<size_t>(ip)];
}

PauseHooks& pause_hooks() {
  return g_pause_hooks;
}

int current_instruction_code() {
  return g_current_code;
}

void run_thread(ScriptThread& t) {
  SchedulerState& s = scheduler();
  const std::atomic<bool>& stop = engine().stop_requested;
  const PauseHooks& p = g_pause_hooks;
  // The previous current thread is restored at the end, so nested runs unwind correctly.
  ScriptThread* previous = s.current_thread;
  s.current_thread = &t;
  auto paused = [&p] { return p.is_paused && p.is_paused(); };
  auto leave_loop = [&] { return stop.load(std::memory_order_relaxed) || paused(); };
  while (!stop.load(std::memory_order_relaxed)) {
    const ScriptFile* f = t.file;
    int32_t ip = t.ip;
    if (!f || ip < 0 || ip >= f->data.count) {
      s.current_ip = ip;
      g_current_code = -1;
      // ip equal to the count means execution fell off the end, and that case gets an explanatory
      // detail.
      if (f && ip == f->data.count) {
        std::string d = cp932_to_utf8(script_file_name(t.file_no));
        d += " ran past its last instruction: END_PROGRAM missing?";
        set_report_detail(std::move(d));
      }
      report(kErrUnboundCode);
      break;
    }
    // Sampled once per instruction and used both to skip the quick forms and to route the handler
    // through run_paused.
    const bool pause = paused();
    // A run of quick forms; the instruction it stops at goes through its general handler (or,
    // past the end or after a stop, back to the checks above).
    if (!pause && !s.debug_mode && f->prepared.ready) {
      const int32_t from = ip;
      ip = run_quick_forms(t, *f, ip, leave_loop);
      if (ip != from) {
        t.ip = ip;
        // Continuing sends an end-of-file ip back to the checks above, and a stop or pause back to
        // the loop test.
        if (ip >= f->data.count || leave_loop()) continue;
      }
    }
    t.ip = ip + 1;
    const uint8_t code = f->data.codes[static_cast<size_t>(ip)];
    s.current_ip = ip;
    g_current_code = code;
    if (s.debug_mode) debug_instruction_tick();
    const CommandHandler h = handler_for_code(code);
    // Any nonzero result, whether a yield, an error or an end, ends this run.
    const int8_t result = pause ? run_paused(h) : h();
    if (result != 0) break;
  }
  g_current_code = -1;
  s.current_thread = previous;
}

void install_interpreter() {
  set_thread_runner(run_thread);
  set_script_position_source(report_position);
  ScriptFileHooks& h = script_file_hooks();
  h.switch_file = switch_file;
  h.file_count = file_count;
  h.file_name = file_name;
  h.line_of = instruction_line;
}

}  // namespace zv
