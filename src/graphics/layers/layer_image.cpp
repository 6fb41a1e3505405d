/*
 * Carries out one LAYER_IMAGE command from its argument table. It resolves the target path, with
 * an optional number suffix, and creates the node when it is missing. It then applies the given
 * arguments in a fixed order: picture file, alpha mask, mask name, drawn attributes, tone and
 * saturation, size, mask and blend settings, GPU renderer attributes. Attributes that change what
 * is drawn damage the node's area before the change, and positions damage it after as well. The
 * rest only set changed, which at the end sets layers_changed and damages the node once.
 */
#include "graphics/layers/layer_image.h"

#include <cstring>

#include "common/command_codes.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/layers/compose.h"
#include "graphics/layers/gpu_hooks.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/kernels.h"
#include "graphics/pixels/pixel_report.h"

namespace zv {
namespace {

// Default bounds that leave a value unbounded on that side.
constexpr int64_t kNoLow = INT64_MIN;
constexpr int64_t kNoHigh = INT64_MAX;
constexpr const char* kCommandName = "LAYER_IMAGE";

// Slots of the argument table; the unnumbered slots are not used here.
enum Arg {
  kPath = 0,
  kNumber = 1,
  kVisible = 2,
  kAlpha = 3,
  kX = 4,
  kY = 5,
  kOrder = 6,
  kSaturation = 7,
  kTone = 8,
  kWidth = 9,
  kHeight = 10,
  kTexNumber = 24,
  kTexture = 25,
  kGpuCanvas = 26,
  kRefresh = 27,
  kX100 = 28,
  kY100 = 29,
  kScaleX = 30,
  kScaleY = 31,
  kRotX = 32,
  kRotY = 33,
  kRotZ = 34,
  kOriginX = 35,
  kOriginY = 36,
  kExtra = 37,
  kTexSaturation = 40,
  kTexTone = 41,
  kOption = 42,
  kFadeName = 43,
  kFadeLevel = 44,
  kReuse = 45,
  kFile = 46,
  kShare = 47,
  kAlphaMask = 48,
  kMaskLevel = 50,
  kMaskName = 51,
  kMaskNumber = 52,
  kMaskSoftness = 53,
  kBlend = 54,
  kUser1 = 56,
  kUser2 = 57,
};

// An operator applied to a stored value, with the script machine's rule: = stores as given,
// += stops at the upper bound, -= at the lower one, *= and /= at both; /= 0 keeps the value.
int64_t combine(const LayerImageArgs& a, int id, int64_t old, int64_t lo = kNoLow,
                int64_t hi = kNoHigh) {
  return apply_operator(a.op[id], old, a.value[id], lo, hi);
}

// The node the command works on. changed collects changes that have not yet been marked as damage.
struct Target {
  ObjectNode* node = nullptr;
  Layer* layer = nullptr;
  bool group = false;
  bool changed = false;
};

// A group damages everything its contents show; an image damages its own area.
void mark(const Target& t) {
  if (t.group)
    mark_group_changed(t.node);
  else
    mark_layer_changed(t.node);
}

// Stores a ranged integer attribute; true when the value changed.
template <typename T>
bool store(const LayerImageArgs& a, int id, T& field, int64_t lo = kNoLow, int64_t hi = kNoHigh) {
  if (!a.given[id]) return false;
  // The result is clamped even for =, so saturation = 300 with bounds 0..256 stores 256.
  int64_t v = clamp_i64(combine(a, id, static_cast<int64_t>(field), lo, hi), lo, hi);  // = too
  // An unchanged value reports no change and leaves the field untouched.
  if (static_cast<T>(v) == field) return false;
  field = static_cast<T>(v);
  return true;
}

bool store_float(const LayerImageArgs& a, int id, float& field) {
  if (!a.given[id]) return false;
  // Rotations are combined as integers: the old value goes through real_to_int64, and the result
  // comes back as a float.
  float v = static_cast<float>(combine(a, id, real_to_int64(field)));
  if (v == field) return false;
  field = v;
  return true;
}

ObjectNode* find_object(std::string_view text, bool* is_group = nullptr) {
  ResolvedPath p;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  if (!resolve_path(text, tree.base_path, p)) return nullptr;
  if (is_group) *is_group = p.is_group;
  return find_node(tree.root, p.path, FindMode::Exact, p.is_group);
}

// A group's picture, cleared, of the layer's size (nothing when a side is 0).
bool group_picture(Layer& l) {
  // The old picture goes first. full_repaint and a whole-area dirty rectangle make the next
  // composition redraw and present all of it.
  free_pixels(l.image);
  l.full_repaint = 1;
  l.dirty = 1;
  l.dirty_rect = Rect{0, 0, int64_t{l.width} - 1, int64_t{l.height} - 1};
  // A group with a zero side keeps no picture.
  if (l.width > 0 && l.height > 0) {
    if (PixelAlloc r = alloc_pixels(l.image, l.width, l.height); !r) {
      report_pixel_alloc(r.status, {}, l.width, l.height);
      return false;
    }
  }
  free_effect_buffer(l);
  layer_picture_changed(l);
  return true;
}

void store_u32_black(uint8_t* p) {
  p[0] = p[1] = p[2] = 0;
  p[3] = 0xFF;
}

// Returns -1 after asking the engine to stop.
int8_t fail_stop() {
  engine().stop_requested.store(true);
  return -1;
}

// Creates the node when it does not exist (steps for a new image or group node). Returns
// 1 created, 0 nothing to do, -1 failure.
int create_target(const LayerImageArgs& a, const ResolvedPath& p, bool has_key, int64_t key,
                  Target& t) {
  ObjectNode* root = object_tree(TreeKind::Layers).root;
  if (!t.group) {
    // A new image node needs a file or a layer to share. Without either, error_switch decides
    // whether the missing object is an error or is silently skipped.
    if (!a.given[kFile] && !a.given[kShare]) {
      if (!error_switch(kCmdLayerImage)) return 0;
      report(kErrMissingObject, true, {kCommandName, a.text[kPath]});
      return -1;
    }
    // A new node needs an order key, taken from the number or the order argument.
    if (!has_key) {
      report(kErrNoOrderKey, true);
      return -1;
    }
    Layer* shared = nullptr;
    if (!a.given[kFile]) {
      shared = node_layer(find_object(a.text[kShare]));
      if (!shared) {
        report(kErrShareSource, true, {kCommandName, a.text[kShare]});
        return -1;
      }
    }
    t.node = create_node(root, p.path, false, key, TreeKind::Layers);
    if (!t.node) return -1;
    // The shared layer gains a reference for the new node.
    if (shared) {
      share_layer(t.node, shared);
      t.layer = shared;
    } else {
      t.layer = create_layer(t.node);
    }
    return t.layer ? 1 : -1;
  }
  if (a.given[kFile] || a.given[kShare]) {
    report(kErrGroupPicture, true);
    return -1;
  }
  // A group is created only when width, height and a key are all given; otherwise the command does
  // nothing.
  if (!a.given[kWidth] || !a.given[kHeight] || !has_key) return 0;
  int64_t w = a.value[kWidth], h = a.value[kHeight];
  if (w < 0 || h < 0) {
    report(kErrCanvasSize, true);
    return -1;
  }
  t.node = create_node(root, p.path, true, key, TreeKind::Layers);
  if (!t.node || !(t.layer = create_layer(t.node))) return -1;
  t.layer->width = t.layer->image_width = static_cast<int32_t>(w);
  t.layer->height = t.layer->image_height = static_cast<int32_t>(h);
  if (!group_picture(*t.layer)) return -1;
  // The new group's whole area is damage in its ancestors.
  mark_group_changed(t.node);
  return 1;
}

// Copies byte 0 of every mask pixel into byte 3 of the layer's pixel.
int8_t alpha_from_mask(const LayerImageArgs& a, Target& t) {
  // A missing mask layer, or either side without pixels, is skipped without an error.
  Layer* mask = node_layer(find_object(a.text[kAlphaMask]));
  if (!mask || !mask->pixels || !t.layer->pixels) return 0;
  PixelBuffer& dst = *t.layer->pixels;
  const PixelBuffer& src = *mask->pixels;
  if (src.width != dst.width || src.height != dst.height) {
    // "レイヤ画像とマスクレイヤ画像のサイズが異なります。"
    picture_message(
        "\x83\x8c\x83"
        "C\x83\x84\x89\xe6\x91\x9c\x82\xc6\x83}\x83X\x83N\x83\x8c\x83"
        "C\x83\x84\x89\xe6\x91\x9c\x82\xcc\x83T\x83"
        "C\x83Y\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81"
        "B");
    // The run stops: the report records why (the message alone would leave no trace).
    report(kErrMaskSize, true,
           {a.text[kPath], dst.width, dst.height, a.text[kAlphaMask], src.width, src.height});
    return -1;
  }
  size_t n = static_cast<size_t>(dst.width) * static_cast<size_t>(dst.height);
  // Both buffers are 4 bytes per pixel with the same size, so one index addresses matching pixels.
  for (size_t i = 0; i < n; ++i) dst.pixels[i * 4 + 3] = src.pixels[i * 4];
  t.layer->has_alpha = 1;
  t.changed = true;
  return 0;
}

// A value that is drawn: damage before the change (and, for positions, after it as well, so
// that both the old and the new place are redrawn).
template <typename T>
void store_drawn(const LayerImageArgs& a, int id, T& field, Target& t, bool again,
                 int64_t lo = kNoLow, int64_t hi = kNoHigh) {
  if (!a.given[id]) return;
  int64_t v = clamp_i64(combine(a, id, static_cast<int64_t>(field), lo, hi), lo, hi);
  if (static_cast<T>(v) == field) return;
  // The old state is damaged before the change, and with again the new state after it too.
  mark(t);
  field = static_cast<T>(v);
  if (again) mark(t);
}

void store_position(const LayerImageArgs& a, Target& t) {
  Layer& l = *t.layer;
  // x and x100 are two views of one position. Setting x sets x100 to x * 100. An explicit x100
  // then wins and sets x to x100 / 100, so x100 250 gives x 2. The same holds for y.
  int64_t x = l.x, x100 = l.x100, y = l.y, y100 = l.y100;
  store_drawn(a, kX, l.x, t, true);
  if (l.x != x) l.x100 = wrap_mul(l.x, 100);
  store_drawn(a, kX100, l.x100, t, true);
  // Checked against given so that an x100 derived from x is not divided back.
  if (l.x100 != x100 && a.given[kX100]) l.x = l.x100 / 100;
  store_drawn(a, kY, l.y, t, true);
  if (l.y != y) l.y100 = wrap_mul(l.y, 100);
  store_drawn(a, kY100, l.y100, t, true);
  if (l.y100 != y100 && a.given[kY100]) l.y = l.y100 / 100;
}

int8_t resize_group(const LayerImageArgs& a, Target& t) {
  Layer& l = *t.layer;
  // Each given side is capped at INT32_MAX, and a negative side is an error. The old area is
  // damaged before each side changes.
  for (int id : {kWidth, kHeight}) {
    if (!a.given[id]) continue;
    if (a.value[id] < 0) {
      report(kErrCanvasSize, true);
      return -1;
    }
    mark(t);
    int32_t v = static_cast<int32_t>(a.value[id] > INT32_MAX ? INT32_MAX : a.value[id]);
    (id == kWidth ? l.width : l.height) = v;
    (id == kWidth ? l.image_width : l.image_height) = v;
  }
  if (!group_picture(l)) return -1;
  // A group with an area is composed again at once for the current frame, so its picture is not
  // left cleared.
  if (l.width > 0 && l.height > 0) {
    mark(t);
    compose_group_standalone(t.node, static_cast<int64_t>(engine().frame_count));
  }
  t.changed = true;
  return 0;
}

// A new canvas of the given size, opaque black, with the old picture's top-left part in it.
int8_t resize_image(const LayerImageArgs& a, Target& t) {
  if (!a.given[kWidth] || !a.given[kHeight]) {
    report(kErrCanvasSize, true);
    return -1;
  }
  int64_t w = a.value[kWidth], h = a.value[kHeight];
  if (w < 1 || h < 1) {
    report(kErrCanvasSize, true);
    return -1;
  }
  Layer& l = *t.layer;
  // The old area is damaged before the canvas changes.
  mark(t);
  PixelBuffer canvas;
  if (PixelAlloc r = alloc_pixels(canvas, w, h); !r) {
    report_pixel_alloc(r.status, a.text[kFile], w, h);
    return -1;
  }
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
    store_u32_black(canvas.pixels + i * 4);
  const PixelBuffer& old = l.image;
  // Only the overlap of the old and new sizes is copied, row by row. A 100x50 picture resized to
  // 80x60 keeps its left 80 columns of its 50 rows, and the rest stays black.
  int64_t cols = old.width < w ? old.width : w, rows = old.height < h ? old.height : h;
  for (int64_t y = 0; y < rows && old.pixels; ++y)
    std::memcpy(canvas.pixels + y * w * 4, old.pixels + y * old.width * 4,
                static_cast<size_t>(cols) * 4);
  free_pixels(l.image);
  l.image = canvas;
  free_effect_buffer(l);
  l.width = l.image_width = static_cast<int32_t>(w);
  l.height = l.image_height = static_cast<int32_t>(h);
  l.effect_frame = 0;
  layer_picture_changed(l);
  // The new area is damaged too.
  mark(t);
  t.changed = true;
  return 0;
}

// Attributes only the GPU renderer reads cause no damage of their own, only changed. The two user
// values do not count as changes at all.
void store_renderer_attributes(const LayerImageArgs& a, Target& t) {
  Layer& l = *t.layer;
  bool c = false;
  c |= store(a, kScaleX, l.scale_x);
  c |= store(a, kScaleY, l.scale_y);
  c |= store_float(a, kRotX, l.rot_x);
  c |= store_float(a, kRotY, l.rot_y);
  c |= store_float(a, kRotZ, l.rot_z);
  c |= store(a, kOriginX, l.origin_x);
  c |= store(a, kOriginY, l.origin_y);
  for (int i = 0; i < 3; ++i) c |= store(a, kExtra + i, l.extra[i]);
  c |= store(a, kTexSaturation, l.tex_saturation, 0, 256);
  c |= store(a, kTexTone, l.tex_tone, 0, 0xFFFFFF);
  if (a.given[kOption]) {
    // The option is kept as one byte.
    uint8_t v = static_cast<uint8_t>(combine(a, kOption, l.layer_option));
    c |= v != l.layer_option;
    l.layer_option = v;
  }
  // Giving a fade name counts as a change even when it is the same.
  if (a.given[kFadeName]) {
    l.fade_name = a.text[kFadeName];
    c = true;
  }
  c |= store(a, kFadeLevel, l.fade_level, 0, 256);
  c |= store(a, kReuse, l.reuse_buffer, 0, 1);
  if (c) t.changed = true;
  store(a, kUser1, l.user_value1);
  store(a, kUser2, l.user_value2);
}

// Textures, the GPU canvas and the refresh belong to the GPU renderer; without it they only
// count as changes. The texture size limit and level are the ones every texture layer gets.
int8_t apply_gpu_arguments(const LayerImageArgs& a, Target& t) {
  const bool gpu = gpu_path_active();
  GpuLayerHooks& h = gpu_layer_hooks();
  if (a.given[kTexture]) {
    t.changed = true;
    if (a.value[kTexture] == 1 && gpu) {
      Layer& l = *t.layer;
      if (l.tex_mode == 0) l.tex_mode = 1;
      // Texture numbers run from 1 in the command and from 0 for the hook; without a number, 0 is
      // used.
      int64_t number = a.given[kTexNumber] ? wrap_sub(a.value[kTexNumber], 1) : 0;
      number = clamp_i64(number, INT32_MIN, INT32_MAX);
      if (h.upload_layer && h.upload_layer(l, static_cast<int>(number), 512, 256) != 0) return -1;
    }
  }
  if (a.given[kGpuCanvas]) {
    t.changed = true;
    // Values other than 0 and 1 are ignored.
    if (gpu && h.set_canvas && (a.value[kGpuCanvas] == 0 || a.value[kGpuCanvas] == 1))
      h.set_canvas(t.node, a.value[kGpuCanvas] == 1);
  }
  if (a.given[kRefresh] && gpu) {
    t.changed = true;
    if (h.refresh) h.refresh();
  }
  return 0;
}

}  // namespace

int8_t layer_image(const LayerImageArgs& a) {
  std::string text = a.text[kPath];
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
  if (a.given[kNumber]) (text += '.') += std::to_string(a.value[kNumber]);
  ResolvedPath p;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  if (!resolve_path(text, tree.base_path, p)) return -1;
  Target t;
  // A numbered path always names an image node, even when the path reads as a group.
  t.group = p.is_group && !a.given[kNumber];
  p.is_group = t.group;
  t.node = find_node(tree.root, p.path, FindMode::Exact, t.group);
  t.layer = node_layer(t.node);

  bool has_key = a.given[kNumber] || a.given[kOrder];
  int64_t key = a.given[kNumber] ? a.value[kNumber] : 0;
  if (a.given[kOrder]) {
    // The order is combined from the node's current key, or from 1 for a new node, with a lower
    // bound of 1.
    key = combine(a, kOrder, t.node ? t.node->order_key : 1, 1);
    if (t.node && key != t.node->order_key) {
      set_order_key(t.node, key);
      t.changed = true;
    }
  }
  if (!t.node) {
    int r = create_target(a, p, has_key, key, t);
    // 0 means nothing was created and nothing more is done; -1 is a failure.
    if (r <= 0) return static_cast<int8_t>(r);
  }
  // A node that holds no layer takes no attributes.
  if (!t.layer) return 0;
  if (a.given[kFile]) {
    if (t.group) {
      report(kErrGroupPicture, true);
      return -1;
    }
    // The old area is damaged before the picture is replaced.
    mark(t);
    if (load_picture(*t.layer, a.text[kFile]) != 0) return fail_stop();
    t.changed = true;
  }
  // Runs after the load, so the mask lands in the new picture.
  if (a.given[kAlphaMask] && alpha_from_mask(a, t) != 0) return -1;
  if (a.given[kMaskName]) {
    t.layer->mask_name = a.text[kMaskName];
    if (a.given[kMaskNumber]) (t.layer->mask_name += '.') += std::to_string(a.value[kMaskNumber]);
  }
  // Visibility and opacity keep the area the same, so one mark before the change covers it.
  store_drawn(a, kVisible, t.layer->visible, t, false);
  store_drawn(a, kAlpha, t.layer->alpha, t, false, 0, kFullOpacity);
  store_position(a, t);
  t.changed |= store(a, kTone, t.layer->tone, 0, 0xFFFFFF);
  t.changed |= store(a, kSaturation, t.layer->saturation, 0, 256);
  // A group is resized and recomposed. An image is resized only together with a file, onto its
  // newly loaded picture. Otherwise a size only counts as a change.
  if (a.given[kWidth] || a.given[kHeight]) {
    int8_t r = 0;
    if (t.group)
      r = resize_group(a, t);
    else if (a.given[kFile])
      r = resize_image(a, t);
    else
      t.changed = true;
    if (r != 0) return r;
  }
  t.changed |= store(a, kMaskLevel, t.layer->mask_level, 0, 256);
  t.changed |= store(a, kMaskSoftness, t.layer->mask_softness);
  t.changed |= store(a, kBlend, t.layer->blend_mode, 0, kBlendModeCount - 1);
  store_renderer_attributes(a, t);
  if (apply_gpu_arguments(a, t) != 0) return -1;
  // All collected changes are marked once here.
  if (t.changed) {
    layers_changed = true;
    mark(t);
  }
  return 0;
}

// Arguments read as text rather than as numbers.
bool layer_image_text_argument(int id) {
  return id == kPath || id == kFadeName || id == kFile || id == kShare || id == kAlphaMask ||
         id == kMaskName;
}
// The refresh argument's value is never read, only whether it was given.
bool layer_image_unread_argument(int id) {
  return id == kRefresh;
}

}  // namespace zv
