/*
 * Wraps one SDL_Delay(16) call for the pacing benchmark's naive loop.
 */
#include "sdl_delay_reference.h"

#include <SDL2/SDL.h>

namespace zv::bench {

void sdl_delay_16() {
  SDL_Delay(16);
}

}  // namespace zv::bench
