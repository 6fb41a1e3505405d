/*
 * Computes system variables 0 to 999 on each read and applies writes to them, choosing by id: a
 * registered provider takes the id first, otherwise a switch reads the engine, the scheduler, the
 * current thread's call frame or the object trees, then key ids go through the key-code mapping,
 * and any other integer id falls back to a plain store. install_system_variables puts these
 * routines into the variable table's hooks, and it and every provider change refresh
 * call_level_view so a fast path knows whether ids 53 and 60 still read straight from the call
 * frames. Key frame counters and press counts live in local arrays unless a KeyStateProvider
 * supplies them. cmd_engine_info answers ENGINE_INFO from the script list.
 */
#include "script/system_vars.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/command_codes.h"
#include "common/cp932.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "script/variables.h"

namespace zv {
namespace {

// valid_id keeps every id inside this bound, so the provider table and the integer store are
// indexed in range.
constexpr int kIdCount = 1000;

// One entry per id; an entry whose routines are all null leaves the built-in value in place.
std::array<SystemVariableProvider, kIdCount> g_providers;
std::vector<std::string> g_names;
// Taken once by install_system_variables; id 0 reads it at elements 8 to 15.
platform::LocalTime g_start_time;
// Plain values that later subsystems own, kept here so a script reads back what it wrote until
// the owner registers (window events, last menu command, last key, mouse event).
std::array<int64_t, kIdCount> g_int_store{};
std::array<std::string, 2> g_text_buffers;  // ids 122 and 123

// Frame counters and press counts by key code (ids 144, 150 to 417), kept here until the input
// subsystem registers for those ids. Without it no key is ever down, so a frame counter written
// keeps only what an up key can show: a value below 0, anything else becomes 0.
constexpr int kKeyCodes = 1024;
// Joystick key codes start at 384, with 36 per joystick: 4 directions, then 32 buttons. The
// highest is 384 + 36 x 15 + 4 + 31 = 959, below kKeyCodes.
constexpr int kJoysticks = 16;
constexpr int kJoystickFirstKey = 384;
constexpr int kKeysPerJoystick = 36;
constexpr int kJoystickButtons = 32;
std::array<int64_t, kKeyCodes> g_key_counters{};
std::array<int64_t, kKeyCodes> g_key_presses{};
// All routines are null until provide_key_state; each routine that is set replaces the local array
// for its kind.
KeyStateProvider g_key_state;

bool valid_id(int id) {
  return id >= 0 && id < kIdCount;
}

// Negative elements fail too, so every element index from a script goes through this before
// indexing.
bool in_range(int64_t element, int64_t count) {
  return element >= 0 && element < count;
}

// Null when no thread runs; otherwise the frame at the thread's current call depth.
const CallFrame* current_frame() {
  ScriptThread* t = scheduler().current_thread;
  return t ? &t->current_call() : nullptr;
}

// Given flags by the argument ids of CALL (integers 1-16, reals 17-32, texts 33-48) or RETURN
// (0-15, 16-31, 32-47).
int64_t given_flag(const ParamSet& p, int64_t element, int first_id) {
  // The subtraction is unsigned, so an element below first_id wraps to a huge number and reads 0.
  // For CALL, element 1 maps to bit 0 and element 0 reads 0.
  return p.given_flag(static_cast<uint64_t>(element) - static_cast<uint64_t>(first_id));
}

// Indices at or past the count given by the call read 0, not whatever is left in the array.
int64_t param_int(const ParamSet& p, int64_t i) {
  return in_range(i, p.int_count) ? p.ints[i] : 0;
}
double param_real(const ParamSet& p, int64_t i) {
  return in_range(i, p.real_count) ? p.reals[i] : 0.0;
}
std::string param_text(const ParamSet& p, int64_t i) {
  return in_range(i, p.text_count) ? p.texts[i] : std::string();
}

// Parts 0 to 7 are year, month, day, weekday, hour, minute, second, millisecond; any other part is
// 0.
int64_t time_part(const platform::LocalTime& t, int64_t part) {
  switch (part) {
    case 0:
      return t.year;
    case 1:
      return t.month;
    case 2:
      return t.day;
    case 3:
      return t.weekday;
    case 4:
      return t.hour;
    case 5:
      return t.minute;
    case 6:
      return t.second;
    case 7:
      return t.millisecond;
  }
  return 0;
}

// Headless runs report fixed figures, so that their dumps repeat exactly.
constexpr int64_t kHeadlessMemoryTotal = int64_t{8} << 30;
constexpr int64_t kHeadlessMemoryAvailable = int64_t{6} << 30;

// Id 5 gives the total, 7 the available amount, and 6 the percentage in use; a failed platform
// query makes all three read 0.
int64_t memory_value(int id) {
  int64_t total = kHeadlessMemoryTotal, available = kHeadlessMemoryAvailable;
  if (!engine().headless && !platform::memory_status(total, available)) return 0;
  if (id == 5) return total;
  if (id == 7) return available;
  return (total - available) * 100 / total;
}

// The highest index from 1 up whose entry is not empty, so trailing empty entries are not counted
// and entry 0 is skipped. For {"game", "a", "", "b", ""} the count is 3.
int64_t command_line_count() {
  const auto& cl = engine().command_line;
  int64_t n = 0;
  for (size_t i = 1; i < cl.size(); ++i) {
    if (!cl[i].empty()) n = static_cast<int64_t>(i);
  }
  return n;
}

// The innermost loop is at loop_depth - 1; outside any loop this reads 0.
int64_t loop_counter() {
  ScriptThread* t = scheduler().current_thread;
  if (!t || t->loop_depth == 0) return 0;
  return t->loop(t->loop_depth - 1).counter;
}

// Folder paths are held as UTF-8 and handed to scripts in code page 932.
std::string folder_text(const std::string& utf8) {
  return utf8_to_cp932(utf8);
}

// Operator codes: 0 assigns, 1 to 4 add, subtract, multiply and divide through the wrapping
// helpers; an unknown code keeps the old value.
int64_t apply_int_op(int op, int64_t old, int64_t v) {
  switch (op) {
    case 0:
      return v;
    case 1:
      return wrap_add(old, v);
    case 2:
      return wrap_sub(old, v);
    case 3:
      return wrap_mul(old, v);
    case 4:
      return wrap_div(old, v, old);
  }
  return old;
}

// The same codes as apply_int_op; dividing by zero keeps the old value.
double apply_real_op(int op, double old, double v) {
  switch (op) {
    case 0:
      return v;
    case 1:
      return old + v;
    case 2:
      return old - v;
    case 3:
      return old * v;
    case 4:
      return v == 0.0 ? old : old / v;
  }
  return old;
}

// The slot is not checked here. Callers derive it from the id: 150 to 278 and 284 to 412 give
// slots 0 to 128, and 418 to 545 give 0 to 127.
int key_table_entry(int slot) {
  return command_table().key_table[static_cast<size_t>(slot)];
}

// The key code a key id names with its index, or -1 outside the key space: 144 a code given as
// the index (1 and up); 150 + i, 284 + i the key of key-table entry i; the joystick ids a
// direction of joystick `element` (279 to 282, 413 to 416, 546 to 549) or button n = 32 x
// joystick + button (283, 417, 550).
int key_code_of(int id, int64_t element) {
  // Element 0 and elements of 1024 and up name no key.
  if (id == 144) return element > 0 && element < kKeyCodes ? static_cast<int>(element) : -1;
  if (id >= 150 && id <= 278) return key_table_entry(id - 150);
  if (id >= 284 && id <= 412) return key_table_entry(id - 284);
  int direction = -1;
  if (id >= 279 && id <= 282) direction = id - 279;
  if (id >= 413 && id <= 416) direction = id - 413;
  if (id >= 546 && id <= 549) direction = id - 546;
  if (direction >= 0) {
    if (!in_range(element, kJoysticks)) return -1;
    // For example, joystick 2, direction 1 gives 384 + 36 x 2 + 1 = 457.
    return kJoystickFirstKey + kKeysPerJoystick * static_cast<int>(element) + direction;
  }
  if (id == 283 || id == 417 || id == 550) {
    if (!in_range(element, int64_t{kJoysticks} * kJoystickButtons)) return -1;
    const int n = static_cast<int>(element);
    // The element packs joystick and button; element 70 is joystick 2, button 6, giving 384 + 72 +
    // 4 + 6 = 466.
    return kJoystickFirstKey + kKeysPerJoystick * (n / kJoystickButtons) + 4 + n % kJoystickButtons;
  }
  return -1;
}

// Ids 284 to 417 read press counts; 144 and 150 to 283 read frame counters.
bool is_press_count(int id) {
  return (id >= 284 && id <= 412) || (id >= 413 && id <= 417);
}

// Reads of ids 144 to 550 that concern keys; false for the other ids.
bool read_key_variable(int id, int64_t element, int64_t& out) {
  // These ids read the key-table entry itself, not the state of a key.
  if (id >= 418 && id <= 545) {
    out = key_table_entry(id - 418);
    return true;
  }
  const int code = key_code_of(id, element);
  // Ids 546 to 550 read the key code an element names, or 0 when it names none.
  if (id >= 546 && id <= 550) {
    out = code < 0 ? 0 : code;
    return true;
  }
  if (id != 144 && !(id >= 150 && id <= 417)) return false;
  if (code < 0 || id == 412) {
    out = 0;  // 412 only writes: no key-slot read lies past entry 127
  } else {
    if (is_press_count(id)) {
      out = g_key_state.presses ? g_key_state.presses(code) : g_key_presses[code];
    } else {
      out = g_key_state.counter ? g_key_state.counter(code) : g_key_counters[code];
    }
  }
  return true;
}

bool write_key_variable(int id, int64_t element, int64_t value) {
  if (id != 144 && !(id >= 150 && id <= 417)) return false;
  const int code = key_code_of(id, element);
  // An index that names no key is accepted as a write that changes nothing, so the caller makes no
  // report.
  if (code < 0) return true;
  if (is_press_count(id)) {
    if (g_key_state.set_presses)
      g_key_state.set_presses(code, value);
    else
      g_key_presses[code] = value;
  } else if (g_key_state.set_counter) {
    g_key_state.set_counter(code, value);
  } else {
    g_key_counters[code] = value < 0 ? value : 0;
  }
  return true;
}

// Id 53 writes the call's integer arguments and id 15 shortens the name list; the rest go to a
// provider, the key state or the plain store.
bool writable_int(int id) {
  return id == 15 || id == 53 || (id >= 117 && id <= 120) || id == 132 ||
         (id >= 144 && id <= 146) || (id >= 150 && id <= 283) || (id >= 284 && id <= 417);
}

double read_real_hook(int id, int64_t element) {
  return system_real(id, element);
}
// Nothing is written when cap is 0. cp932_cut_length keeps the cut on a character boundary: with
// cap 4 and a 5-byte text, at most 3 bytes are copied, then the zero.
size_t read_text_hook(int id, int64_t element, char* out, size_t cap) {
  if (cap == 0) return 0;
  std::string s = system_text(id, element);
  size_t n = cp932_cut_length(s, std::min(s.size(), cap - 1));
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace

namespace call_level_view {
const SystemVariableHooks* hooks = nullptr;
}  // namespace call_level_view

namespace {
bool g_installed = false;

// Runs after install and after every provider change; while a provider reads id 53 or 60, or
// before install, the view is null and the fast path must not read the frames.
void update_call_level_view() {
  const bool provided = g_providers[53].read_int || g_providers[60].read_int;
  call_level_view::hooks = g_installed && !provided ? &system_variable_hooks() : nullptr;
}
}  // namespace

// Reads ids 53 and 60 the way system_int does, but only while system_int is the installed read
// hook and no provider owns the id.
bool read_call_level_int(int id, int64_t element, int64_t& out) {
  if (system_variable_hooks().read_int != system_int || !valid_id(id) || g_providers[id].read_int ||
      (id != 53 && id != 60))
    return false;
  const ScriptThread* t = scheduler().current_thread;
  // The frames exist once a call was made; before that, current_frame() makes them.
  const CallFrame* f = t && t->calls ? &(*t->calls)[t->call_depth] : current_frame();
  out = f ? param_int(id == 53 ? f->args : f->results, element) : 0;
  return true;
}

// g_installed is set before the view refresh, because update_call_level_view leaves the view null
// until it is set.
void install_system_variables() {
  g_start_time = platform::local_time();
  SystemVariableHooks& h = system_variable_hooks();
  h.read_int = system_int;
  h.read_real = read_real_hook;
  h.read_text = read_text_hook;
  h.write_int = write_system_int;
  h.write_real = write_system_real;
  h.write_text = write_system_text;
  g_installed = true;
  update_call_level_view();
}

void provide_system_variables(int first, int last, const SystemVariableProvider& provider) {
  // The range is clamped to 0 to 999; a later call overrides overlapping ids, and an empty
  // provider brings back the built-in values.
  for (int id = std::max(first, 0); id <= last && id < kIdCount; ++id) g_providers[id] = provider;
  update_call_level_view();
}

void provide_key_state(const KeyStateProvider& provider) {
  g_key_state = provider;
}

// Resets providers, key state, stored integers, key arrays and text buffers; the name list and the
// start time stay.
void clear_system_variable_providers() {
  g_providers.fill(SystemVariableProvider{});
  update_call_level_view();
  g_key_state = KeyStateProvider{};
  g_int_store.fill(0);
  g_key_counters.fill(0);
  g_key_presses.fill(0);
  for (auto& t : g_text_buffers) t.clear();
}

std::vector<std::string>& name_list() {
  return g_names;
}

// Order: invalid id reads 0, then a provider, then the computed ids, then the key ids, then the
// plain store.
int64_t system_int(int id, int64_t element) {
  if (!valid_id(id)) return 0;
  if (g_providers[id].read_int) return g_providers[id].read_int(id, element);
  const CallFrame* f = current_frame();
  ScriptThread* t = scheduler().current_thread;
  switch (id) {
    case 0:
      // Elements 0 to 7 read the current time and 8 to 15 the start time; element 12 is the start
      // hour (12 - 8 = 4).
      if (in_range(element, 8)) return time_part(platform::local_time(), element);
      if (in_range(element, 16)) return time_part(g_start_time, element - 8);
      return 0;
    case 1:
      return element == 0 ? static_cast<int64_t>(platform::ticks()) : 0;
    case 2:
      return engine().os_code;
    case 3:
      return engine().directx_version;
    case 5:
    case 6:
    case 7:
      return memory_value(id);
    case 9:
      return engine().folder_not_writable ? 1 : 0;
    case 11:
      return scheduler().debug_mode ? 1 : 0;
    case 13:
      return command_line_count();
    case 15:
      return static_cast<int64_t>(g_names.size());
    case 48:
      return loop_counter();
    case 49:
      return 999;
    case 53:
      return f ? param_int(f->args, element) : 0;
    case 56:
      // CALL numbers its given flags from 1, RETURN (id 63) from 0.
      return f ? given_flag(f->args, element, 1) : 0;
    case 57:
      return f ? f->args.int_count : 0;
    case 58:
      return f ? f->args.real_count : 0;
    case 59:
      return f ? f->args.text_count : 0;
    case 60:
      return f ? param_int(f->results, element) : 0;
    case 63:
      return f ? given_flag(f->results, element, 0) : 0;
    case 64:
      return f ? f->results.int_count : 0;
    case 65:
      return f ? f->results.real_count : 0;
    case 66:
      return f ? f->results.text_count : 0;
    case 67:
      // Thread-level parameters, which stay the same across call levels.
      return t && in_range(element, kMaxParams) ? t->int_params[element] : 0;
    case 108:
      return 555;
    case 109:
      return static_cast<int64_t>(engine().frame_count);
    case 110:
      return static_cast<int64_t>(engine().scheduler_pass_count);
    case 114:
      return engine().desktop_depth;
    case 115:
      return engine().desktop_width;
    case 116:
      return engine().desktop_height;
    case 124:
      return script_set_value();
    case 126: {
      ObjectNode* root = object_tree(TreeKind::Scripts).root;
      return root ? root->child_count : 0;
    }
  }
  int64_t key_value = 0;
  if (read_key_variable(id, element, key_value)) return key_value;
  // Remaining ids read what was last written to them, or 0.
  return g_int_store[id];
}

double system_real(int id, int64_t element) {
  if (!valid_id(id)) return 0.0;
  if (g_providers[id].read_real) return g_providers[id].read_real(id, element);
  const CallFrame* f = current_frame();
  ScriptThread* t = scheduler().current_thread;
  switch (id) {
    case 10:
      return 3.141592653589793;
    case 54:
      return f ? param_real(f->args, element) : 0.0;
    case 61:
      return f ? param_real(f->results, element) : 0.0;
    case 68:
      return t && in_range(element, kMaxParams) ? t->real_params[element] : 0.0;
  }
  return 0.0;
}

std::string system_text(int id, int64_t element) {
  if (!valid_id(id)) return {};
  if (g_providers[id].read_text) {
    // One byte more than the text limit, so the provider's terminating zero fits; the returned
    // length is clamped again in case the provider claims more.
    char buf[kMaxTextBytes + 1];
    size_t n = g_providers[id].read_text(id, element, buf, sizeof buf);
    return std::string(buf, std::min(n, kMaxTextBytes));
  }
  const CallFrame* f = current_frame();
  ScriptThread* t = scheduler().current_thread;
  switch (id) {
    case 12: {
      const auto& cl = engine().command_line;
      return in_range(element, static_cast<int64_t>(cl.size())) ? cl[element] : std::string();
    }
    case 14:
      // Unlike the other ids, an index outside the name list is reported rather than read as
      // empty.
      if (!in_range(element, static_cast<int64_t>(g_names.size()))) {
        report(kErrIndexRange);
        return {};
      }
      return g_names[element];
    case 55:
      return f ? param_text(f->args, element) : std::string();
    case 62:
      return f ? param_text(f->results, element) : std::string();
    case 69:
      return t && in_range(element, kThreadTextCount) ? t->text_params[element] : std::string();
    case 103:
      return folder_text(engine().game_folder);
    case 104:
      return folder_text(engine().resource_folder);
    case 106:
      return folder_text(platform::data_home());
    case 107:
      return folder_text(platform::documents_dir());
    case 122:
      return g_text_buffers[0];
    case 123:
      return g_text_buffers[1];
    case 125: {
      ObjectNode* n = scheduler().current_node;
      return n ? n->name : std::string();
    }
    case 127:
      // Element 0 gives the empty text; otherwise the low byte becomes one character, so 321
      // (0x141) gives 0x41.
      return element == 0 ? std::string() : std::string(1, static_cast<char>(element & 0xFF));
    case 128:
      return object_tree(TreeKind::Layers).base_path;
    case 129:
      return object_tree(TreeKind::Sounds).base_path;
    case 130:
      return object_tree(TreeKind::Scripts).base_path;
    case 131:
      return object_tree(TreeKind::Menus).base_path;
  }
  return {};
}

bool write_system_int(int id, int64_t element, int op, int64_t value) {
  // False here lets the caller report the unwritable id.
  if (!valid_id(id) || !writable_int(id)) return false;
  if (id == 53) {
    ScriptThread* t = scheduler().current_thread;
    if (!t) return true;
    ParamSet& p = t->current_call().args;
    // Elements past the argument count are ignored, and the operator code applies to the stored
    // value.
    if (in_range(element, p.int_count)) p.ints[element] = apply_int_op(op, p.ints[element], value);
    return true;
  }
  // With 5 names, writing 3 leaves 3; writing 7 leaves 5.
  if (id == 15) {
    // Only shortens: the list cannot claim names it does not hold.
    if (value <= 0) {
      g_names.clear();
    } else if (value < static_cast<int64_t>(g_names.size())) {
      g_names.resize(static_cast<size_t>(value));
    }
    return true;
  }
  // Beyond id 53, the operator code is not used; providers, key state and the store get the value
  // as passed.
  if (g_providers[id].write_int) {
    g_providers[id].write_int(id, element, value);
    return true;
  }
  if (write_key_variable(id, element, value)) return true;
  // Ids 144 and 150 to 417 were taken by write_key_variable, so only these ids reach the store; a
  // writable id outside them changes nothing.
  bool plain = (id >= 117 && id <= 120) || id == 132 || id == 145 || id == 146;
  if (plain) g_int_store[id] = value;
  return true;
}

bool write_system_real(int id, int64_t element, int op, double value) {
  if (id != 54) return true;  // other real ids are left unchanged without a report
  ScriptThread* t = scheduler().current_thread;
  if (!t) return true;
  ParamSet& p = t->current_call().args;
  // Only id 54 changes anything; elements past the call's real count are ignored.
  if (in_range(element, p.real_count)) {
    p.reals[element] = apply_real_op(op, p.reals[element], value);
  }
  return true;
}

bool write_system_text(int id, int64_t element, int op, std::string_view value) {
  if (!valid_id(id)) return false;
  // Only these four text ids are writable; the others return false for the caller to report.
  if (id != 122 && id != 123 && id != 128 && id != 131) return false;
  if (g_providers[id].write_text) {
    g_providers[id].write_text(id, element, value);
    return true;
  }
  // Without a provider, 122 and 123 fill the local buffers and 128 and 131 set the layer and menu
  // tree base paths, which system_text reads back.
  if (id == 122 || id == 123) g_text_buffers[id - 122].assign(value);
  if (id == 128) object_tree(TreeKind::Layers).base_path.assign(value);
  if (id == 131) object_tree(TreeKind::Menus).base_path.assign(value);
  return true;
}

namespace {
// Null until set_emote_loaded_query; a null query reads as not loaded.
bool (*g_emote_loaded)() = nullptr;
}  // namespace

void set_emote_loaded_query(bool (*loaded)()) {
  g_emote_loaded = loaded;
}

// Argument 5 is the target variable; without one nothing is stored. Flags are tried in the order
// 1, 2, 0, 3 and the first given wins. Index k counts from 1, so k = 1 reads entry 0, and an index
// out of range stores 0 or the empty text.
int8_t cmd_engine_info() {
  if (decode_arguments(kCmdEngineInfo)) return -1;
  const ArgSlot* target = arg_slot(5);
  if (!target || target->target_var < 0) return 0;
  const ScriptList& list = script_list();
  int64_t k = is_given(4) ? arg_int(4) : 0;
  int64_t files = static_cast<int64_t>(list.names.size());
  if (is_given(1)) {
    store_int(target->target_var, target->target_index, files);
  } else if (is_given(2)) {
    bool ok = k >= 1 && k <= static_cast<int64_t>(list.values.size());
    store_int(target->target_var, target->target_index, ok ? list.values[k - 1] : 0);
  } else if (is_given(0)) {
    bool ok = k >= 1 && k <= files;
    store_text(target->target_var, target->target_index, ok ? list.names[k - 1] : "");
  } else if (is_given(3)) {
    store_int(target->target_var, target->target_index, g_emote_loaded && g_emote_loaded() ? 1 : 0);
  }
  return 0;
}

}  // namespace zv
