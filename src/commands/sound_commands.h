// Script commands of the sound subsystem: binds SOUND, SOUND_DELETE and SOUND_GET, and the
// system variable that says whether sound is available.
#pragma once

namespace zv {

void register_sound_commands();

}  // namespace zv
