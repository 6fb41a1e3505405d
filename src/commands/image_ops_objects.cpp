// IMAGE_PROCESS operations on whole objects: drawing A onto B, the cross-fade of B and C into A,
// the comparison stamps, crop to content, margins, region copies and the exchanges. The pixel
// work is in graphics/image_ops; this file checks the operands and installs the results.
#include <string>
#include <utility>

#include "commands/image_process.h"
#include "common/command_codes.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/image_ops/crop_content.h"
#include "graphics/image_ops/margins_canvas.h"
#include "graphics/image_ops/stamp_ops.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_table.h"

namespace zv {
namespace {

// "リサイズ後のサイズが不正です。" in CP932.
constexpr std::string_view kBadSizeText =
    "\x83\x8a\x83\x54\x83\x43\x83\x59\x8c\xe3\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73"
    "\x90\xb3\x82\xc5\x82\xb7\x81\x42";

bool require_c(const ImageCall& call) {
  if (call.c) return true;
  report(kErrNeedsDrawTarget, true,
         {std::string(command_name(kCmdImageProcess)),
          std::string(argument_name(kCmdImageProcess, call.selector))});
  return false;
}

// The picture an operation reads from `src`: its own, or a copy when it is also the picture
// being written (drawing a picture onto itself at an offset would read rows it already
// changed). nullptr after an allocation failure was reported.
const PixelBuffer* source_picture(const Layer& src, const Layer& dst, PixelBuffer& copy) {
  if (&src != &dst || !src.image.pixels) return &src.image;
  if (!alloc_result_picture(copy, src.image.width, src.image.height)) return nullptr;
  row_ops.copy_bytes(copy.pixels, src.image.pixels,
                     static_cast<size_t>(src.image.width) * src.image.height * 4);
  return &copy;
}

// After drawing into an operand's own picture.
void drawn_into(ImageOperand& out) {
  layer_picture_changed(*out.layer);
  mark_layer_changed(out.node);
}

// 34 and 35: A's picture over B's at (x1, y1).
int8_t draw_onto_b(ImageCall& call) {
  if (!image_require_b(call, kErrNeedsDrawTarget)) return -1;
  const bool fade = call.selector == 35;
  if (fade && !image_value_in_range(kImgValueV, call.v, 0, kFullOpacity)) return -1;
  Layer& a = *call.a.layer;
  Layer& b = *call.b.layer;
  if (a.alpha <= 0 && !fade) return 0;
  PixelBuffer copy;
  const PixelBuffer* src = source_picture(a, b, copy);
  if (!src) return -1;
  if (fade)
    stamp_over_fade(b.image, *src, call.x1, call.y1, static_cast<int>(call.v), a.alpha);
  else
    stamp_over(b.image, *src, call.x1, call.y1, a.alpha);
  free_pixels(copy);
  b.has_alpha = 1;
  drawn_into(call.b);
  return 0;
}

// 36: B and C mixed at opacity v into A at (x1, y1), over the part the three share.
int8_t cross_fade(ImageCall& call) {
  if (!image_require_b(call, kErrNeedsDrawTarget) || !require_c(call)) return -1;
  Layer& a = *call.a.layer;
  PixelBuffer copy_b, copy_c;
  const PixelBuffer* first = source_picture(*call.b.layer, a, copy_b);
  const PixelBuffer* second = first ? source_picture(*call.c.layer, a, copy_c) : nullptr;
  if (second) {
    const int level = static_cast<int>(call.v < 0 ? 0 : (call.v > 256 ? 256 : call.v));
    stamp_cross_fade(a.image, *first, *second, call.x1, call.y1, level);
    a.has_alpha |= call.b.layer->has_alpha | call.c.layer->has_alpha;
    drawn_into(call.a);
  }
  free_pixels(copy_b);
  free_pixels(copy_c);
  return second ? 0 : -1;
}

int8_t needs_b_only(ImageCall& call) {
  return image_require_b(call, kErrNeedsDrawTarget) ? 0 : -1;
}

// 38 and 39: A compared with B at (x1, y1); w is 39's tolerance per byte.
int8_t compare_stamp(ImageCall& call) {
  if (!image_require_b(call, kErrNeedsDrawTarget)) return -1;
  Layer& b = *call.b.layer;
  PixelBuffer copy;
  const PixelBuffer* src = source_picture(*call.a.layer, b, copy);
  if (!src) return -1;
  if (call.selector == 38) {
    stamp_difference(b.image, *src, call.x1, call.y1);
  } else {
    const int64_t t = call.w < 0 ? 0 : (call.w > 255 ? 255 : call.w);
    stamp_match(b.image, *src, call.x1, call.y1, static_cast<int>(t));
  }
  free_pixels(copy);
  b.has_alpha = 1;
  drawn_into(call.b);
  return 0;
}

// 40: the box of the pixels whose alpha is above w, cut at the edges v selects.
int8_t crop_to_content(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 15)) return -1;
  Layer& a = *call.a.layer;
  if (!a.image.pixels) return 0;
  PixelRect box;
  crop_content_box(a.image, call.w, static_cast<int>(call.v), box);
  const int64_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  if (!call.b && w == a.image.width && h == a.image.height) return 0;  // nothing to cut
  if (call.b) {
    Layer& b = *call.b.layer;
    if (&b != &a && b.image.pixels && b.image.width == w && b.image.height == h) {
      crop_copy(b.image, a.image, box);
      b.has_alpha = a.has_alpha;
      drawn_into(call.b);
      return 0;
    }
  }
  PixelBuffer pic;
  if (!alloc_result_picture(pic, w, h)) return -1;
  crop_copy(pic, a.image, box);
  replace_layer_picture(image_output(call), pic, a.has_alpha);
  return 0;
}

// 41: margins 12 (left), 13 (top), 14 (right), 15 (bottom); an absent margin is 0.
int8_t margins(ImageCall& call) {
  Layer& a = *call.a.layer;
  if (!a.image.pixels) return 0;
  Margins m;
  m.left = call.x1;
  m.top = call.y1;
  m.right = is_given(kImgX2) ? call.x2 : 0;
  m.bottom = is_given(kImgY2) ? call.y2 : 0;
  int64_t w = 0, h = 0;
  if (!margins_size(m, a.image.width, a.image.height, w, h)) {
    platform::message_box(kBadSizeText);
    return -1;
  }
  PixelBuffer pic;
  if (!alloc_result_picture(pic, w, h)) return -1;
  margins_copy(pic, a.image, m);
  const bool grown = m.left >= 1 || m.top >= 1 || m.right >= 1 || m.bottom >= 1;
  replace_layer_picture(image_output(call), pic, grown ? 1 : a.has_alpha);
  return 0;
}

// What 65 copies besides the pixels: everything that decides how and where the layer is drawn.
void copy_drawing_attributes(Layer& to, const Layer& from) {
  to.visible = from.visible;
  to.alpha = from.alpha;
  to.blend_mode = from.blend_mode;
  to.tone = from.tone;
  to.saturation = from.saturation;
  to.mask_name = from.mask_name;
  to.mask_level = from.mask_level;
  to.mask_softness = from.mask_softness;
  to.has_alpha = from.has_alpha;
  to.x = from.x;
  to.y = from.y;
  to.x100 = from.x100;
  to.y100 = from.y100;
  to.scale_x = from.scale_x;
  to.scale_y = from.scale_y;
  to.origin_x = from.origin_x;
  to.origin_y = from.origin_y;
  to.rot_x = from.rot_x;
  to.rot_y = from.rot_y;
  to.rot_z = from.rot_z;
}

// 65 and 66: A's region into B's picture at the same coordinates, clipped to both.
int8_t copy_region(ImageCall& call) {
  if (!image_require_b(call, kErrNeedsCopyTarget)) return -1;
  Layer& a = *call.a.layer;
  Layer& b = *call.b.layer;
  if (&a == &b) return 0;
  stamp_copy_region(b.image, a.image, PixelRect{call.x1, call.y1, call.x2, call.y2});
  if (call.selector == 65) {
    mark_layer_changed(call.b.node);  // the old place, before the position moves
    copy_drawing_attributes(b, a);
  } else {
    b.has_alpha |= a.has_alpha;
  }
  layers_changed = true;
  drawn_into(call.b);
  return 0;
}

// 67 and 68: the nodes exchange names, so each path finds the other object with its picture,
// position and drawing order. 67 keeps how each path is shown (visible, alpha, mask level and
// softness, blend mode) with the path; 68 lets those go with the objects too.
int8_t exchange(ImageCall& call) {
  if (!image_require_b(call, kErrNeedsExchangeTarget)) return -1;
  mark_layer_changed(call.a.node);
  mark_layer_changed(call.b.node);
  exchange_node_names(call.a.node, call.b.node);
  Layer& a = *call.a.layer;
  Layer& b = *call.b.layer;
  if (call.selector == 67 && &a != &b) {
    std::swap(a.visible, b.visible);
    std::swap(a.alpha, b.alpha);
    std::swap(a.mask_level, b.mask_level);
    std::swap(a.mask_softness, b.mask_softness);
    std::swap(a.blend_mode, b.blend_mode);
  }
  layers_changed = true;
  mark_layer_changed(call.a.node);
  mark_layer_changed(call.b.node);
  return 0;
}

}  // namespace

void register_image_ops_objects() {
  bind_image_op(34, {draw_onto_b, RegionRule::kPosition});
  bind_image_op(35, {draw_onto_b, RegionRule::kPosition});
  bind_image_op(36, {cross_fade, RegionRule::kPosition});
  bind_image_op(37, {needs_b_only, RegionRule::kPosition});
  bind_image_op(38, {compare_stamp, RegionRule::kPosition});
  bind_image_op(39, {compare_stamp, RegionRule::kPosition});
  bind_image_op(40, {crop_to_content, RegionRule::kPosition});
  bind_image_op(41, {margins, RegionRule::kPosition});
  bind_image_op(65, {copy_region, RegionRule::kClamped});
  bind_image_op(66, {copy_region, RegionRule::kClamped});
  bind_image_op(67, {exchange, RegionRule::kNone, kErrRegionExchange});
  bind_image_op(68, {exchange, RegionRule::kNone, kErrRegionExchange});
}

}  // namespace zv
