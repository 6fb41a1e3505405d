// Script commands of the character players: EMOTE (12), and ENGINE_INFO's answer to whether the
// player library is loaded.
#pragma once

namespace zv {

void register_emote_commands();

}  // namespace zv
