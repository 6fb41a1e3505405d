// GPU mode: the layer walk, the geometry of each layer's quad and its shading path, the canvas
// copy, and the drawing of one layer into another.
#include "display/renderer_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "core/object_tree.h"
#include "display/windows.h"
#include "graphics/layers/gpu_hooks.h"
#include "graphics/pixels/blend_tables.h"
#include "platform/platform.h"

namespace zv {
namespace {

// "GPU描画が出来ませんでした。CPU描画に移行します。"
constexpr const char* kFallbackMessage =
    "GPU\x95`\x89\xe6\x82\xaa\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "BCPU\x95`\x89\xe6\x82\xc9\x88\xda\x8ds\x82\xb5\x82\xdc\x82\xb7\x81"
    "B";

constexpr uint32_t kCharacterClear = 0x00808080;  // grey, alpha 0
constexpr int kRenderTextures = 128;              // one per character player at most

struct RenderTexture {
  Layer* layer = nullptr;
  PixelBuffer pixels;
};

struct GpuState {
  const Renderer* renderer = nullptr;
  bool on = false;
  int width = 0, height = 0;
  ObjectNode* canvas = nullptr;
  PixelBuffer capture;
  RenderTexture textures[kRenderTextures];
  CharacterDrawFn draw_character = nullptr;
};
GpuState g_gpu;

const Renderer& renderer() {
  return g_gpu.renderer ? *g_gpu.renderer : null_renderer();
}

PixelBuffer* render_texture(Layer& layer) {
  RenderTexture* free_slot = nullptr;
  for (RenderTexture& t : g_gpu.textures) {
    if (t.layer == &layer) return &t.pixels;
    if (!t.layer && !free_slot) free_slot = &t;
  }
  if (!free_slot || !alloc_pixels(free_slot->pixels, g_gpu.width, g_gpu.height)) return nullptr;
  free_slot->layer = &layer;
  return &free_slot->pixels;
}

void forget_layer(ObjectNode* node, Layer& layer, bool last) {
  if (node == g_gpu.canvas) g_gpu.canvas = nullptr;
  if (!last) return;
  for (RenderTexture& t : g_gpu.textures) {
    if (t.layer != &layer) continue;
    free_pixels(t.pixels);
    t.layer = nullptr;
  }
  if (g_gpu.on) renderer().release_layer_textures(layer);
}

// A layer named by a mask or fade attribute: nullptr when there is none; `bad` when the name
// cannot be formed (reported by the path resolver).
Layer* named_layer(const std::string& name, bool& bad) {
  if (name.empty()) return nullptr;
  ResolvedPath p;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  if (!resolve_path(name, tree.base_path, p)) {
    bad = true;
    return nullptr;
  }
  return node_layer(find_node(tree.root, p.path, FindMode::Exact, p.is_group));
}

double snap(double v) {
  return std::round(v * 65536.0) / 65536.0;
}

// The quad of a layer: at its position and scale, turned about its origin by yaw (rot_x),
// pitch (rot_y) and roll (rot_z); `plain` puts it at (0, 0) unscaled and unturned. Positions
// are moved by half a pixel so that texel centres land on pixel centres.
void layer_quad(const Layer& l, int tex_w, int tex_h, bool plain, RenderVertex v[4]) {
  const double x = (plain ? 0.0 : l.x100 / 100.0) - 0.5;
  const double y = (plain ? 0.0 : l.y100 / 100.0) - 0.5;
  const double w = tex_w * (plain ? 1.0 : l.scale_x / 10000.0);
  const double h = tex_h * (plain ? 1.0 : l.scale_y / 10000.0);
  const double xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
  const double rad = std::numbers::pi / 180.0 / 100.0;
  const double yaw = plain ? 0 : l.rot_x * rad, pitch = plain ? 0 : l.rot_y * rad;
  const double roll = plain ? 0 : l.rot_z * rad;
  const double ox = l.origin_x / 100.0, oy = l.origin_y / 100.0;
  for (int i = 0; i < 4; ++i) {
    double px = snap(xs[i]), py = snap(ys[i]);
    if (!plain) {
      // Row vector times roll, then pitch, then yaw; z starts at 0 and is dropped at the end.
      double dx = px - ox, dy = py - oy;
      double rx = dx * std::cos(roll) - dy * std::sin(roll);
      double ry = dx * std::sin(roll) + dy * std::cos(roll);
      double rz = ry * std::sin(pitch);
      ry = ry * std::cos(pitch);
      rx = rx * std::cos(yaw) + rz * std::sin(yaw);
      px = rx + ox;
      py = ry + oy;
    }
    v[i].x = static_cast<float>(px);
    v[i].y = static_cast<float>(py);
    v[i].u = (i & 1) ? 1.0f : 0.0f;
    v[i].v = (i & 2) ? 1.0f : 0.0f;
  }
}

// Draws one layer into the current target: 0 drawn, 1 the layer has no picture (the walk
// ends), -1 failure.
int draw_layer(Layer& l) {
  const Renderer& r = renderer();
  const PixelBuffer* texture = &l.image;
  const bool character = l.tex_mode == 2;
  int32_t weights[256];
  if (character) {
    PixelBuffer* rt = render_texture(l);
    if (!rt) return -1;
    r.set_target(rt);
    r.clear(kCharacterClear);
    int drawn = g_gpu.draw_character ? g_gpu.draw_character(l, g_gpu.width, g_gpu.height) : 0;
    r.set_target(nullptr);
    if (drawn < 0) return -1;
    texture = rt;
  }
  if (!texture->pixels) return 1;
  bool bad = false;
  Layer* mask = named_layer(l.mask_name, bad);
  Layer* second = named_layer(l.fade_name, bad);
  if (bad) return -1;
  QuadShading s;
  s.blend_mode = l.blend_mode;
  s.opacity = static_cast<uint8_t>(l.visible ? std::clamp<int>(l.alpha, 0, 255) : 0);
  if (mask && mask->image.pixels && l.mask_softness >= 1) {
    s.pass = ShadePass::kRuleMask;
    s.second = &mask->image;
    build_mask_table(weights, l.mask_level, l.mask_softness, l.alpha);
    s.mask_weights = weights;
  } else if (second && second->image.pixels) {
    s.pass = ShadePass::kCrossFade;
    s.second = &second->image;
    s.fade = l.fade_level / 256.0f;
    s.alpha_value = l.alpha / 256.0f;
  }
  RenderVertex v[4];
  layer_quad(l, texture->width, texture->height, character, v);
  return r.draw_quad(*texture, v, s) < 0 ? -1 : 0;
}

// The children of a node in drawing order (the first child is the bottom); a group's own
// children come before the group's layer. 1 when the walk ended early.
int draw_children(ObjectNode* parent) {
  for (ObjectNode* c = parent->first_child; c; c = c->next) {
    if (c->is_group) {
      if (int r = draw_children(c); r != 0) return r;
    }
    Layer* l = node_layer(c);
    if (!l || l->tex_mode == 0 || !l->visible || l->alpha == 0) continue;
    if (int r = draw_layer(*l); r != 0) return r;
  }
  return 0;
}

void put_into_layer(const PixelBuffer& from, ObjectNode* node, Layer& target) {
  if (!target.image.pixels) return;
  copy_overlap(from, target.image);
  layer_picture_changed(target);
  if (node) mark_layer_changed(node);
}

// The layer command's side of GPU mode.
bool hook_active() {
  return g_gpu.on;
}
int hook_upload(Layer& layer, int number, int size_limit, int level) {
  return renderer().upload_layer(layer, number, size_limit, level);
}
void hook_set_canvas(ObjectNode* node, bool on) {
  if (on)
    g_gpu.canvas = node;
  else if (g_gpu.canvas == node)
    g_gpu.canvas = nullptr;
}
void hook_refresh() {
  render_gpu_frame();
}

}  // namespace

void select_renderer(const Renderer& r) {
  g_gpu.renderer = &r;
}

const Renderer& active_renderer() {
  return renderer();
}

int start_gpu_mode(int width, int height) {
  if (g_gpu.on) return 0;
  int r = renderer().initialise(width, height);
  if (r == 0 && !alloc_pixels(g_gpu.capture, width, height)) {
    renderer().shut_down();
    r = 1;
  }
  if (r != 0) {
    if (r > 0) platform::message_box(kFallbackMessage);
    return r;
  }
  g_gpu.on = true;
  g_gpu.width = width;
  g_gpu.height = height;
  GpuLayerHooks& h = gpu_layer_hooks();
  h.active = hook_active;
  h.upload_layer = hook_upload;
  h.set_canvas = hook_set_canvas;
  h.refresh = hook_refresh;
  add_layer_release_hook(forget_layer);
  return 0;
}

bool gpu_mode_on() {
  return g_gpu.on;
}

void stop_gpu_mode() {
  if (g_gpu.on) renderer().shut_down();
  for (RenderTexture& t : g_gpu.textures) {
    free_pixels(t.pixels);
    t.layer = nullptr;
  }
  free_pixels(g_gpu.capture);
  gpu_layer_hooks() = GpuLayerHooks{};
  g_gpu.on = false;
  g_gpu.canvas = nullptr;
}

int render_gpu_frame() {
  if (!g_gpu.on) return 0;
  const Renderer& r = renderer();
  r.set_target(nullptr);
  r.clear(0);
  ObjectNode* display = window_record(0).display;
  const int result = display ? draw_children(display) : 0;
  const PixelBuffer* back = r.back_buffer();
  Layer* canvas = node_layer(g_gpu.canvas);
  // A canvas of another size than the screen receives nothing.
  if (back && canvas && canvas->image.width == back->width && canvas->image.height == back->height)
    put_into_layer(*back, g_gpu.canvas, *canvas);
  layers_changed = false;
  return result < 0 ? -1 : 0;
}

void render_gpu_frame_if_changed() {
  if (g_gpu.on && layers_changed) render_gpu_frame();
}

int render_layer_into(Layer& source, ObjectNode* target_node, Layer& target) {
  if (!g_gpu.on) return 0;
  const Renderer& r = renderer();
  r.set_target(&g_gpu.capture);
  r.clear(0);
  int result = draw_layer(source);
  r.set_target(nullptr);
  if (result < 0) return -1;
  put_into_layer(g_gpu.capture, target_node, target);
  return 0;
}

int capture_gpu_frame(ObjectNode* target_node, Layer& target) {
  const PixelBuffer* back = g_gpu.on ? renderer().back_buffer() : nullptr;
  if (!back) return -1;
  put_into_layer(*back, target_node, target);
  return 0;
}

ObjectNode* gpu_canvas() {
  return g_gpu.canvas;
}

void set_character_draw(CharacterDrawFn fn) {
  g_gpu.draw_character = fn;
}

void copy_overlap(const PixelBuffer& from, PixelBuffer& to) {
  if (!from.pixels || !to.pixels) return;
  const int cols = std::min(from.width, to.width), rows = std::min(from.height, to.height);
  if (cols <= 0) return;
  for (int y = 0; y < rows; ++y)
    std::memcpy(pixel_row(to, y), pixel_row(from, y), static_cast<size_t>(cols) * 4);
}

}  // namespace zv
