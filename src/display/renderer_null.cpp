// The null renderer: never usable, so GPU mode stays off and every layer is composed on the CPU.
#include "display/renderer.h"

namespace zv {
namespace {

int null_initialise(int, int) {
  return 1;
}
void null_shut_down() {}
int null_upload(Layer&, int, int, int) {
  return 0;
}
void null_release(Layer&) {}
void null_set_target(PixelBuffer*) {}
void null_clear(uint32_t) {}
int null_draw(const PixelBuffer&, const RenderVertex*, const QuadShading&) {
  return -1;
}
const PixelBuffer* null_back_buffer() {
  return nullptr;
}

const Renderer kNull = {"null",      null_initialise, null_shut_down,
                        null_upload, null_release,    null_set_target,
                        null_clear,  null_draw,       null_back_buffer};

}  // namespace

const Renderer& null_renderer() {
  return kNull;
}

}  // namespace zv
