// System variables (numbers 0 to 999): values computed on every read from the id and the element
// index. The ones owned by subsystems that come later (timers, input, sound, windows, text
// buffers, save folders) are read through providers those subsystems register; until they do,
// they read as neutral values (0, the empty text) and writes to them are kept for read-back
// where the id is a plain value or a key's frame counter or press count, else ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/variables.h"

namespace zv {

// Installs the computing routines into the variable table's hooks and takes the start-up time
// (id 0, indices 8 to 15). Called once the script system starts.
void install_system_variables();

// The call level's integer parameter (id 53) or result (id 60) as the installed routines read
// it, without their dispatch; false (out unchanged) when another routine or a provider reads
// that id.
bool read_call_level_int(int id, int64_t element, int64_t& out);

struct SystemVariableProvider {
  int64_t (*read_int)(int id, int64_t element) = nullptr;
  double (*read_real)(int id, int64_t element) = nullptr;
  // Writes at most cap - 1 bytes and a terminating zero; returns the length.
  size_t (*read_text)(int id, int64_t element, char* out, size_t cap) = nullptr;
  // Called for ids that are writable; the operator code has already been applied where the id
  // honours it.
  void (*write_int)(int id, int64_t element, int64_t value) = nullptr;
  void (*write_text)(int id, int64_t element, std::string_view value) = nullptr;
};
// Registers a provider for ids first..last (inclusive), replacing the built-in value.
void provide_system_variables(int first, int last, const SystemVariableProvider& provider);
void clear_system_variable_providers();

// Frame counters and press counts by key code, for ids 144 and 150 to 417 (which key code an id
// and index name stays here, with the key table). The input subsystem installs these; until it
// does, written values are kept here.
struct KeyStateProvider {
  int64_t (*counter)(int code) = nullptr;
  int64_t (*presses)(int code) = nullptr;
  void (*set_counter)(int code, int64_t value) = nullptr;
  void (*set_presses)(int code, int64_t value) = nullptr;
};
void provide_key_state(const KeyStateProvider& provider);

// The name list of ids 14 and 15: files dropped on the window, or a folder or pack listing.
std::vector<std::string>& name_list();

// The computing routines themselves (the hooks call these; tests may too).
int64_t system_int(int id, int64_t element);
double system_real(int id, int64_t element);
std::string system_text(int id, int64_t element);
// false: the id cannot be written (the caller reports 101150 for integer and text ids).
bool write_system_int(int id, int64_t element, int op, int64_t value);
bool write_system_real(int id, int64_t element, int op, double value);
bool write_system_text(int id, int64_t element, int op, std::string_view value);

// Whether the call level's integer parameters and results (ids 53 and 60) read as the built-in
// routine reads them, so that a fast path may read the call frames itself: the installed read
// hook is system_int and no provider reads either id.
namespace call_level_view {
// The variable table's hooks once the built-in routines were installed, while no provider reads
// id 53 or 60; nullptr otherwise.
extern const SystemVariableHooks* hooks;
}  // namespace call_level_view
[[gnu::always_inline]] inline bool call_level_reads_builtin() {
  const SystemVariableHooks* h = call_level_view::hooks;
  return h && h->read_int == system_int;
}

// ENGINE_INFO (94).
int8_t cmd_engine_info();
// What ENGINE_INFO's emote_loaded answers: 1 when the query says the character player is loaded
// (no query: 0).
void set_emote_loaded_query(bool (*loaded)());

}  // namespace zv
