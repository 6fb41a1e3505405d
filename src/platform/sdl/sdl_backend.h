// The desktop backend (SDL2). This header includes no SDL so that any code may select it.
#pragma once

#include "platform/platform.h"

namespace zv::platform {

// The SDL2 backend's routine table; start() fails when no display can be opened.
const Backend& sdl_backend();

}  // namespace zv::platform
