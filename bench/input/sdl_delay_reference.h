// The naive frame loop the pacer is compared with: SDL_Delay(16) once per frame.
#pragma once

namespace zv::bench {

void sdl_delay_16();

}  // namespace zv::bench
