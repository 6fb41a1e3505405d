// Layer records: the payload of every node of the layer tree. A layer holds a picture (image
// node) or a composition area (group node), its graphic attributes and its per-frame damage.
// Several nodes may share one layer; it is freed with the last of them.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/layers/layer_pixels.h"
#include "graphics/layers/rect.h"

namespace zv {

struct ObjectNode;

inline constexpr uint32_t kNeutralTone = 0x808080;
inline constexpr int32_t kNeutralSaturation = 128;
inline constexpr size_t kLayerNameBytes = 260;  // path buffers of 261 bytes with the terminator

struct Layer {
  uint8_t is_display = 0;
  int32_t previous_damage_count = 0;
  int32_t damage_count = 0;
  Rect paint_rect = kEmptyRect;  // composed since the last presentation
  Rect dirty_rect = kEmptyRect;  // recorded for this frame, in this layer's pixel space
  uint8_t dirty = 0;
  uint8_t full_repaint = 0;
  std::string mask_name;  // object path of the rule mask layer; empty: none
  int64_t ref_count = 1;
  int64_t user_value1 = 0, user_value2 = 0;
  int64_t x = 0, y = 0;
  int32_t saturation = kNeutralSaturation;
  int32_t tone = kNeutralTone;
  int32_t width = 1, height = 1;
  int16_t alpha = 256;
  int16_t mask_level = 256;
  int16_t mask_softness = 0;
  uint8_t has_alpha = 0;
  uint8_t blend_mode = 0;
  uint8_t visible = 1;
  uint8_t loading = 0;
  PixelBuffer* pixels = nullptr;  // what the kernels read: &image or &effect_buffer
  PixelBuffer image;
  PixelBuffer effect_buffer;
  int64_t effect_frame = 0;
  int32_t image_width = 1, image_height = 1;
  uint8_t presented = 0;
  uint8_t reuse_buffer = 0;
  uint8_t tex_mode = 0;
  std::string auxiliary;  // bytes other commands attach to the layer
  // Attributes of the GPU renderer, kept and copied with the layer.
  int64_t x100 = 0, y100 = 0;
  int64_t scale_x = 10000, scale_y = 10000;
  int64_t origin_x = 0, origin_y = 0;
  int64_t extra[3] = {0, 0, 0};
  float rot_x = 0, rot_y = 0, rot_z = 0;
  int32_t tex_saturation = kNeutralSaturation;
  int32_t tex_tone = kNeutralTone;
  uint8_t layer_option = 0;
  std::string fade_name;
  int16_t fade_level = 0;

  // The effect buffer is valid for this picture version, tone and saturation only.
  uint64_t image_version = 1;
  uint64_t effect_version = 0;
  int32_t effect_tone = kNeutralTone;
  int32_t effect_saturation = kNeutralSaturation;

  // The character player of an animation layer (tex_mode 2), and the picture it came with: a
  // different picture means the layer's picture was replaced and the player must go.
  void* emote_player = nullptr;
  const uint8_t* emote_picture = nullptr;
};

// The layer of a node of the layer tree (nullptr when it has none).
inline Layer* node_layer(const ObjectNode* node);

// Creates a layer with the defaults and attaches it to the node (ref_count 1). Reports 100010
// and returns nullptr when memory runs out.
Layer* create_layer(ObjectNode* node);
// Makes the node point to an existing layer.
void share_layer(ObjectNode* node, Layer* layer);
// Detaches the node's layer; the last user frees its buffers and the record.
void release_layer(ObjectNode* node);
// Registers the layer tree's payload routine (idempotent).
void install_layer_payloads();

// A counted reference held by something other than a node (a movie drawing into the layer):
// the record outlives every node that let go of it until the holder drops it too.
void retain_layer(Layer* layer);
void drop_layer_reference(Layer* layer);

// Called when a displayed layer is released, so that the windows showing it forget it.
using DisplayDetachFn = void (*)(ObjectNode* node);
void set_display_detach(DisplayDetachFn fn);

// Called when a node lets go of its layer and when the layer record is about to be freed (`last`,
// with the node that let go last, or nullptr when another holder did), so that what refers to
// the node or the layer (a movie drawing into it, the GPU canvas, a character player) forgets
// it. At most four routines; adding one twice keeps one.
using LayerReleaseFn = void (*)(ObjectNode* node, Layer& layer, bool last);
void add_layer_release_hook(LayerReleaseFn fn);
// Called when the picture of a layer that holds a character player is replaced.
using PlayerPictureFn = void (*)(Layer& layer);
void set_player_picture_hook(PlayerPictureFn fn);

// After a command changed `image` (load, create, resize, drawing into it): the kernels read the
// new picture and any effect buffer is recomputed from it.
void layer_picture_changed(Layer& layer);
// Frees the effect buffer (reload, processing); the next draw recomputes it.
void free_effect_buffer(Layer& layer);

// Records damage r (node's pixel space). Returns false, with r set to kInvalidRect, when r lies
// wholly outside the layer (or is empty).
bool add_damage(ObjectNode* node, Rect& r);
// The node's whole area is damage in every ancestor below the tree's root.
void mark_layer_changed(ObjectNode* node);
// Everything a group shows is damage in the group and every ancestor below the root.
void mark_group_changed(ObjectNode* node);
// Post-present reset of every layer of the layer tree.
void end_of_frame_reset();
void end_of_frame_reset(ObjectNode* root);

// Set by any attribute change of a layer during the frame (read by the GPU path).
extern bool layers_changed;

}  // namespace zv

#include "core/object_tree.h"

namespace zv {
inline Layer* node_layer(const ObjectNode* node) {
  return node ? static_cast<Layer*>(node->payload) : nullptr;
}
}  // namespace zv
