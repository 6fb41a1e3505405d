// IMAGE_PROCESS: the common frame (objects A to D, the values, the region) and the operation
// chosen by the first selector present. The text operations (font slot, draw text) are built;
// every other operation says once that it is not supported yet and leaves the pictures alone.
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
#include "graphics/layers/layer.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "text/glyphs.h"

namespace zv {
namespace {

enum Arg {
  kObjectA = 0,
  kNumberA = 4,
  kValueV = 9,
  kValueW = 10,
  kText = 11,
  kX1 = 12,
  kY1 = 13,
  kFontSlotSelector = 63,
  kDrawTextSelector = 64,
};

// Selectors in the order they are looked for. The first one present decides, except that the
// text drawing (64) goes on with the ones after it from the advanced x.
constexpr int kSelectorOrder[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
                                  64, 34, 35, 36, 37, 38, 39, 40, 41, 65, 66, 67, 68, 69, 70};
constexpr int kFirstSelector = 24;
constexpr int kLastSelector = 70;

bool g_unsupported_said[kLastSelector + 1] = {};

struct Operand {
  ObjectNode* node = nullptr;
  Layer* layer = nullptr;
};

// The object path of operand k: its text, with ".number" appended when the number is given.
std::string operand_path(int k) {
  std::string path(arg_text(kObjectA + k));
  if (is_given(kNumberA + k)) {
    // Appended in two steps: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
    path += '.';
    path += std::to_string(arg_int(kNumberA + k));
  }
  return path;
}

// Finds A; 1 found, 0 no such object, -1 after a report.
int find_a(Operand& a) {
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
bool prepare_operands(Operand (&ops)[3]) {
  ObjectTree& tree = object_tree(TreeKind::Layers);
  for (int k = 1; k <= 3; ++k) {
    if (!is_given(kObjectA + k)) continue;
    std::string path = operand_path(k);
    ResolvedPath p;
    if (!resolve_path(path, tree.base_path, p)) return false;
    if (p.is_group) {
      report(kErrGroupOperand, true,
             {std::string(command_name(kCmdImageProcess)).c_str(), path.c_str()});
      return false;
    }
    Operand& o = ops[k - 1];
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
  std::string name(argument_name(kCmdImageProcess, selector));
  std::fprintf(stderr, "zorvex: IMAGE_PROCESS operation %s (%d) is not supported yet; ignored\n",
               name.empty() ? "?" : name.c_str(), selector);
}

// Draws argument 11 into A at (x, y) with the current slot; returns x after the text.
int64_t draw_text_into(Operand& a, int64_t x, int64_t y, int64_t effect) {
  if (!is_given(kText)) return x;
  Layer& l = *a.layer;
  TextSurface s;
  s.pixels = l.image.pixels;
  s.width = l.image.pixels ? l.image.width : 0;
  s.height = l.image.pixels ? l.image.height : 0;
  bool inside = false;
  x = draw_text(s, arg_text(kText), x, y, effect, inside);
  if (inside) {
    l.has_alpha = 1;
    layer_picture_changed(l);
    mark_layer_changed(a.node);
  }
  return x;
}

int8_t run_selectors(Operand& a, int64_t v) {
  int64_t x = is_given(kX1) ? arg_int(kX1) : 0;
  int64_t y = is_given(kY1) ? arg_int(kY1) : 0;
  bool any = false;
  for (int sel : kSelectorOrder) {
    if (!is_given(sel)) continue;
    any = true;
    if (sel == kFontSlotSelector) {
      if (v < 0 || v >= kFontSlots) {
        std::string cmd(command_name(kCmdImageProcess)),
            arg(argument_name(kCmdImageProcess, kValueV));
        report(kErrRange, true, {cmd.c_str(), arg.c_str(), v, int64_t{0}, int64_t{kFontSlots - 1}});
        return -1;
      }
      select_font_slot(static_cast<int>(v));
      return 0;
    }
    if (sel == kDrawTextSelector) {
      x = draw_text_into(a, x, y, v);
      if (stop_requested()) return -1;
      continue;
    }
    say_unsupported(sel);
    return 0;
  }
  if (!any) select_font_slot(0);
  return 0;
}

int8_t cmd_image_process() {
  if (decode_arguments(kCmdImageProcess)) return -1;
  Operand a;
  int found = find_a(a);
  if (found <= 0) return static_cast<int8_t>(found);
  Operand ops[3];
  if (!prepare_operands(ops)) return -1;
  int64_t v = is_given(kValueV) ? arg_int(kValueV) : 0;
  return run_selectors(a, v);
}

}  // namespace

void register_image_process_command() {
  bind_handler(kCmdImageProcess, cmd_image_process);
}

}  // namespace zv
