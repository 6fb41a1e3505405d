// Script commands of the character players: EMOTE (12), ENGINE_INFO's answer to whether the
// player library is loaded, and the system variable that says whether GPU mode is on.
#pragma once

namespace zv {

void register_emote_commands();

}  // namespace zv
