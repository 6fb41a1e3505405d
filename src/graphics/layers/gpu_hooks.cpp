/*
 * Keeps one process-wide hook table, created on the first call.
 */
#include "graphics/layers/gpu_hooks.h"

namespace zv {

GpuLayerHooks& gpu_layer_hooks() {
  static GpuLayerHooks hooks;
  return hooks;
}

}  // namespace zv
