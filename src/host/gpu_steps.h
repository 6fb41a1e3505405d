// The GPU path and the character players as the host runs them: the driver library at start-up,
// the renderer and the driver once the main window exists, the per-frame player steps, and their
// release at shutdown.
#pragma once

#include <cstdint>

namespace zv {

// Start-up: the character player driver named in the user settings (none: not available) and
// the hooks through which pictures and layers reach the players. 0.
int load_optional_libraries();
// Start-up: with a driver loaded and the drawing method allowing it, the software renderer
// comes up for the main window's screen and the driver is created on it. 0, or 1 when the
// renderer failed fatally.
int create_gpu_device();
// Frame: before composition, the players' change check; around the pacer's wait, the pending
// time handed over and the new frame time recorded.
void gpu_frame_check();
void gpu_before_pacer_wait();
void gpu_after_pacer_wait();
// Shutdown: the players, the driver, the renderer and the library.
void release_renderer();

}  // namespace zv
