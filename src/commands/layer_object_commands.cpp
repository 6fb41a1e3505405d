// The layer object commands: deleting layer objects, reading their attributes and pixels into
// variables, and image sheets (a file of JPEG pictures from which a layer shows one at a time).
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/image_process.h"
#include "commands/layer_commands.h"
#include "common/command_codes.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "display/windows.h"
#include "graphics/decode/image_sheet.h"
#include "graphics/image_ops/crop_content.h"
#include "graphics/layers/layer.h"
#include "graphics/layers/layer_delete.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/variables.h"
#include "storage/loader.h"

namespace zv {
namespace {

constexpr int kPathArg = 0, kNumberArg = 1;

// LAYER_GET's argument ids.
enum GetArg {
  kGetUser1 = 26,
  kGetUser2 = 27,
  kGetCount = 32,
  kGetTarget = 33,
  kGetX = 34,
  kGetY = 35,
};

// The object path of arguments 0 and 1: the path, with ".number" appended when given.
std::string object_path() {
  std::string path(arg_text(kPathArg));
  if (is_given(kNumberArg)) {
    path += '.';
    path += std::to_string(arg_int(kNumberArg));
  }
  return path;
}

// Finds the object of arguments 0 and 1. False after a path error; node is nullptr when there
// is no such object.
bool find_object(std::string& path, ObjectNode*& node) {
  path = object_path();
  ObjectTree& tree = object_tree(TreeKind::Layers);
  ResolvedPath p;
  if (!resolve_path(path, tree.base_path, p)) return false;
  node = find_node(tree.root, p.path, FindMode::Exact, p.is_group);
  return true;
}

// As find_object, for the commands whose object must exist (error 101250). nullptr after a
// report.
Layer* existing_layer(int code, ObjectNode*& node) {
  std::string path;
  if (!find_object(path, node)) return nullptr;
  if (Layer* l = node_layer(node)) return l;
  report(kErrShareSource, true, {command_name(code), path});
  return nullptr;
}

// What a query stores: a number, a text, or the cleared value of the variable's type.
struct Answer {
  enum Kind : uint8_t { kCleared, kNumber, kText } kind = kCleared;
  int64_t number = 0;
  std::string text;
};
Answer number(int64_t v) {
  return Answer{Answer::kNumber, v, {}};
}

void store_answer(int target_arg, const Answer& a) {
  const ArgSlot* slot = arg_slot(target_arg);
  if (!slot || slot->target_var < 0) return;
  const int64_t var = slot->target_var, k = slot->target_index;
  const Variable* v = variable(var);
  const uint8_t type = v ? v->type : uint8_t{kVarInt};
  if (a.kind == Answer::kText) {
    store_text(var, k, a.text);
  } else if (type == kVarText && a.kind == Answer::kCleared) {
    store_text(var, k, {});
  } else if (type == kVarReal) {
    set_real(var, k, static_cast<double>(a.number));
  } else {
    store_int(var, k, a.number);
  }
}

// --- LAYER_DELETE -----------------------------------------------------------------------------

int8_t cmd_layer_delete() {
  if (decode_arguments(kCmdLayerDelete)) return -1;
  std::string path;
  ObjectNode* node = nullptr;
  if (!find_object(path, node)) return -1;
  if (node_layer(node)) delete_layer_object(node);
  return 0;
}

// --- LAYER_GET --------------------------------------------------------------------------------

// The colour of a pixel as blue + 256 green + 65536 red; -1 outside the picture.
int64_t pixel_colour(const PixelBuffer& pic, int64_t x, int64_t y) {
  if (!pic.pixels || x < 0 || y < 0 || x >= pic.width || y >= pic.height) return -1;
  const uint8_t* p = pixel_row(pic, static_cast<int>(y)) + x * 4;
  return p[0] + 256 * p[1] + 65536 * p[2];
}
int64_t pixel_alpha(const PixelBuffer& pic, int64_t x, int64_t y) {
  if (!pic.pixels || x < 0 || y < 0 || x >= pic.width || y >= pic.height) return -1;
  return pixel_row(pic, static_cast<int>(y))[x * 4 + 3];
}

// The n-th child counted from the top (1 = topmost); nullptr outside 1..child count.
ObjectNode* child_from_top(const ObjectNode* group, int64_t n) {
  if (n < 1 || n > group->child_count) return nullptr;
  ObjectNode* c = group->last_child;
  for (int64_t k = 1; c && k < n; ++k) c = c->prev;
  return c;
}

// 28: the position from the top of the first child, at or below the start count, whose user
// values match; -1 when none does.
int64_t find_child_by_values(const ObjectNode* group) {
  if (!is_given(kGetUser1)) return 0;
  const int64_t want1 = arg_int(kGetUser1);
  const bool check2 = is_given(kGetUser2);
  const int64_t want2 = check2 ? arg_int(kGetUser2) : 0;
  const int64_t start = is_given(kGetCount) ? std::max<int64_t>(1, arg_int(kGetCount)) : 1;
  int64_t pos = 1;
  for (const ObjectNode* c = group->last_child; c; c = c->prev, ++pos) {
    const Layer* l = node_layer(c);
    if (pos < start || !l) continue;
    if (l->user_value1 == want1 && (!check2 || l->user_value2 == want2)) return pos;
  }
  return -1;
}

// 21..23: the object's pixel under a position of window 1..3 (0 counts as 1). False after a
// report.
bool window_pixel(int sel, const ObjectNode* node, const Layer& l, Answer& out) {
  int64_t window = arg_int(sel);
  if (window == 0) window = 1;
  if (window < 1 || window > 3) {
    report(kErrRange, true,
           {command_name(kCmdLayerGet), argument_name(kCmdLayerGet, sel), window, 1, 3});
    return false;
  }
  const WindowRecord& w = window_record(static_cast<int>(window - 1));
  const int64_t x = is_given(kGetX) ? arg_int(kGetX) : w.pointer_x;
  const int64_t y = is_given(kGetY) ? arg_int(kGetY) : w.pointer_y;
  out = number(-1);
  if (x < 0 || y < 0 || x >= w.screen_width || y >= w.screen_height) return true;
  int64_t ox = 0, oy = 0;
  for (const ObjectNode* n = node; n; n = n->parent) {
    if (const Layer* nl = node_layer(n)) ox += nl->x, oy += nl->y;
  }
  const int64_t px = x - ox, py = y - oy;
  if (sel == 21) out = number(pixel_colour(l.image, px, py));
  const int64_t alpha = pixel_alpha(l.image, px, py);
  if (sel == 22) out = number(alpha);
  // 23: whether the object shows something there: 1 opaque enough to hit, 0 clear, -1 outside.
  if (sel == 23) out = number(alpha < 0 ? -1 : (l.has_alpha == 0 || alpha > 0 ? 1 : 0));
  return true;
}

// 25: the first row or column (mode 1 top, 2 bottom, 3 left, 4 right) holding a pixel whose
// alpha is above the threshold.
int64_t content_edge(const Layer& l) {
  const int64_t mode = is_given(kGetX) ? arg_int(kGetX) : 0;
  if (mode < 1 || mode > 4) return 0;
  PixelRect box;
  if (!crop_content_box(l.image, is_given(kGetY) ? arg_int(kGetY) : 0, 15, box)) return -1;
  const int64_t edges[4] = {box.top, box.bottom, box.left, box.right};
  return edges[mode - 1];
}

// Selectors that read one number of the node or its layer.
using NumberQuery = int64_t (*)(const ObjectNode& n, const Layer& l);
struct PlainQuery {
  int selector;
  NumberQuery read;
};
constexpr PlainQuery kPlainQueries[] = {
    {2, [](const ObjectNode&, const Layer&) -> int64_t { return 1; }},
    {3, [](const ObjectNode&, const Layer& l) -> int64_t { return l.visible; }},
    {4, [](const ObjectNode&, const Layer& l) -> int64_t { return l.alpha; }},
    {9, [](const ObjectNode&, const Layer& l) -> int64_t { return l.mask_level; }},
    {11, [](const ObjectNode&, const Layer& l) -> int64_t { return l.mask_softness; }},
    {5, [](const ObjectNode&, const Layer& l) -> int64_t { return l.x; }},
    {6, [](const ObjectNode&, const Layer& l) -> int64_t { return l.y; }},
    {7, [](const ObjectNode& n, const Layer&) -> int64_t { return n.order_key; }},
    {12, [](const ObjectNode&, const Layer& l) -> int64_t { return l.blend_mode; }},
    {13, [](const ObjectNode&, const Layer& l) -> int64_t { return l.width; }},
    {14, [](const ObjectNode&, const Layer& l) -> int64_t { return l.height; }},
    {15, [](const ObjectNode&, const Layer& l) -> int64_t { return l.scale_x; }},
    {16, [](const ObjectNode&, const Layer& l) -> int64_t { return l.scale_y; }},
    {17, [](const ObjectNode&, const Layer& l) -> int64_t { return l.extra[0]; }},
    {18, [](const ObjectNode&, const Layer& l) -> int64_t { return l.extra[1]; }},
    {19, [](const ObjectNode&, const Layer& l) -> int64_t { return l.extra[2]; }},
    {20, [](const ObjectNode&, const Layer& l) -> int64_t { return l.tex_mode; }},
    {26, [](const ObjectNode&, const Layer& l) -> int64_t { return l.user_value1; }},
    {27, [](const ObjectNode&, const Layer& l) -> int64_t { return l.user_value2; }},
};

// Group queries: 28 finds a child by its values, 29 counts, 30 and 31 name a child and say
// whether it is a group. False when the node is not a group (the selector does not answer).
bool group_answer(int sel, const ObjectNode* node, Answer& out) {
  if (!node->is_group) return false;
  if (sel == 28) {
    out = number(find_child_by_values(node));
  } else if (sel == 29) {
    out = number(node->child_count);
  } else {
    const ObjectNode* c = child_from_top(node, is_given(kGetCount) ? arg_int(kGetCount) : 0);
    if (sel == 30)
      out = Answer{Answer::kText, 0, c ? c->name : std::string()};
    else
      out = number(c ? c->is_group : -1);
  }
  return true;
}

// The answer of one selector: 1 answered, 0 not this selector (a group query on an image),
// -1 after a report.
int answer_for(int sel, const ObjectNode* node, const Layer& l, Answer& out) {
  for (const PlainQuery& q : kPlainQueries) {
    if (q.selector != sel) continue;
    out = number(q.read(*node, l));
    return 1;
  }
  switch (sel) {
    case 10:
      out = Answer{Answer::kText, 0, l.mask_name};
      return 1;
    case 28:
    case 29:
    case 30:
    case 31:
      return group_answer(sel, node, out) ? 1 : 0;
    case 21:
    case 22:
    case 23:
      return window_pixel(sel, node, l, out) ? 1 : -1;
    case 24:
      if (!is_given(kGetX) || !is_given(kGetY)) {
        report(kErrPixelQuery, true, {command_name(kCmdLayerGet), argument_name(kCmdLayerGet, 24)});
        return -1;
      }
      out = number(pixel_colour(l.image, arg_int(kGetX), arg_int(kGetY)));
      return 1;
    case 25:
      out = number(content_edge(l));
      return 1;
    default:
      return 0;
  }
}

constexpr int kGetOrder[] = {2,  3,  4,  9,  10, 11, 5,  6,  7,  12, 13, 14, 15, 16, 17,
                             18, 19, 20, 28, 26, 27, 29, 30, 31, 21, 22, 23, 24, 25};

int8_t cmd_layer_get() {
  if (decode_arguments(kCmdLayerGet)) return -1;
  std::string path;
  ObjectNode* node = nullptr;
  if (!find_object(path, node)) return -1;
  // Without an answering selector the variable is cleared: 0, 0.0 or "".
  Answer answer;
  if (const Layer* l = node_layer(node)) {
    for (int sel : kGetOrder) {
      if (!is_given(sel)) continue;
      int r = answer_for(sel, node, *l, answer);
      if (r < 0) return -1;
      if (r > 0) break;
    }
  }
  store_answer(kGetTarget, answer);
  return 0;
}

// --- Image sheets -----------------------------------------------------------------------------

enum SheetArg { kSheetFile = 2, kSheetEntry = 3 };

// Reads and checks a sheet file; false after error 104010 with the name.
bool read_sheet(std::string_view name, std::string& out) {
  std::string resolved;
  ResourceHandle h;
  bool ok =
      resolve_resource(name, resolved, h, 9) == 0 && read_resource(h, resolved, false, false) == 0;
  SheetInfo info;
  if (ok) ok = check_image_sheet(h.data.data(), h.data.size(), info) == SheetFault::kNone;
  if (!ok) {
    report(kErrUnreadable, true, {name});
    return false;
  }
  out.assign(reinterpret_cast<const char*>(h.data.data()), h.data.size());
  return true;
}

const uint8_t* sheet_bytes(const Layer& l) {
  return reinterpret_cast<const uint8_t*>(l.auxiliary.data());
}

// Shows entry `want` (clamped to the sheet) as the layer's picture. A sheet without entries
// shows nothing; an entry that does not decode leaves the picture as it was.
void show_sheet_entry(ObjectNode* node, Layer& l, int64_t want) {
  SheetInfo info;
  if (check_image_sheet(sheet_bytes(l), l.auxiliary.size(), info) != SheetFault::kNone) return;
  if (info.count == 0) return;
  const int32_t index = static_cast<int32_t>(std::clamp<int64_t>(want, 0, info.count - 1));
  Picture pic;
  DecodeResult detail;
  SheetDecode r = decode_sheet_entry(sheet_bytes(l), l.auxiliary.size(), info, index, pic, &detail);
  if (r != SheetDecode::kOk) {
    std::fprintf(stderr, "zorvex: %s: sheet entry %d could not be shown (%s); the picture stays\n",
                 std::string(command_name(kCmdLayerSheet)).c_str(), index,
                 r == SheetDecode::kAlphaMismatch ? "its alpha plane has another size"
                                                  : "its JPEG data is damaged");
    return;
  }
  mark_layer_changed(node);
  ImageOperand out{node, &l};
  replace_layer_picture(out, pic, info.alpha ? 1 : 0);
}

int8_t cmd_layer_sheet() {
  if (decode_arguments(kCmdLayerSheet)) return -1;
  ObjectNode* node = nullptr;
  Layer* l = existing_layer(kCmdLayerSheet, node);
  if (!l) return -1;
  if (is_given(kSheetFile)) {
    std::string name(arg_text(kSheetFile));
    std::replace(name.begin(), name.end(), '/', '\\');
    std::string bytes;
    if (!read_sheet(name, bytes)) return -1;
    l->auxiliary.swap(bytes);
  }
  if (is_given(kSheetEntry) && !l->auxiliary.empty())
    show_sheet_entry(node, *l, arg_int(kSheetEntry));
  return 0;
}

int8_t cmd_layer_sheet_free() {
  if (decode_arguments(kCmdLayerSheetFree)) return -1;
  if (!is_given(kPathArg)) return 0;
  ObjectNode* node = nullptr;
  Layer* l = existing_layer(kCmdLayerSheetFree, node);
  if (!l) return -1;
  std::string().swap(l->auxiliary);
  return 0;
}

int8_t cmd_layer_sheet_info() {
  if (decode_arguments(kCmdLayerSheetInfo)) return -1;
  ObjectNode* node = nullptr;
  Layer* l = existing_layer(kCmdLayerSheetInfo, node);
  if (!l) return -1;
  constexpr int kTarget = 2;
  SheetInfo info;
  if (l->auxiliary.empty() ||
      check_image_sheet(sheet_bytes(*l), l->auxiliary.size(), info) != SheetFault::kNone) {
    store_answer(kTarget, Answer{});
    return 0;
  }
  const int64_t values[4] = {info.count, info.values[0], info.values[1], info.values[2]};
  for (int sel = 3; sel <= 6; ++sel) {
    if (!is_given(sel)) continue;
    store_answer(kTarget, number(values[sel - 3]));
    break;
  }
  return 0;
}

}  // namespace

void register_layer_object_commands() {
  bind_handler(kCmdLayerDelete, cmd_layer_delete);
  bind_handler(kCmdLayerGet, cmd_layer_get);
  bind_handler(kCmdLayerSheet, cmd_layer_sheet);
  bind_handler(kCmdLayerSheetFree, cmd_layer_sheet_free);
  bind_handler(kCmdLayerSheetInfo, cmd_layer_sheet_info);
}

}  // namespace zv
