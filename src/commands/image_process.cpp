// IMAGE_PROCESS: the common frame (objects A to D, the values, the region) and the operation
// chosen by the first selector present. The operations live in their families' files and bind
// themselves into the table below; a selector nobody bound says once that it is not supported
// yet and leaves the pictures alone.
#include "commands/image_process.h"

#include <cstdio>
#include <string>

#include "commands/text_commands.h"
#include "common/command_codes.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/compose.h"
#include "graphics/pixels/pixel_report.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "text/glyphs.h"

namespace zv {
namespace {

constexpr int kFontSlotSelector = 63;
constexpr int kDrawTextSelector = 64;

// Selectors in the order they are looked for. The first one present decides, except that the
// text drawing (64) goes on with the ones after it from the advanced x.
constexpr int kSelectorOrder[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
                                  64, 34, 35, 36, 37, 38, 39, 40, 41, 65, 66, 67, 68, 69, 70};

ImageOp g_ops[kImgLastSelector + 1];
bool g_unsupported_said[kImgLastSelector + 1] = {};

std::string command_text() {
  return std::string(command_name(kCmdImageProcess));
}
std::string argument_text(int id) {
  std::string name(argument_name(kCmdImageProcess, id));
  return name.empty() ? "?" : name;
}

// The object path of operand k: its text, with ".number" appended when the number is given.
std::string operand_path(int k) {
  std::string path(arg_text(kImgObjectA + k));
  if (is_given(kImgNumberA + k)) {
    // Appended in two steps: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
    path += '.';
    path += std::to_string(arg_int(kImgNumberA + k));
  }
  return path;
}

// Finds A; 1 found, 0 no such object, -1 after a report.
int find_a(ImageOperand& a) {
  ResolvedPath p;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  if (!resolve_path(operand_path(0), tree.base_path, p)) return -1;
  a.node = find_node(tree.root, p.path, FindMode::Exact, p.is_group);
  a.layer = node_layer(a.node);
  if (!a.node || !a.layer) return 0;
  if (p.is_group) {
    // The operation works on what the group shows: compose it into its own picture first.
    a.layer->full_repaint = 1;
    a.layer->dirty = 1;
    a.layer->dirty_rect = Rect{0, 0, int64_t{a.layer->width} - 1, int64_t{a.layer->height} - 1};
    if (compose_group_standalone(a.node, static_cast<int64_t>(engine().frame_count)) < 0) return -1;
  }
  return 1;
}

// Operands B to D: a group is refused, a missing object is created as an image with a 1 x 1
// picture. False after a report.
bool prepare_operands(ImageCall& call) {
  ObjectTree& tree = object_tree(TreeKind::Layers);
  ImageOperand* ops[3] = {&call.b, &call.c, &call.d};
  for (int k = 1; k <= 3; ++k) {
    if (!is_given(kImgObjectA + k)) continue;
    std::string path = operand_path(k);
    ResolvedPath p;
    if (!resolve_path(path, tree.base_path, p)) return false;
    if (p.is_group) {
      report(kErrGroupOperand, true, {command_text().c_str(), path.c_str()});
      return false;
    }
    ImageOperand& o = *ops[k - 1];
    o.node = find_node(tree.root, p.path, FindMode::Exact, false);
    if (!o.node) {
      o.node = create_node(tree.root, p.path, false, 1, TreeKind::Layers);
      if (!o.node || !create_layer(o.node)) return false;
    }
    o.layer = node_layer(o.node);
    mark_layer_changed(o.node);
  }
  return true;
}

void say_unsupported(int selector) {
  note_unsupported_code(kCmdImageProcess);
  if (g_unsupported_said[selector]) return;
  g_unsupported_said[selector] = true;
  std::fprintf(stderr, "zorvex: IMAGE_PROCESS operation %s (%d) is not supported yet; ignored\n",
               argument_text(selector).c_str(), selector);
}

int64_t given_or(int id, int64_t fallback) {
  return is_given(id) ? arg_int(id) : fallback;
}

int64_t clamp_to(int64_t value, int64_t size) {
  if (value < 0) return 0;
  return value > size - 1 ? size - 1 : value;
}

// Reads arguments 12..15 as the operation's rule says. False after a report.
bool read_region(ImageCall& call, const ImageOp& op) {
  call.region_given = is_given(kImgX1) || is_given(kImgY1) || is_given(kImgX2) || is_given(kImgY2);
  if (op.region == RegionRule::kNone) {
    if (!call.region_given) return true;
    report(op.no_region_error, true,
           {command_text().c_str(), argument_text(call.selector).c_str()});
    return false;
  }
  const Layer& l = *call.a.layer;
  call.x1 = given_or(kImgX1, 0);
  call.y1 = given_or(kImgY1, 0);
  call.x2 = given_or(kImgX2, int64_t{l.image_width} - 1);
  call.y2 = given_or(kImgY2, int64_t{l.image_height} - 1);
  if (op.region == RegionRule::kPosition) return true;
  // An inverted region would make every operation's width negative: refuse it.
  if (call.x2 < call.x1 && !image_value_in_range(kImgX2, call.x2, call.x1, INT32_MAX)) return false;
  if (call.y2 < call.y1 && !image_value_in_range(kImgY2, call.y2, call.y1, INT32_MAX)) return false;
  if (op.region == RegionRule::kClamped) {
    call.x1 = clamp_to(call.x1, l.image_width);
    call.x2 = clamp_to(call.x2, l.image_width);
    call.y1 = clamp_to(call.y1, l.image_height);
    call.y2 = clamp_to(call.y2, l.image_height);
  }
  return true;
}

// Draws argument 11 into A at (x, y) with the current slot; returns x after the text.
int64_t draw_text_into(ImageOperand& a, int64_t x, int64_t y, int64_t effect) {
  if (!is_given(kImgText)) return x;
  Layer& l = *a.layer;
  TextSurface s;
  s.pixels = l.image.pixels;
  s.width = l.image.pixels ? l.image.width : 0;
  s.height = l.image.pixels ? l.image.height : 0;
  bool inside = false;
  x = draw_text(s, arg_text(kImgText), x, y, effect, inside);
  if (inside) {
    l.has_alpha = 1;
    layer_picture_changed(l);
    mark_layer_changed(a.node);
  }
  return x;
}

int8_t select_font(int64_t v) {
  if (!image_value_in_range(kImgValueV, v, 0, kFontSlots - 1)) return -1;
  select_font_slot(static_cast<int>(v));
  return 0;
}

int8_t run_operation(ImageCall& call, int selector, bool after_text) {
  const ImageOp& op = g_ops[selector];
  if (!op.run) {
    say_unsupported(selector);
    return 0;
  }
  call.selector = selector;
  if (!read_region(call, op)) return -1;
  if (after_text && op.region == RegionRule::kPosition) call.x1 = call.text_x;
  return op.run(call);
}

int8_t run_selectors(ImageCall& call) {
  call.text_x = given_or(kImgX1, 0);
  bool after_text = false;
  for (int sel : kSelectorOrder) {
    if (!is_given(sel)) continue;
    if (sel == kFontSlotSelector) return select_font(call.v);
    if (sel == kDrawTextSelector) {
      call.text_x = draw_text_into(call.a, call.text_x, given_or(kImgY1, 0), call.v);
      if (stop_requested()) return -1;
      after_text = true;
      continue;
    }
    return run_operation(call, sel, after_text);
  }
  if (!after_text) select_font_slot(0);
  return 0;
}

int8_t cmd_image_process() {
  if (decode_arguments(kCmdImageProcess)) return -1;
  ImageCall call;
  int found = find_a(call.a);
  if (found <= 0) return static_cast<int8_t>(found);
  if (!prepare_operands(call)) return -1;
  call.v = given_or(kImgValueV, 0);
  call.w = given_or(kImgValueW, 0);
  return run_selectors(call);
}

}  // namespace

void bind_image_op(int selector, ImageOp op) {
  if (selector < kImgFirstSelector || selector > kImgLastSelector) return;
  g_ops[selector] = op;
}

bool image_value_in_range(int arg, int64_t value, int64_t lo, int64_t hi) {
  if (value >= lo && value <= hi) return true;
  report(kErrRange, true, {command_text().c_str(), argument_text(arg).c_str(), value, lo, hi});
  return false;
}

bool image_require_b(const ImageCall& call, int32_t error_code) {
  if (call.b) return true;
  report(error_code, true, {command_text().c_str(), argument_text(call.selector).c_str()});
  return false;
}

void replace_layer_picture(ImageOperand& out, PixelBuffer& pic, uint8_t has_alpha) {
  Layer& l = *out.layer;
  free_effect_buffer(l);
  free_pixels(l.image);
  l.image = pic;
  pic = PixelBuffer{};
  l.width = l.image_width = l.image.width;
  l.height = l.image_height = l.image.height;
  l.has_alpha = has_alpha;
  layer_picture_changed(l);
  mark_layer_changed(out.node);
}

bool alloc_result_picture(PixelBuffer& pic, int64_t width, int64_t height) {
  PixelAlloc r = alloc_pixels(pic, width, height);
  if (r) return true;
  report_pixel_alloc(r.status, {}, width, height);
  return false;
}

void register_image_process_command() {
  bind_handler(kCmdImageProcess, cmd_image_process);
  register_image_ops_geometry();
  register_image_ops_filters();
  register_image_ops_objects();
  register_image_ops_renderer();
}

}  // namespace zv
