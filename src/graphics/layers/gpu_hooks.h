// What the layer command asks of the GPU renderer, which lives above this layer: the display
// installs these when GPU mode comes on. Unset routines mean there is no GPU path (the CPU
// composition then draws every layer), and the arguments that need one only count as changes.
#pragma once

#include "graphics/layers/layer.h"

namespace zv {

struct GpuLayerHooks {
  bool (*active)() = nullptr;
  // (Re)creates the layer's textures: 0, or -1 after telling why.
  int (*upload_layer)(Layer& layer, int texture_number, int size_limit, int level) = nullptr;
  // Designates node as the canvas that receives each GPU frame (on), or clears it (off).
  void (*set_canvas)(ObjectNode* node, bool on) = nullptr;
  // Draws the GPU frame again now.
  void (*refresh)() = nullptr;
};
GpuLayerHooks& gpu_layer_hooks();

inline bool gpu_path_active() {
  GpuLayerHooks& h = gpu_layer_hooks();
  return h.active && h.active();
}

}  // namespace zv
