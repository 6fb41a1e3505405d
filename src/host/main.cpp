// The `zorvex` program.
#include "host/entry.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
  return zv::host_main(argc, argv, &zv::platform::sdl_backend());
}
