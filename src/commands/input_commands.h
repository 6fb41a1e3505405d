// Script commands and system variables of the input subsystem: FRAME_RATE (28) and
// INPUT_SETTINGS (49); the timers (ids 1 and 111), pointers (133 to 142), last key (145), touch
// points (147 to 149) and the key state behind ids 144 and 150 to 417.
#pragma once

namespace zv {

void register_input_commands();

}  // namespace zv
