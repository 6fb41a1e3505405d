// The commands that create, delete and inspect script objects.
#include <algorithm>

#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/labels.h"
#include "script/scheduler.h"
#include "script/script_thread.h"
#include "script/variables.h"

namespace zv {
namespace {

// Command codes passed to decode_arguments and used for command_name in reports.
constexpr int kCodeStart = 95;
constexpr int kCodeDelete = 96;
constexpr int kCodeGet = 97;

ObjectNode* script_root() {
  return object_tree(TreeKind::Scripts).root;
}

// Resolves argument 0 as a script object path; false after a report. `given` is false when the
// argument is absent or empty (the current object is meant).
bool object_path(int code, ResolvedPath& path, bool& given) {
  given = is_given(0) && !arg_text(0).empty();
  if (!given) return true;
  // A relative path is resolved against the script tree's base path; a resolve failure has already
  // reported.
  return resolve_path(arg_text(0), object_tree(TreeKind::Scripts).base_path, path);
}

ObjectNode* find_object(const ResolvedPath& path, bool given) {
  // An absent path means the object the scheduler is running now.
  if (!given) return scheduler().current_node;
  return find_node(script_root(), path.path, FindMode::Exact, false);
}

// Points a thread at a label: file, position, fresh stacks and parameters.
bool start_at_label(ScriptThread& t, int label) {
  // When the jump fails the thread keeps its old state, because nothing below has run yet.
  if (!jump_to_label(t, label)) return false;
  const Label* l = label_at(label);
  // Block and loop depths come from the label so the thread resumes at the label's nesting, while
  // any call frames are dropped.
  t.block_depth = l->block_depth;
  t.loop_depth = l->loop_depth;
  t.call_depth = 0;
  t.wait_frames = 0;
  t.wait_until = 0;
  t.clear_params();
  // Arguments 4 to 13 set integer parameters 0 to 9, and arguments 14 to 23 set real parameters
  // from their integer values. Parameters not given stay as clear_params left them.
  for (int i = 0; i < 10; ++i) {
    if (is_given(4 + i)) t.int_params[i] = arg_int(4 + i);
    if (is_given(14 + i)) t.real_params[i] = static_cast<double>(arg_int(14 + i));
  }
  return true;
}

// Writes an answer into argument 1's target.
void store_answer_int(int64_t value) {
  // Writes only when argument 1 names a variable; otherwise the answer is dropped.
  const ArgSlot* s = arg_slot(1);
  if (s && s->target_var >= 0) store_int(s->target_var, s->target_index, value);
}
void store_answer_text(std::string_view value) {
  const ArgSlot* s = arg_slot(1);
  if (s && s->target_var >= 0) store_text(s->target_var, s->target_index, value);
}
// Answer for a missing object: empty text into a text target, 0 into any other.
void store_nothing() {
  const ArgSlot* s = arg_slot(1);
  if (!s || s->target_var < 0) return;
  const Variable* v = variable(s->target_var);
  if (v && v->type == kVarText) {
    store_text(s->target_var, s->target_index, {});
  } else {
    store_int(s->target_var, s->target_index, 0);
  }
}

}  // namespace

int8_t cmd_thread_start() {
  if (decode_arguments(kCodeStart)) return -1;
  ResolvedPath path;
  bool given = false;
  if (!object_path(kCodeStart, path, given)) return -1;
  std::string_view shown = given ? arg_text(0) : std::string_view();
  // A group path cannot be started.
  if (given && path.is_group) {
    report(kErrThreadGroup, true, {command_name(kCodeStart), shown});
    return -1;
  }
  ObjectNode* node = find_object(path, given);
  bool immediate = is_given(37);
  // With argument 37 given, argument 3 is the run-again limit rather than an order-key change.
  bool keyed = is_given(3) && !immediate;
  int op = keyed ? arg_slot(3)->op : 0;
  // An existing object's order key is changed in place before the label is checked.
  if (node && keyed) set_order_key(node, apply_operator(op, node->order_key, arg_int(3), 1));
  bool has_label = is_given(34);
  // Without a label the object must already exist.
  if (!node && !has_label) {
    report(kErrNoThread, true, {command_name(kCodeStart), shown});
    return -1;
  }
  if (has_label) {
    int label = find_label(arg_text(34));
    if (label < 0) {
      report(kErrMissingLabel, true, {arg_text(34)});
      return -1;
    }
    if (!node) {
      // A new object's key is the operator applied with 1 as the base value, or 1 when no key is
      // given.
      int64_t key = keyed ? apply_operator(op, 1, arg_int(3), 1) : 1;
      node = create_node(script_root(), path.path, false, key, TreeKind::Scripts);
      if (!node || !attach_thread(*node)) return -1;
    }
    // The label start happens before argument 35's state is restored below, so the restored state
    // replaces what the label set.
    if (!start_at_label(*thread_of(node), label)) return -1;
  }
  ScriptThread& t = *thread_of(node);
  // Any nonzero value is stored as 1.
  if (is_given(1)) t.run_switch_1 = static_cast<uint8_t>(arg_int(1) != 0);
  if (is_given(2)) t.run_switch_2 = static_cast<uint8_t>(arg_int(2) != 0);
  if (is_given(35) && restore_thread_state(t, arg_text(35), command_name(kCodeStart)) != 0) {
    return -1;
  }
  if (immediate) {
    // Asks the scheduler to run again in this turn; argument 3, when given, sets its limit.
    scheduler().run_again = 1;
    if (is_given(3)) scheduler().run_again_limit = arg_int(3);
  }
  return 0;
}

int8_t cmd_thread_delete() {
  if (decode_arguments(kCodeDelete)) return -1;
  ResolvedPath path;
  bool given = false;
  if (!object_path(kCodeDelete, path, given)) return -1;
  ObjectNode* node = find_object(path, given);
  ScriptThread* t = thread_of(node);
  // The "SYSTEM" path and protected threads are refused before the object's existence is checked.
  if ((given && path.path == "SYSTEM") || (t && t->is_protected)) {
    report(kErrProtectedThread, true, {command_name(kCodeDelete)});
    return -1;
  }
  if (!node) {
    report(kErrNoThread, true,
           {command_name(kCodeDelete), given ? arg_text(0) : std::string_view()});
    return -1;
  }
  // Compared by identity: deleting the running object or a group holding it ends the turn.
  bool ends_turn = deletes_current(node);
  delete_node(node);
  // -1 tells the caller to end the current turn.
  return ends_turn ? -1 : 0;
}

int8_t cmd_thread_get() {
  if (decode_arguments(kCodeGet)) return -1;
  ResolvedPath path;
  bool given = false;
  if (!object_path(kCodeGet, path, given)) return -1;
  ObjectNode* node = find_object(path, given);
  ScriptThread* t = thread_of(node);
  // A missing object or thread is not an error: the target receives 0 or empty text.
  if (!node || !t) {
    store_nothing();
    return 0;
  }
  bool running = node == scheduler().current_node;
  // A running thread's position comes from the scheduler. Another thread's is the one before its
  // stored ip, and never below 0.
  int32_t ip = running ? scheduler().current_ip : std::max(t->ip - 1, 0);
  bool in_call = t->call_depth > 0;
  // Ids 9, 10 and 11 describe call frame 0 while the thread is inside a call, and the thread's own
  // position otherwise.
  const CallFrame* outer = in_call ? &t->call(0) : nullptr;
  // Only the first given id in this order is answered, because the loop returns after handling it.
  // Id 2 answers 1 for an existing object.
  static constexpr int kOrder[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};
  for (int id : kOrder) {
    if (!is_given(id)) continue;
    switch (id) {
      case 2:
        store_answer_int(1);
        break;
      case 3:
        store_answer_int(t->run_switch_1);
        break;
      case 4:
        store_answer_int(t->run_switch_2);
        break;
      case 5:
        store_answer_int(node->order_key);
        break;
      case 6:
        store_answer_text(script_file_name(t->file_no));
        break;
      case 9:
        store_answer_text(script_file_name(outer ? outer->ret_file : t->file_no));
        break;
      case 8:
        store_answer_int(thread_line(*t, ip));
        break;
      case 11:
        store_answer_int(outer ? outer->call_line : thread_line(*t, ip));
        break;
      case 12:
        store_answer_int(t->text_block[0]);
        break;
      case 13:
        store_answer_int(t->text_block[1]);
        break;
      case 16:
        store_answer_int(t->block_depth);
        break;
      case 17:
        store_answer_int(t->call_depth);
        break;
      case 18:
        store_answer_int(t->loop_depth);
        break;
      case 7:
        store_answer_int(t->file_no);
        break;
      case 10:
        store_answer_int(outer ? outer->ret_file : t->file_no);
        break;
      case 19: {
        std::string text = thread_state_text(*t);
        // THREAD_START reads it back through a 4096-byte argument: never hand out a text that
        // would come back cut.
        if (text.size() > kMaxTextBytes) {
          report(kErrCompiledFile, true);
          return -1;
        }
        store_answer_text(text);
        break;
      }
    }
    return 0;
  }
  return 0;
}

}  // namespace zv
