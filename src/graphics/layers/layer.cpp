/*
 * Owns layer records: creating them, sharing them between nodes by reference count, and releasing
 * them while telling the hooks that must forget a node or layer. It also records damage. Damage
 * climbs from a node through its ancestors below the root, shifted by each group's position.
 * Composition reads it through dirty, dirty_rect and damage_count until end_of_frame_reset clears
 * them after presentation. The release hooks, the display detach routine and the player picture
 * hook are function pointers installed by higher layers.
 */
#include "graphics/layers/layer.h"

#include <new>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"

namespace zv {

bool layers_changed = false;

namespace {

DisplayDetachFn g_detach = nullptr;
// Four slots. Registration fills the first empty one.
LayerReleaseFn g_release_hooks[4] = {};
PlayerPictureFn g_player_picture = nullptr;

void notify_release(ObjectNode* node, Layer& layer, bool last) {
  for (LayerReleaseFn fn : g_release_hooks)
    if (fn) fn(node, layer, last);
}

// `node` is the last node that held the layer (nullptr when another holder let go last).
void free_layer(Layer* layer, ObjectNode* node) {
  // The hooks run while the buffers still exist; the record is freed after them.
  notify_release(node, *layer, true);
  free_pixels(layer->image);
  free_pixels(layer->effect_buffer);
  delete layer;
}

void destroy_layer_payload(ObjectNode& node) {
  release_layer(&node);
}

bool is_root(const ObjectNode* node) {
  return node->parent == nullptr;
}

}  // namespace

void install_layer_payloads() {
  set_payload_destroy(TreeKind::Layers, destroy_layer_payload);
}

void retain_layer(Layer* layer) {
  if (layer) ++layer->ref_count;
}

void drop_layer_reference(Layer* layer) {
  // Freed with a null node, since no node let go last.
  if (layer && --layer->ref_count <= 0) free_layer(layer, nullptr);
}

void set_display_detach(DisplayDetachFn fn) {
  g_detach = fn;
}

void add_layer_release_hook(LayerReleaseFn fn) {
  // A hook already present stays once. With all four slots full, a new hook is dropped without
  // notice.
  for (LayerReleaseFn& slot : g_release_hooks) {
    if (slot == fn) return;
    if (!slot) {
      slot = fn;
      return;
    }
  }
}

void set_player_picture_hook(PlayerPictureFn fn) {
  g_player_picture = fn;
}

Layer* create_layer(ObjectNode* node) {
  Layer* layer = new (std::nothrow) Layer;
  if (!layer) {
    report(kErrOutOfMemory);
    return nullptr;
  }
  if (node) {
    // The node's previous layer is released first so that its reference is given back.
    if (node->payload) release_layer(node);
    node->payload = layer;
  }
  return layer;
}

void share_layer(ObjectNode* node, Layer* layer) {
  // Sharing the layer the node already holds changes nothing, so the count is not raised twice.
  if (!node || !layer || node->payload == layer) return;
  if (node->payload) release_layer(node);
  ++layer->ref_count;
  node->payload = layer;
}

void release_layer(ObjectNode* node) {
  Layer* layer = node_layer(node);
  if (!layer) return;
  // A displayed layer is detached from its windows once, and only by the first release that sees
  // the flag.
  if (layer->is_display) {
    layer->is_display = 0;
    if (g_detach) g_detach(node);
  }
  node->payload = nullptr;
  // The layer lives on (shared, or held by a movie that now lets go of it too).
  if (layer->ref_count > 1) notify_release(node, *layer, false);
  if (--layer->ref_count > 0) return;
  // Removing a texture-mode layer changes the GPU frame.
  if (layer->tex_mode) layers_changed = true;
  free_layer(layer, node);
}

void layer_picture_changed(Layer& layer) {
  ++layer.image_version;
  layer.pixels = layer.image.pixels ? &layer.image : nullptr;
  // The player is told only when the picture differs from the one it came with.
  if (layer.emote_player && layer.image.pixels != layer.emote_picture && g_player_picture)
    g_player_picture(layer);
}

void free_effect_buffer(Layer& layer) {
  free_pixels(layer.effect_buffer);
  layer.effect_frame = 0;
  layer.effect_version = 0;
  // Kernels that were reading the effect buffer go back to the image, or to nothing.
  if (layer.pixels == &layer.effect_buffer)
    layer.pixels = layer.image.pixels ? &layer.image : nullptr;
}

bool add_damage(ObjectNode* node, Rect& r) {
  Layer* l = node_layer(node);
  if (rect_empty(r)) {
    r = kInvalidRect;
    return false;
  }
  if (!l) return true;  // a node without a layer passes the rectangle on unchanged
  // A layer with an area clips r to it: (-10,-10)-(9,9) on a 100x100 layer becomes (0,0)-(9,9),
  // and a rectangle wholly past an edge is dropped. A layer without an area keeps r as given.
  if (l->width > 0 && l->height > 0) {
    if (r.x1 >= l->width || r.y1 >= l->height || r.x2 < 0 || r.y2 < 0) {
      r = kInvalidRect;
      return false;
    }
    r = rect_intersect(r, Rect{0, 0, l->width - 1, l->height - 1});
  }
  l->presented = 1;
  // The first damage of a frame, or damage after dirty was cleared, replaces dirty_rect; later
  // damage is united with it. damage_count counts only those fresh starts.
  if (l->damage_count == 0 || !l->dirty) {
    l->dirty_rect = r;
    l->dirty = 1;
    ++l->damage_count;
  } else {
    l->dirty_rect = rect_union(l->dirty_rect, r);
  }
  return true;
}

namespace {

// Adds r (in `from`'s parent space) to every ancestor of `from` below the root, shifting it by
// each group's position on the way; stops once it is clipped away.
void damage_upwards(ObjectNode* from, Rect r) {
  // Stops once the parent is the root, so the root's direct children are the last to receive
  // damage.
  for (ObjectNode* cur = from; cur->parent && !is_root(cur->parent); cur = cur->parent) {
    if (!add_damage(cur->parent, r)) return;
    const Layer* pl = node_layer(cur->parent);
    // Shifting by the group's position moves r into the grandparent's space. For example, x 5 in a
    // group at x 20 becomes x 25.
    if (pl) r = rect_shift(r, pl->x, pl->y);
  }
}

bool contributes(const Layer& l) {
  return l.visible && l.alpha > 0 && l.tex_mode == 0 && (l.mask_name.empty() || l.mask_level > 0);
}

// Damages in `group` everything its descendants show; returns false when nothing was added.
bool damage_contents(ObjectNode* group) {
  bool any = false;
  for (ObjectNode* c = group->first_child; c; c = c->next) {
    Layer* l = node_layer(c);
    if (!l) continue;
    Rect r;
    if (c->is_group) {
      // A child group counts only when its own contents added damage. Its dirty_rect is then
      // shifted into this group's space.
      if (!damage_contents(c)) continue;
      r = rect_shift(l->dirty_rect, l->x, l->y);
    } else {
      if (!contributes(*l)) continue;
      r = rect_at(l->x, l->y, l->width, l->height);
    }
    // any is true when at least one child's rectangle survived clipping.
    any |= add_damage(group, r);
  }
  return any;
}

}  // namespace

void mark_layer_changed(ObjectNode* node) {
  Layer* l = node_layer(node);
  // A node directly under the root has no ancestor below the root to damage.
  if (!l || !node->parent || is_root(node->parent)) return;
  layers_changed = true;
  damage_upwards(node, rect_at(l->x, l->y, l->width, l->height));
}

void mark_group_changed(ObjectNode* node) {
  Layer* l = node_layer(node);
  if (!l || is_root(node)) return;
  layers_changed = true;
  // There is nothing to pass up when no content added damage and the group had none already.
  if (!damage_contents(node) && !l->dirty) return;
  Rect r = l->dirty_rect;
  // The group's damage is moved into its parent's space and sent up from there.
  if (node->parent && !is_root(node->parent)) damage_upwards(node, rect_shift(r, l->x, l->y));
}

void end_of_frame_reset(ObjectNode* root) {
  if (!root) return;
  for (ObjectNode* c = root->first_child; c; c = c->next) {
    if (Layer* l = node_layer(c)) {
      // The frame's damage count is kept in previous_damage_count before being zeroed.
      l->previous_damage_count = l->damage_count;
      l->damage_count = 0;
      l->presented = 0;
      l->dirty = 0;
      l->paint_rect = kEmptyRect;
    }
    if (c->first_child) end_of_frame_reset(c);
  }
}

void end_of_frame_reset() {
  end_of_frame_reset(object_tree(TreeKind::Layers).root);
}

}  // namespace zv
