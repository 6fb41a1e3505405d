// Script commands of the layer subsystem: binds their handlers in the script machine's table.
#pragma once

namespace zv {

void register_layer_commands();
// Deleting, querying and image sheets (called by register_layer_commands).
void register_layer_object_commands();

}  // namespace zv
