// EMOTE: motions, values, the transform and named variables of the player on a layer. A layer
// without a player (no driver, or a picture that is not an animation file) takes nothing.
#include "commands/emote_commands.h"

#include <algorithm>
#include <string>

#include "common/command_codes.h"
#include "common/cp932.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "display/renderer_frame.h"
#include "movie/emote.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace zv {
namespace {

// Argument indexes of EMOTE. run_calls reaches the three values by offset from kValue1 and the
// five transform numbers by offset from kTransformFirst, so those runs must stay contiguous.
enum EmoteArg {
  kPath = 0,
  kNumber = 1,
  kValue1 = 2,
  kValue2 = 3,
  kValue3 = 4,
  kTransform = 5,
  kTransformFirst = 6,  // 6..10
  kReset = 11,
  kName = 12,
  kNameMode = 13,
  kTime = 14,
  kNames = 15,
  kValues = 16,
  kPairs = 17,
};

// The variable an array argument names, when it has the wanted kind; nullptr after 101140.
const Variable* array_argument(int id, bool text) {
  // A missing slot, an undefined variable and a variable of the wrong kind all end in the same
  // report. A text array must be kVarText, while a number array may be int or real.
  const ArgSlot* s = arg_slot(id);
  const Variable* v = s ? defined_variable(s->target_var) : nullptr;
  const bool fits = v && (text ? v->type == kVarText : v->type == kVarInt || v->type == kVarReal);
  if (fits) return v;
  report(kErrTextTarget, true);
  return nullptr;
}

// The pairs of arguments 15 to 17: names and values, cut to the arrays' sizes and to 255.
bool read_pairs(EmoteVariablePair (&pairs)[kEmoteMaxPairs], int& count) {
  count = 0;
  // Leaving out either array is not an error: count stays 0 and the call goes on.
  if (!is_given(kNames) || !is_given(kValues)) return true;
  const Variable* names = array_argument(kNames, true);
  if (!names) return false;
  const Variable* values = array_argument(kValues, false);
  if (!values) return false;
  // Without kPairs no pairs are read even when both arrays are given. For example, kPairs 6 with a
  // 4-element name array gives 4 pairs, and a negative kPairs gives 0.
  int64_t n = is_given(kPairs) ? arg_int(kPairs) : 0;
  n = std::clamp<int64_t>(n, 0, kEmoteMaxPairs);
  n = std::min({n, names->element_count, values->element_count});
  // Elements are read through the variable ids held in the slots; array_argument has already
  // checked that both slots exist.
  const int64_t nv = arg_slot(kNames)->target_var, vv = arg_slot(kValues)->target_var;
  for (int64_t i = 0; i < n; ++i) {
    pairs[i].name = std::string(text_at(nv, i));
    pairs[i].value = static_cast<float>(
        values->type == kVarReal ? real_at(vv, i) : static_cast<double>(int_at(vv, i)));
  }
  count = static_cast<int>(n);
  return true;
}

// Reads the integer argument and converts it to float; fallback only when the argument is absent.
float real_or(int id, float fallback) {
  return is_given(id) ? static_cast<float>(arg_int(id)) : fallback;
}

void run_calls(void* p, const EmoteVariablePair* pairs, int count) {
  const EmoteDriver& d = emote_driver();
  // A motion starts only when both mode and name are given. Mode 1 goes to play_main, any other
  // mode to play. The calls follow this order: motion, reset, values, transform, variables.
  if (is_given(kNameMode) && is_given(kName)) {
    const std::string name = cp932_to_utf8(arg_text(kName));
    if (arg_int(kNameMode) == 1)
      d.play_main(p, name.c_str(), 1);
    else
      d.play(p, name.c_str());
  }
  if (is_given(kReset) && arg_int(kReset) == 1) d.reset(p);
  // Argument kValue1 + i goes to setter i, in ten-thousandths: 2500 becomes 0.25.
  ZvEmoteRealFn values[3] = {d.set_value1, d.set_value2, d.set_value3};
  for (int i = 0; i < 3; ++i)
    if (is_given(kValue1 + i)) values[i](p, static_cast<float>(arg_int(kValue1 + i) / 10000.0));
  // A nonzero kTransform sets all five parts, each absent part defaulting to 0 for the first and 1
  // for the rest; a given 0 clears the transform.
  if (is_given(kTransform)) {
    if (arg_int(kTransform) != 0) {
      d.set_transform(p, real_or(kTransformFirst, 0), real_or(kTransformFirst + 1, 1),
                      real_or(kTransformFirst + 2, 1), real_or(kTransformFirst + 3, 1),
                      real_or(kTransformFirst + 4, 1));
    } else {
      d.clear_transform(p);
    }
  }
  // The time is kTime times 0.06, so 50 gives 3.0; absent gives 0.
  const float time = static_cast<float>(0.06 * (is_given(kTime) ? arg_int(kTime) : 0));
  // The first empty name ends the list, even if later entries have names.
  for (int i = 0; i < count && !pairs[i].name.empty(); ++i)
    d.set_variable(p, pairs[i].name.c_str(), pairs[i].value, time);
}

int8_t cmd_emote() {
  if (decode_arguments(kCmdEmote)) return -1;
  std::string text(arg_text(kPath));
  // The number is appended after a dot: path "chara" with number 3 becomes "chara.3".
  if (is_given(kNumber)) (text += '.') += std::to_string(arg_int(kNumber));
  ResolvedPath path;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  if (!resolve_path(text, tree.base_path, path)) return -1;
  // The buffer is reused across calls. read_pairs overwrites only the first count entries, and
  // run_calls reads no further.
  static EmoteVariablePair pairs[kEmoteMaxPairs];
  int count = 0;
  // The arrays are checked before the layer lookup, so a bad array fails the command even when the
  // layer has no player.
  if (!read_pairs(pairs, count)) return -1;
  Layer* layer = node_layer(find_node(tree.root, path.path, FindMode::Exact, path.is_group));
  if (!layer || !layer->emote_player || !emote_available()) return 0;
  run_calls(layer->emote_player, pairs, count);
  return 0;
}

// Ignores both arguments; 1 while GPU mode is on, else 0.
int64_t gpu_active(int, int64_t) {
  return gpu_mode_on() ? 1 : 0;
}

}  // namespace

void register_emote_commands() {
  bind_handler(kCmdEmote, cmd_emote);
  set_emote_loaded_query(emote_available);
  SystemVariableProvider provider;
  provider.read_int = gpu_active;
  // The provider serves the range from 113 to 113, one variable.
  provide_system_variables(113, 113, provider);
}

}  // namespace zv
