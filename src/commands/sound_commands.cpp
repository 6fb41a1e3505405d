// The script bindings of the sound commands: decoded arguments in, SOUND_GET's answers out into
// the target variable.
#include "commands/sound_commands.h"

#include "common/command_codes.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound.h"
#include "sound/sound_command.h"

namespace zv {
namespace {

// Argument 0 is the path and 2 the file name, both text; every other given id below kSoundArgs is
// read as a number into value[id], and given[] marks which were present.
int8_t cmd_sound() {
  if (decode_arguments(kCmdSound)) return -1;
  sound::SoundArgs a;
  for (int id = 0; id < sound::kSoundArgs; ++id) {
    if (!is_given(id)) continue;
    a.given[id] = true;
    if (id == 0) {
      a.path = std::string(arg_text(0));
    } else if (id == 2) {
      a.file = std::string(arg_text(2));
    } else {
      a.value[id] = arg_int(id);
    }
  }
  return sound::sound_command(a, command_name(kCmdSound));
}

int8_t cmd_sound_delete() {
  if (decode_arguments(kCmdSoundDelete)) return -1;
  // An absent argument 0 passes an empty view.
  return sound::sound_delete(is_given(0) ? arg_text(0) : std::string_view());
}

// Writes one answer; a cleared answer is 0 for a number variable and "" for a text variable.
void store_answer(const ArgSlot& target, const sound::SoundAnswer& a) {
  // The variable is looked up only to choose the cleared form; a missing variable gets the number
  // 0.
  const Variable* v = variable(target.target_var);
  switch (a.kind) {
    case sound::SoundAnswer::Clear:
      if (v && v->type == kVarText) {
        store_text(target.target_var, target.target_index, {});
      } else {
        store_int(target.target_var, target.target_index, 0);
      }
      break;
    case sound::SoundAnswer::Text:
      store_text(target.target_var, target.target_index, a.text);
      break;
    case sound::SoundAnswer::Int:
      store_int(target.target_var, target.target_index, a.value);
      break;
  }
}

int8_t cmd_sound_get() {
  if (decode_arguments(kCmdSoundGet)) return -1;
  // Selector 0 is the text argument, so flags start at 1 and given[0] stays false.
  bool given[sound::kSoundGetSelectors] = {};
  for (int id = 1; id < sound::kSoundGetSelectors; ++id) given[id] = is_given(id);
  std::vector<sound::SoundAnswer> answers;
  // A false result from sound_get fails the command and writes nothing.
  if (!sound::sound_get(is_given(0) ? arg_text(0) : std::string_view(), given, answers)) return -1;
  const ArgSlot* target = arg_slot(23);
  if (!target || target->target_var < 0) return 0;
  // Every answer goes to the same target, so when several come back the last one is what stays.
  for (const sound::SoundAnswer& a : answers) store_answer(*target, a);
  return 0;
}

// Read by system variable 4: 1 while sound is enabled, else 0.
int64_t sound_available(int, int64_t) {
  return sound::sound_enabled() ? 1 : 0;
}

}  // namespace

void register_sound_commands() {
  bind_handler(kCmdSound, cmd_sound);
  bind_handler(kCmdSoundDelete, cmd_sound_delete);
  bind_handler(kCmdSoundGet, cmd_sound_get);
  SystemVariableProvider provider;
  provider.read_int = sound_available;
  provide_system_variables(4, 4, provider);
}

}  // namespace zv
