// Script commands of the text subsystem (font slots, message text, IMAGE_PROCESS with its text
// operation): binds their handlers, the text buffers' system variables and the scheduler's text
// clearing.
#pragma once

namespace zv {

void register_text_commands();
void register_image_process_command();

}  // namespace zv
