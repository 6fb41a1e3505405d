// IMAGE_PROCESS operations of the GPU renderer: draw B into A (69) and capture the last GPU frame
// into A (70). Both copy only where the two pictures overlap. Without GPU mode (no character
// driver loaded) they leave the pictures alone and say so once.
#include <cstdio>

#include "commands/image_process.h"
#include "display/renderer_frame.h"

namespace zv {
namespace {

constexpr int kGpuDraw = 69;
constexpr int kGpuCapture = 70;

bool gpu_or_say(int selector) {
  static bool said = false;
  if (gpu_mode_on()) return true;
  if (!said) {
    said = true;
    std::fprintf(stderr,
                 "zorvex: IMAGE_PROCESS operation %d draws through the GPU path, which is off "
                 "(no character player driver loaded); ignored\n",
                 selector);
  }
  return false;
}

int8_t gpu_draw(ImageCall& call) {
  if (!gpu_or_say(kGpuDraw) || !call.b) return 0;
  if (render_layer_into(*call.b.layer, call.a.node, *call.a.layer) != 0) return -1;
  layers_changed = true;
  return 0;
}

int8_t gpu_capture(ImageCall& call) {
  if (!gpu_or_say(kGpuCapture)) return 0;
  capture_gpu_frame(call.a.node, *call.a.layer);
  return 0;
}

}  // namespace

void register_image_ops_renderer() {
  bind_image_op(kGpuDraw, ImageOp{gpu_draw, RegionRule::kPosition, 0});
  bind_image_op(kGpuCapture, ImageOp{gpu_capture, RegionRule::kPosition, 0});
}

}  // namespace zv
