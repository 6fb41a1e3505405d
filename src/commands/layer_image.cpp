// The script binding of the layer image command: the instruction's decoded arguments become the
// command's argument record.
#include "graphics/layers/layer_image.h"
#include "commands/layer_commands.h"
#include "common/command_codes.h"
#include "script/arguments.h"
#include "script/command_table.h"

namespace zv {
namespace {

int8_t cmd_layer_image() {
  if (decode_arguments(kCmdLayerImage)) return -1;
  LayerImageArgs a;
  for (int id = 0; id < kLayerImageArgs; ++id) {
    const ArgSlot* slot = arg_slot(id);
    if (!slot) continue;
    a.given[id] = true;
    a.op[id] = slot->op;
    if (layer_image_text_argument(id))
      a.text[id] = std::string(arg_text(id));
    else if (!layer_image_unread_argument(id))
      a.value[id] = arg_int(id);
  }
  return layer_image(a);
}

}  // namespace

void register_layer_commands() {
  bind_handler(kCmdLayerImage, cmd_layer_image);
  register_layer_object_commands();
}

}  // namespace zv
