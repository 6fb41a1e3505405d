// Composition: redraws the damaged region of a frame image from the layer tree with the drawing
// variants, the rows of each blit split over the worker pool.
#pragma once

#include <cstdint>

#include "graphics/layers/layer.h"

namespace zv {

// Worker job codes of the four drawing variants.
enum : int {
  kJobDrawOpaque = 101,
  kJobDrawMasked = 102,
  kJobDrawSrcAlpha = 103,
  kJobDrawMaskedAlpha = 104,
};
// Binds the four drawing jobs to the worker pool (idempotent).
void register_compose_jobs();

// Composes a display node into its own layer's image (the frame image): the damaged region is
// cleared unless an opaque layer covers it, and every visible image layer below the node that
// touches it is drawn. `frame` is the frame number (effect buffers are dated with it). Returns 0,
// or -1 after a report (size limit, memory, mask of the wrong size, bad mask path).
int compose_display_node(ObjectNode* display, int64_t frame);

// Composes a group node into its own image, child groups first into theirs.
int compose_group_standalone(ObjectNode* group, int64_t frame);

// The picture a layer is drawn from this frame: its image, or the effect buffer with tone and
// saturation applied (recomputed only when the picture, tone or saturation changed). nullptr
// when the layer has no picture; sets `failed` after a report.
PixelBuffer* layer_draw_pixels(Layer& layer, int64_t frame, bool& failed);

}  // namespace zv
