/*
 * Redraws the damaged region of a display node's picture, or of a group's own picture, by walking
 * the layer tree. compose_display_node and compose_standalone get the region from take_region.
 * compose_children then clears it unless an occluding child covers it, and draws each child from
 * the topmost occluder onward in list order. draw_layer clips an image layer to the group region
 * and the target clip, resolves its mask, picks one of four drawing variants, and either queues
 * the rows on the pass or, when it reads the target itself, flushes and blits them at once.
 * Pending pass steps are flushed before any picture they may read changes.
 */
#include "graphics/layers/compose.h"

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/layer_jobs.h"

namespace zv {

namespace {

// The picture being composed, and the state every draw of one composition shares. standalone means
// composition into a group's own picture: there, a child group with an area is composed into its
// own picture first and then drawn as a picture.
struct Target {
  PixelBuffer* picture;  // the buffer drawn into
  Rect clip;             // region being redrawn, in the target's pixel space
  // Handed to layer_draw_pixels, which dates the effect buffer with it.
  int64_t frame;
  bool standalone;
};

// A layer with no positive width or height has no area of its own. A group like that draws its
// children straight into the enclosing target, and it never occludes.
bool pass_through(const Layer& l) {
  return l.width <= 0 || l.height <= 0;
}

// Inclusive corners in the layer's own pixel space: a 640x480 layer gives (0,0)-(639,479).
Rect extent(const Layer& l) {
  return Rect{0, 0, static_cast<int64_t>(l.width) - 1, static_cast<int64_t>(l.height) - 1};
}

// Hidden layers, fully transparent ones, texture-mode ones, and masked ones at mask level 0 or
// below draw nothing.
bool drawn_at_all(const Layer& l) {
  return l.visible && l.alpha > 0 && l.tex_mode == 0 && (l.mask_name.empty() || l.mask_level > 0);
}

// Only an image layer that replaces every pixel under it hides what lies below; groups and
// layers without a picture never do.
bool occludes(const ObjectNode* n, const Rect& region) {
  const Layer* l = node_layer(n);
  if (!l || n->is_group || l->tex_mode || !l->image.pixels || pass_through(*l)) return false;
  // Any blending, partial opacity or per-pixel alpha lets the layers below show through.
  if (!l->visible || l->blend_mode != 0 || l->alpha != 256 || l->has_alpha) return false;
  if (!l->mask_name.empty() && l->mask_level != 256) return false;
  // A picture smaller than the layer's area would leave part of the region undrawn.
  if (l->image.width < l->width || l->image.height < l->height) return false;
  // rect_at gives the layer's area in its group's space, which is the space region is in.
  return rect_contains(rect_at(l->x, l->y, l->width, l->height), region);
}

void clear_rows(PixelBuffer& pic, const Rect& r) {
  // The clear goes through the pass like the draws that follow it. A rectangle wholly outside the
  // picture clears nothing.
  Rect c = rect_intersect(r, Rect{0, 0, pic.width - 1LL, pic.height - 1LL});
  if (rect_empty(c)) return;
  pass_clear(pixel_row(pic, static_cast<int>(c.y1)) + c.x1 * 4,
             static_cast<ptrdiff_t>(pic.width) * 4, static_cast<size_t>(c.x2 - c.x1 + 1) * 4, c.y1,
             static_cast<int>(c.y2 - c.y1 + 1));
}

// True when drawing the layer now would (re)compute its effect buffer: steps already recorded
// may read the old one, so they run first.
bool effect_due(const Layer& l) {
  if (!l.image.pixels) return false;
  // With neutral tone and saturation the image itself is drawn, so there is no buffer to compute.
  if (static_cast<uint32_t>(l.tone) == kNeutralTone && l.saturation == kNeutralSaturation)
    return false;
  const PixelBuffer& e = l.effect_buffer;
  // The same freshness test as in layer_draw_pixels. The buffer is reused only when its picture
  // version, tone, saturation and size all match.
  return !(e.pixels && l.effect_version == l.image_version && l.effect_tone == l.tone &&
           l.effect_saturation == l.saturation && e.width == l.image.width &&
           e.height == l.image.height);
}

// The rule mask layer named by a layer, resolved now. Returns false after a path error.
bool find_mask(const Layer& l, ObjectNode*& mask_node) {
  // Set to null first, so every early return leaves no stale node behind.
  mask_node = nullptr;
  if (l.mask_name.empty()) return true;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  ResolvedPath path;
  if (!resolve_path(l.mask_name, tree.base_path, path)) return false;
  mask_node = find_node(tree.root, path.path, FindMode::Exact, path.is_group);
  // A node that exists but holds no layer counts as no mask.
  if (mask_node && !node_layer(mask_node)) mask_node = nullptr;
  return true;
}

void report_mask_size(const ObjectNode* n, const Layer& l, const ObjectNode* m, const Layer& ml) {
  report(kErrMaskSize, true,
         {std::string_view(n->name), l.width, l.height, std::string_view(m->name), ml.width,
          ml.height});
}

int compose_children(Target& t, ObjectNode* g, int64_t ox, int64_t oy, const Rect& region,
                     bool clear);
int compose_standalone(ObjectNode* g, int64_t frame);

// Draws one image layer (or, in standalone composition, a group's picture) into the target.
int draw_layer(Target& t, ObjectNode* n, Layer& l, int64_t ox, int64_t oy, const Rect& region,
               bool as_group_picture) {
  if (!drawn_at_all(l)) return 0;
  // region is in the group's space, so the layer's area is intersected with it there. The result
  // is then shifted by the group offset (ox, oy) into the target and clipped.
  Rect in_group = rect_intersect(rect_at(l.x, l.y, l.width, l.height), region);
  if (rect_empty(in_group)) return 0;
  Rect dst = rect_intersect(rect_shift(in_group, ox, oy), t.clip);
  if (rect_empty(dst)) return 0;
  // The source position is the clipped destination taken back through the offsets, with saturating
  // subtraction. For example, a layer at x 10 in a group at ox 100, with dst.x1 120, gives src_x
  // 120 - 100 - 10 = 10.
  int64_t src_x = sat_sub(sat_sub(dst.x1, ox), l.x);
  int64_t src_y = sat_sub(sat_sub(dst.y1, oy), l.y);
  int64_t w = dst.x2 - dst.x1 + 1, h = dst.y2 - dst.y1 + 1;

  ObjectNode* mask_node;
  if (!find_mask(l, mask_node)) return -1;
  bool failed = false;
  // Asked before layer_draw_pixels, which may rewrite the effect buffer that steps already queued
  // still read.
  if (effect_due(l)) pass_flush();
  PixelBuffer* src = layer_draw_pixels(l, t.frame, failed);
  if (failed) return -1;
  if (!src) return 0;
  // A clip that starts outside the picture (a picture smaller than the layer) draws nothing.
  // Otherwise w and h are cut to the columns and rows the picture has left.
  if (src_x < 0 || src_y < 0 || src_x >= src->width || src_y >= src->height) return 0;
  if (w > src->width - src_x) w = src->width - src_x;
  if (h > src->height - src_y) h = src->height - src_y;

  // A group's own picture is drawn without its alpha channel, whatever has_alpha says.
  const bool alpha = as_group_picture ? false : l.has_alpha != 0;
  // A mask level of 256 or more draws unmasked, and so does a mask name that resolved to no layer.
  const bool masked = mask_node && l.mask_level < 256;
  DrawRows job;
  job.mode = l.blend_mode;
  job.opacity = l.alpha;
  // Rows are 4 bytes per pixel and strides are width * 4, for the target, the source and the mask
  // alike.
  job.dst = pixel_row(*t.picture, static_cast<int>(dst.y1)) + dst.x1 * 4;
  job.dst_stride = static_cast<ptrdiff_t>(t.picture->width) * 4;
  job.src = pixel_row(*src, static_cast<int>(src_y)) + src_x * 4;
  job.src_stride = static_cast<ptrdiff_t>(src->width) * 4;
  job.row_bytes = static_cast<size_t>(w) * 4;
  int code = alpha ? kJobDrawSrcAlpha : kJobDrawOpaque;
  job.variant = alpha ? DrawVariant::src_alpha : DrawVariant::opaque;
  // A layer may show the very picture being composed. It must then read the target as the earlier
  // steps left it, which queuing cannot ensure.
  bool reads_target = src->pixels == t.picture->pixels;
  if (masked) {
    Layer& ml = *node_layer(mask_node);
    // A mask without a picture cannot match the layer's size either.
    const PixelBuffer* mp = ml.pixels;
    // The mask must have the layer's size and must cover the whole source rectangle being drawn.
    if (ml.width != l.width || ml.height != l.height || !mp || mp->width < src_x + w ||
        mp->height < src_y + h) {
      report_mask_size(n, l, mask_node, ml);
      return -1;
    }
    // The queued job keeps its weight table from pass_weights.
    int32_t* weights = pass_weights();
    build_mask_table(weights, l.mask_level, l.mask_softness, l.alpha);
    job.weights = weights;
    job.mask = pixel_row(*mp, static_cast<int>(src_y)) + src_x * 4;
    job.mask_stride = static_cast<ptrdiff_t>(mp->width) * 4;
    code = alpha ? kJobDrawMaskedAlpha : kJobDrawMasked;
    job.variant = alpha ? DrawVariant::masked_alpha : DrawVariant::masked;
    reads_target = reads_target || mp->pixels == t.picture->pixels;
  }
  if (reads_target) {
    // A layer that shows the picture being composed reads it as the steps before it left it.
    pass_flush();
    if (masked) {
      // The immediate blit uses the rule mask table instead.
      build_mask_table(rule_mask_table(), l.mask_level, l.mask_softness, l.alpha);
      job.weights = rule_mask_table();
    }
    // Runs now, after the flush, rather than on the pass.
    blit_rows(code, job, static_cast<int>(h));
    return 0;
  }
  // Queued on the pass as h rows starting at target row dst.y1.
  pass_draw(job, dst.y1, static_cast<int>(h));
  return 0;
}

int compose_child_group(Target& t, ObjectNode* c, Layer& cl, int64_t ox, int64_t oy,
                        const Rect& region) {
  // In standalone composition, a group with an area is composed into its own picture, and that
  // picture is then drawn like an image layer.
  if (t.standalone && !pass_through(cl)) {
    if (!cl.image.pixels) return 0;
    if (compose_standalone(c, t.frame) != 0) return -1;
    return draw_layer(t, c, cl, ox, oy, region, true);
  }
  // Otherwise the children draw into this target. region is moved into the group's space: region x
  // 50..99 with cl.x 30 gives 20..69.
  Rect sub = rect_shift(region, sat_sub(0, cl.x), sat_sub(0, cl.y));
  if (!pass_through(cl)) {
    // A group with an area but no picture draws nothing. A group with a picture clips the region
    // to its area.
    if (!cl.image.pixels) return 0;
    sub = rect_intersect(sub, extent(cl));
  }
  if (rect_empty(sub)) return 0;
  // has_alpha is set to 1 here, as compose_display_node does for the display node;
  // compose_standalone sets it to 0.
  cl.has_alpha = 1;
  // Offsets accumulate with saturating addition. clear is false, so a drawn-through group never
  // wipes what its siblings below it drew.
  return compose_children(t, c, sat_add(ox, cl.x), sat_add(oy, cl.y), sub, false);
}

int compose_children(Target& t, ObjectNode* g, int64_t ox, int64_t oy, const Rect& region,
                     bool clear) {
  const Layer& gl = *node_layer(g);
  ObjectNode* start = g->first_child;
  bool covered = false;
  // Only a group with an area looks for an occluder. A pass-through group's children are drawn
  // over the enclosing picture.
  if (!pass_through(gl)) {
    // The scan runs from the last child (drawn last, so on top) backward. The topmost occluder
    // becomes the first child drawn, because everything before it is hidden.
    for (ObjectNode* c = g->last_child; c; c = c->prev) {
      if (occludes(c, region)) {
        start = c;
        covered = true;
        break;
      }
    }
  }
  if (!covered && clear) clear_rows(*t.picture, rect_intersect(rect_shift(region, ox, oy), t.clip));
  for (ObjectNode* c = start; c; c = c->next) {
    Layer* cl = node_layer(c);
    if (!cl) continue;
    int r = c->is_group ? compose_child_group(t, c, *cl, ox, oy, region)
                        : draw_layer(t, c, *cl, ox, oy, region, false);
    // The first nonzero result stops the walk and is returned.
    if (r != 0) return r;
  }
  return 0;
}

// Takes this frame's damage of a top group: clipped to its area and added to what the
// presenter must update. Returns the region to redraw (empty when nothing).
Rect take_region(Layer& l) {
  // Damage is clipped to the layer's area and folded into paint_rect, which end_of_frame_reset
  // empties. full_repaint widens paint_rect to the whole area but leaves the redraw region as the
  // dirty rectangle.
  l.dirty_rect = rect_intersect(l.dirty_rect, extent(l));
  l.paint_rect = rect_empty(l.paint_rect) ? l.dirty_rect : rect_union(l.paint_rect, l.dirty_rect);
  if (l.full_repaint) {
    l.full_repaint = 0;
    l.paint_rect = extent(l);
  }
  return l.dirty_rect;
}

int compose_standalone(ObjectNode* g, int64_t frame) {
  Layer* l = node_layer(g);
  // Nothing is done for a group without an area, without a picture, or without damage this frame.
  if (!l || pass_through(*l) || !l->image.pixels || !l->dirty) return 0;
  l->has_alpha = 0;
  Rect region = take_region(*l);
  if (rect_empty(region)) return 0;
  // The enclosing pass may read this group's picture: it runs before the picture changes.
  pass_flush();
  // The region is already clipped by take_region, so the clip equals it.
  Target t{&l->image, rect_intersect(region, extent(*l)), frame, true};
  int r = compose_children(t, g, 0, 0, region, true);
  // Flushed again so the picture is complete before layer_picture_changed raises its version,
  // which outdates any effect buffer made from it.
  pass_flush();
  layer_picture_changed(*l);
  return r;
}

}  // namespace

PixelBuffer* layer_draw_pixels(Layer& l, int64_t frame, bool& failed) {
  failed = false;
  const bool tone = static_cast<uint32_t>(l.tone) != kNeutralTone;
  const bool sat = l.saturation != kNeutralSaturation;
  // l.pixels is kept equal to the return value, so the kernels read the same buffer.
  if (!l.image.pixels) {
    l.pixels = nullptr;
    return nullptr;
  }
  if (!tone && !sat) {
    l.pixels = &l.image;
    return l.pixels;
  }
  PixelBuffer& e = l.effect_buffer;
  bool fresh = e.pixels && l.effect_version == l.image_version && l.effect_tone == l.tone &&
               l.effect_saturation == l.saturation && e.width == l.image.width &&
               e.height == l.image.height;
  if (!fresh) {
    // After a failed allocation, effect_version 0 matches no image_version (which starts at 1 and
    // only grows), so the next call computes the buffer again.
    if (!alloc_pixels(e, l.image.width, l.image.height)) {
      l.effect_version = 0;
      l.pixels = nullptr;
      failed = true;
      return nullptr;
    }
    PixelRect all{0, 0, l.image.width - 1LL, l.image.height - 1LL};
    const PixelBuffer* from = &l.image;
    // Tone is applied first, from the image into the buffer. Saturation then works on that result,
    // or on the image when tone is neutral.
    if (tone) {
      apply_tone(e, *from, all, static_cast<uint32_t>(l.tone));
      from = &e;
    }
    if (sat) apply_saturation(e, *from, all, l.saturation);
    l.effect_version = l.image_version;
    l.effect_tone = l.tone;
    l.effect_saturation = l.saturation;
  }
  // Dated with the frame even when the buffer was reused.
  l.effect_frame = frame;
  l.pixels = &e;
  return l.pixels;
}

int compose_display_node(ObjectNode* display, int64_t frame) {
  Layer* l = node_layer(display);
  if (!l || pass_through(*l) || !l->image.pixels || !l->dirty) return 0;
  // The display node's has_alpha is set to 1, where compose_standalone sets a group's to 0.
  l->has_alpha = 1;
  Rect region = take_region(*l);
  if (rect_empty(region)) return 0;
  Target t{&l->image, region, frame, false};
  int r = compose_children(t, display, 0, 0, region, true);
  // The queued draws are flushed so the frame image is complete on return.
  pass_flush();
  return r;
}

// Exported entry to the same standalone composition that child groups use.
int compose_group_standalone(ObjectNode* group, int64_t frame) {
  return compose_standalone(group, frame);
}

}  // namespace zv
