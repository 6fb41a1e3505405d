// The GPU renderer interface: a table of routines that draws textured quads into a target (the
// back buffer of the main window's size, or a layer's own render texture). GPU mode draws the
// texture layers of the main window through it and copies the result into the GPU canvas
// (renderer_frame.h); everything else stays with the CPU composition.
//
// Two renderers exist: the null renderer (the default: never usable, so GPU mode stays off) and
// the software renderer (textured quads sampled bilinearly with clamped edges, the blend table
// and the cross-fade and rule-mask passes, all on the CPU), which a loaded character driver and
// the tests use.
#pragma once

#include <cstdint>

#include "graphics/layers/layer.h"
#include "graphics/pixels/pixel_buffer.h"

namespace zv {

// A pre-transformed vertex: target pixels (pixel centres at whole numbers) and texture
// coordinates (0..1 across the texture).
struct RenderVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
};

enum class ShadePass : uint8_t {
  kFixed,      // texture stages and frame-buffer blend by blend mode
  kCrossFade,  // pass 0: the texture mixed with a second one
  kRuleMask,   // pass 1: the texture through a rule mask
};

struct QuadShading {
  uint8_t blend_mode = 0;
  uint8_t opacity = 255;  // the layer's alpha clamped to 0..255
  ShadePass pass = ShadePass::kFixed;
  const PixelBuffer* second = nullptr;    // cross-fade: the second layer; rule mask: the mask
  float fade = 0;                         // cross-fade: share of the second texture, 0..1
  float alpha_value = 1;                  // both passes: weight of the result's alpha
  const int32_t* mask_weights = nullptr;  // rule mask: weights by mask byte (build_mask_table)
};

struct Renderer {
  const char* name;
  // Brings the renderer up for a back buffer of width x height: 0 success, 1 not usable (the
  // caller stays in CPU mode), -1 fatal.
  int (*initialise)(int width, int height);
  // Releases everything; initialise may be called again afterwards.
  void (*shut_down)();
  // (Re)creates a layer's textures from its picture: 0, or -1 after telling why.
  int (*upload_layer)(Layer& layer, int texture_number, int size_limit, int level);
  void (*release_layer_textures)(Layer& layer);
  // Where the next draws go: a picture of the caller's, or the back buffer (nullptr).
  void (*set_target)(PixelBuffer* target);
  // Fills the current target with a BGRA colour (memory order blue, green, red, alpha).
  void (*clear)(uint32_t colour);
  // Draws a quad given as a triangle strip (top-left, top-right, bottom-left, bottom-right):
  // 0, or -1 when nothing can be drawn (no device).
  int (*draw_quad)(const PixelBuffer& texture, const RenderVertex v[4], const QuadShading& s);
  // The back buffer (nullptr when the renderer is not up).
  const PixelBuffer* (*back_buffer)();
};

const Renderer& null_renderer();
const Renderer& software_renderer();

// One texel fetch of the software renderer: bilinear between the four nearest texel centres,
// coordinates outside the texture clamped to its edge. (u, v) span 0..1; out is blue, green,
// red, alpha in 0..1.
void sample_bilinear_clamp(const PixelBuffer& texture, double u, double v, double out[4]);

}  // namespace zv
