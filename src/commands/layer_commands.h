// Script commands of the layer subsystem: binds their handlers in the script machine's table.
#pragma once

namespace zv {

void register_layer_commands();

}  // namespace zv
