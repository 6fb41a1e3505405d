// The `zorvex` program.
#include "host/entry.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_backend.h"

// Installs the SDL audio device, then runs the host on the SDL backend; its result is the exit
// status.
int main(int argc, char** argv) {
  zv::platform::set_desktop_audio_device(&zv::platform::sdl_audio_device());
  return zv::host_main(argc, argv, &zv::platform::sdl_backend());
}
