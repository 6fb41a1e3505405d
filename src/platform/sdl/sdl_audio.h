// The desktop audio device (SDL2). This header includes no SDL so that any code may select it.
#pragma once

#include "platform/audio.h"

namespace zv::platform {

// Float stereo at the device's preferred rate; open() fails when no audio device can be opened.
const AudioDevice& sdl_audio_device();

}  // namespace zv::platform
