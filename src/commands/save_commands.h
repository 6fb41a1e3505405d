// Script commands of save data (SAVE_WRITE, SAVE_LOAD, SAVE_SLOTS_CLEAR): binds their handlers in
// the script machine's table.
#pragma once

namespace zv {

void register_save_commands();

}  // namespace zv
