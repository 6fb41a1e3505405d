// The save commands: SAVE_WRITE fills data slots from variables, groups of variables and layer
// pictures and writes them to a save file or a memory image; SAVE_LOAD puts one record back;
// SAVE_SLOTS_CLEAR empties the slots. The formats and files are storage's; this binding gathers
// what the script and graphics hold and puts loaded data back into them.
#include "commands/save_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_codes.h"
#include "common/cp932.h"
#include "common/format.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/pixel_report.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "storage/save_data.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

// Message-box texts (CP932).
constexpr const char* kNoMemoryText = "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc5\x82\xb7.";
constexpr const char* kBadDnoText =
    "( DNO = %d ) \x95s\x90\xb3\x82\xc8"
    "DNO\x94\xd4\x8d\x86\x82\xf0\x8c\x9f\x8fo\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B";
constexpr const char* kCompressText = "\x88\xb3\x8fk\x83G\x83\x89\x81[.";
constexpr const char* kLoadNoMemoryText =
    "[Load]\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x83G\x83\x89\x81[\x82\xc5\x82\xb7\x81"
    "B";
constexpr const char* kImageNoMemoryText =
    "[Load]\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x83G\x83\x89\x81[\x82\xc5\x82\xb7\x81"
    "BVAL_ID=%d :%u, %u";
constexpr const char* kTooWideText =
    "\x82"
    "b\x82"
    "f\x83T\x83"
    "C\x83Y\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
    "BX=%d, Y=%d";
constexpr const char* kSuspiciousText =
    "\x81\xa6\x95s\x90\xb3\x83Z\x81[\x83u\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x89\xc2\x94\x5c\x90\xab\x81\xa6\r\n\r\n[%s]\r\n\r\n\x82\xb1\x82\xcc\x82"
    "\xdc\x82\xdc\x82\xb1\x82\xcc\x83Z\x81[\x83u\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xde\x82\xc6\x81"
    "A\x97\x5c\x8a\xfa\x82\xb9\x82\xca\x93\xae\x8d\xec\x82\xf0\x82\xa8\x82\xb1\x82\xc8\x82\xa4"
    "\x8b\xb0\x82\xea\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81"
    "B\r\n\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xf0\x8b\xad\x90\xa7\x93I\x82\xc9\x92\x86\x92"
    "f\x82\xb5\x82\xdc\x82\xb7\x81"
    "B";
constexpr const char* kErrorCaption = "Error";

// A memory argument equal to this value packs the memory images instead of naming one; it is
// tested before the 0..kMemoryImages-1 range check, so it never fails that check.
constexpr int kPackImages = 99999;
// Argument ids shared by SAVE_WRITE and SAVE_LOAD; ids 6 to 17 are the group selectors.
enum : int { kFile = 0, kMemory = 1, kDno = 2, kVar = 3, kLayer = 4, kNumber = 5 };
// Each selector encodes a type and a class as type = 1 + (id-6)/4 and class = 1 + (id-6)%4: id 6
// is type 1 class 1, id 17 is type 3 class 4.
constexpr int kFirstSelector = 6, kLastSelector = 17;
// A failure already reported, among the results of the restoring routines.
constexpr int kReported = -1000;

// Always returns -1, so a handler can return its result directly after showing the text.
int8_t box(const std::string& text, const char* caption = "") {
  platform::message_box(text, caption);
  return -1;
}

// A range check of the data model: reported like any argument outside its range.
bool in_range(int code, int id, int64_t v, int64_t lo, int64_t hi) {
  if (v >= lo && v <= hi) return true;
  report(kErrRange, true,
         {command_name(code), argument_name(code, id), static_cast<long long>(v),
          static_cast<long long>(lo), static_cast<long long>(hi)});
  return false;
}

// The layer of arguments 4 and 5; reports 101250 when there is none.
Layer* find_layer(int code, ObjectNode** node_out) {
  // Argument 5 adds a numbered suffix: layer "bg" with 2 is looked up as "bg.2".
  std::string path(arg_text(kLayer));
  if (is_given(kNumber)) {
    // Appended in two steps: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
    path += '.';
    path += std::to_string(arg_int(kNumber));
  }
  ResolvedPath p;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  ObjectNode* node = nullptr;
  if (resolve_path(path, tree.base_path, p))
    node = find_node(tree.root, p.path, FindMode::Exact, p.is_group);
  Layer* layer = node_layer(node);
  if (!layer) report(kErrShareSource, true, {command_name(code), path});
  *node_out = node;
  return layer;
}

// The file of argument 0 in the save folder (UTF-8); reports a bad name.
bool save_path(int code, std::string& path) {
  std::string name;
  // A nonzero code from save_file_name is reported together with the raw argument text.
  if (int r = save::save_file_name(arg_text(kFile), name)) {
    report(r, true, {command_name(code), arg_text(kFile)});
    return false;
  }
  // The name is converted from CP932 to UTF-8 and appended directly to the save folder text.
  path = user_settings().save_folder + cp932_to_utf8(name);
  return true;
}

// ---- Writing ----------------------------------------------------------------------------------

// One variable, whole or the element at `index`, as a kind-0 record.
int variable_to_record(int64_t number, bool whole, int64_t index, std::vector<uint8_t>& out) {
  const Variable* v = variable(number);
  // The record holds the variable number in 16 bits, so numbers above 0xFFFF, like types outside
  // int..text, are refused as damaged data.
  if (!v || v->type < kVarInt || v->type > kVarText || number > 0xFFFF) return kErrSaveDamaged;
  save::VariableView view;
  view.type = v->type;
  int64_t i = 0;
  std::string text;
  double real = 0;
  // held is the largest of the three storage arrays; the whole variable is written directly only
  // when element_count equals it, otherwise only the element at index is written, even if the
  // whole variable was asked for.
  const size_t held = std::max({v->ints.size(), v->reals.size(), v->texts.size()});
  if (whole && static_cast<size_t>(v->element_count) == held) {
    view.dim_count = v->dim_count;
    view.dims = v->dims;
    view.count = static_cast<size_t>(v->element_count);
    view.ints = v->ints.data();
    view.reals = v->reals.data();
    view.texts = v->texts.data();
  } else {
    // For a single element, all of int, real and text are read so the view fits whichever type the
    // record uses.
    view.count = 1;
    i = int_at(number, index);
    real = real_at(number, index);
    text = text_at(number, index);
    view.ints = &i;
    view.reals = &real;
    view.texts = &text;
  }
  return save::variable_record(static_cast<uint16_t>(number), view, out);
}

// Every existing user variable of the selectors' type and class, as a kind-2 record.
int group_to_record(std::vector<uint8_t>& out) {
  // With several selectors given, type and class are each maxed separately: ids 9 (type 1 class 4)
  // and 10 (type 2 class 1) select type 2 class 4, the pair of id 13.
  int type = 0, var_class = 0;
  for (int id = kFirstSelector; id <= kLastSelector; ++id) {
    if (!is_given(id)) continue;
    type = std::max(type, 1 + (id - kFirstSelector) / 4);
    var_class = std::max(var_class, 1 + (id - kFirstSelector) % 4);
  }
  std::vector<std::vector<uint8_t>> records;
  // The first record that fails stops the scan and returns its code; if no variable matches, an
  // empty list goes to group_record.
  for (size_t n = kFirstUserVar; n < variable_table_size(); ++n) {
    const Variable* v = variable(static_cast<int64_t>(n));
    if (v->type != type || v->var_class != var_class) continue;
    records.emplace_back();
    if (int r = variable_to_record(static_cast<int64_t>(n), true, 0, records.back())) return r;
  }
  return save::group_record(records, out);
}

bool any_selector() {
  for (int id = kFirstSelector; id <= kLastSelector; ++id)
    if (is_given(id)) return true;
  return false;
}

// Fills slot d; 0 or -1 after a report or message.
int8_t fill_slot(int d, const Layer* layer) {
  // A slot that already holds data is never overwritten; it is reported as in use.
  std::vector<uint8_t>& slot = save_data().slots[d];
  if (!slot.empty()) {
    report(kErrSaveSlotInUse, true,
           {command_name(kCmdSaveWrite), argument_name(kCmdSaveWrite, kDno), d});
    return -1;
  }
  int r = 0;
  std::vector<uint8_t> record;
  // Order of choice: group selectors, then the layer, then the variable argument; with none of
  // these the slot stays empty and 0 is returned.
  if (any_selector()) {
    r = group_to_record(record);
  } else if (layer) {
    const PixelBuffer& im = layer->image;
    // A layer without pixels is saved as a 0 by 0 picture.
    r = save::layer_record(im.pixels ? im.width : 0, im.pixels ? im.height : 0, im.pixels, record);
  } else if (const ArgSlot* s = arg_slot(kVar); s && s->target_var >= 0) {
    r = variable_to_record(s->target_var, s->target_whole, s->target_index, record);
  } else {
    return 0;
  }
  if (r == save::kSaveNoMemory) return box(kNoMemoryText);
  if (r == save::kSaveCompressFailed) return box(kCompressText);
  if (r != 0) {
    report(r, true, {command_name(kCmdSaveWrite)});
    return -1;
  }
  // The slot is assigned only after success, so a failed record leaves it empty.
  slot = std::move(record);
  return 0;
}

std::string lib_error_text(int e) {
  const auto& texts = command_table().lib_errors;
  // Codes 0 to 36 that fall inside the table use its text; any other code uses strerror.
  if (e >= 0 && static_cast<size_t>(e) < texts.size() && e <= 36) return texts[e];
  return std::strerror(e);
}

int8_t write_file(const std::string& path) {
  int err_no = 0, bad_dno = 0;
  // write_save_file gives back the errno and the offending data number through its pointers.
  int r = write_save_file(path, &err_no, &bad_dno);
  if (r == 0) return 0;
  if (r == save::kSaveBadDno) return box(format_text(kBadDnoText, {bad_dno}));
  if (r == save::kSaveNoMemory) return box(kNoMemoryText);
  // Only a failed file creation adds the errno and its text to the report.
  if (r == kErrSaveCreate) {
    report(r, true, {command_name(kCmdSaveWrite), arg_text(kFile), err_no, lib_error_text(err_no)});
  } else {
    report(r, true, {command_name(kCmdSaveWrite), arg_text(kFile)});
  }
  return -1;
}

// Steps run as layer, file name, memory, data slot, then write; the slot is filled before writing
// so the new record goes into the file or image, and a given file takes precedence over the memory
// image.
int8_t cmd_save_write() {
  if (decode_arguments(kCmdSaveWrite)) return -1;
  ObjectNode* node = nullptr;
  const Layer* layer = nullptr;
  if (is_given(kLayer) && !(layer = find_layer(kCmdSaveWrite, &node))) return -1;
  std::string path;
  if (is_given(kFile) && !save_path(kCmdSaveWrite, path)) return -1;
  int64_t memory = -1;
  if (is_given(kMemory)) {
    memory = arg_int(kMemory);
    if (memory == kPackImages) {
      // Packing returns at once, so any data slot or file argument given with it is ignored.
      int r = pack_memory_images();
      return r == 0 ? 0 : box(r == save::kSaveNoMemory ? kNoMemoryText : kCompressText);
    }
    if (!in_range(kCmdSaveWrite, kMemory, memory, 0, save::kMemoryImages - 1)) return -1;
  }
  if (is_given(kDno)) {
    int64_t d = arg_int(kDno);
    if (!in_range(kCmdSaveWrite, kDno, d, 1, save::kMaxDno)) return -1;
    if (fill_slot(static_cast<int>(d), layer) != 0) return -1;
  }
  if (is_given(kFile)) return write_file(path);
  // Any failure of the memory-image write is shown as the no-memory message.
  if (memory >= 0 && write_memory_image(static_cast<int>(memory)) != 0) return box(kNoMemoryText);
  return 0;
}

// ---- Loading ----------------------------------------------------------------------------------

struct LoadTarget {
  // var -1 means no target variable.
  int64_t var = -1;
  bool whole = false;
  int64_t index = 0;
};

// Names the definition command in a type-mismatch report; any type other than int or real maps to
// the string definition.
int definition_command(uint8_t type) {
  return type == kVarInt ? kCmdDefineInt : type == kVarReal ? kCmdDefineReal : kCmdDefineStr;
}

// Checks the decoded data against the variable and stores it. 0 or an error code.
int restore_variable(const LoadTarget& t, const save::VariableData& d) {
  const Variable* v = variable(t.var);
  if (!v) return kErrSaveDamaged;
  // A mismatch against a variable of unknown type is damaged data; otherwise it is reported here
  // and kReported keeps load_fault from showing anything more.
  if (d.type != v->type) {
    if (v->type < kVarInt || v->type > kVarText) return kErrSaveDamaged;
    report(kErrSaveType, true,
           {command_name(kCmdSaveLoad), command_name(definition_command(v->type))});
    return kReported;
  }
  // A whole variable needs the same dimension count and sizes; a single element needs data with no
  // dimensions.
  if (t.whole) {
    if (d.dim_count != v->dim_count) return kErrSaveDimCount;
    for (int i = 0; i < d.dim_count; ++i)
      if (d.dims[i] != v->dims[i]) return kErrSaveDimSize;
  } else if (d.dim_count != 0) {
    return kErrSaveDimCount;
  }
  // An element target starts at its index: index 5 with count 1 writes element 5 only.
  const int64_t start = t.whole ? 0 : t.index;
  for (size_t i = 0; i < d.count; ++i) {
    const int64_t k = start + static_cast<int64_t>(i);
    bool ok = d.type == kVarInt    ? store_int(t.var, k, d.ints[i])
              : d.type == kVarReal ? set_real(t.var, k, d.reals[i])
                                   : store_text(t.var, k, d.texts[i]);
    // A failed store aborts only when an error was recorded; otherwise the remaining elements are
    // still stored.
    if (!ok && first_error_code() != 0) return kReported;
  }
  return 0;
}

// What a failed load shows; always -1.
int8_t load_fault(int r, int dno, const save::RecordHeader& h, bool from_file,
                  const std::string& path) {
  // Out-of-memory, decompression, suspicious-text and image failures get message boxes; kReported
  // shows nothing; any other code is reported naming the variable argument.
  switch (r) {
    case save::kSaveNoMemory:
      if (from_file) return box(kLoadNoMemoryText, kErrorCaption);
      // For a memory image, the message carries the data number and the stored and unpacked sizes.
      return box(format_text(kImageNoMemoryText, {dno, h.stored, h.unpacked}), kErrorCaption);
    case save::kSaveInflateFailed:
      return box("Uncompress Error.");
    case save::kSaveSnappyFailed:
      return box("Snp Uncompress Error.");
    case save::kSaveSuspiciousText:
      // The UTF-8 file path is converted back to CP932 for the message; a memory image passes an
      // empty text.
      return box(format_text(kSuspiciousText, {from_file ? utf8_to_cp932(path) : std::string()}));
    case save::kSaveImagesFailed:
      return box("Load Error.");
    case kReported:
      return -1;
    default:
      report(r, true, {command_name(kCmdSaveLoad), argument_name(kCmdSaveLoad, kVar)});
      return -1;
  }
}

int restore_record(const save::RecordHeader& h, const uint8_t* payload, const LoadTarget& t) {
  save::VariableData d;
  if (int r = save::decode_variable(h, payload, d)) return r;
  return restore_variable(t, d);
}

int restore_group(const save::RecordHeader& h, const uint8_t* payload) {
  std::vector<save::InnerRecord> inner;
  if (int r = save::split_group(h, payload, inner)) return r;
  for (const save::InnerRecord& rec : inner) {
    const int64_t n = rec.header.var_number;
    // Each inner record must name a defined user variable; the first failure stops, and variables
    // restored before it keep their new values.
    if (n < kFirstUserVar || !defined_variable(n)) return kErrSaveDamaged;
    if (int r = restore_record(rec.header, rec.payload, {n, true, 0})) return r;
  }
  return 0;
}

int restore_layer(const save::RecordHeader& h, const uint8_t* payload, Layer& layer,
                  ObjectNode* node) {
  save::LayerData d;
  // A picture that is too large shows its width and height, then reports out of memory.
  if (int r = save::decode_layer(h, payload, d)) {
    if (r != save::kSaveTooWide) return r;
    platform::message_box(format_text(kTooWideText, {d.width, d.height}));
    report(kErrOutOfMemory, true);
    return kReported;
  }
  PixelBuffer fresh;
  // The new pixels are allocated before the old ones are freed, so a failed allocation leaves the
  // layer's picture untouched.
  if (PixelAlloc a = alloc_pixels(fresh, d.width, d.height); !a) {
    report_pixel_alloc(a.status, {}, d.width, d.height);
    return kReported;
  }
  // Four bytes per pixel: a 10 by 20 picture copies 800 bytes.
  if (fresh.pixels) std::memcpy(fresh.pixels, d.pixels(), size_t(d.width) * size_t(d.height) * 4);
  mark_layer_changed(node);
  free_pixels(layer.image);
  layer.image = fresh;
  // A loaded picture always has alpha, and the layer takes the picture's size as its own.
  layer.has_alpha = 1;
  layer.width = layer.image_width = d.width;
  layer.height = layer.image_height = d.height;
  free_effect_buffer(layer);
  layer_picture_changed(layer);
  mark_layer_changed(node);
  layers_changed = true;
  return 0;
}

int8_t cmd_save_load() {
  if (decode_arguments(kCmdSaveLoad)) return -1;
  ObjectNode* node = nullptr;
  Layer* layer = nullptr;
  if (is_given(kLayer) && !(layer = find_layer(kCmdSaveLoad, &node))) return -1;
  // Without a memory argument the record comes from the file named by argument 0.
  const bool from_file = !is_given(kMemory);
  std::string path;
  if (from_file && !save_path(kCmdSaveLoad, path)) return -1;
  if (!from_file && !in_range(kCmdSaveLoad, kMemory, arg_int(kMemory), 0, save::kMemoryImages - 1))
    return -1;
  // The data number is read whether given or not and must lie in 1..kMaxDno.
  const int64_t dno = arg_int(kDno);
  if (!in_range(kCmdSaveLoad, kDno, dno, 1, save::kMaxDno)) return -1;
  LoadedRecord rec;
  int r = from_file
              ? read_save_record(path, static_cast<int>(dno), rec)
              : read_image_record(static_cast<int>(arg_int(kMemory)), static_cast<int>(dno), rec);
  // A file that won't open and a missing data block are reported here with their own arguments;
  // every other failure goes to load_fault.
  if (r == kErrSaveOpen) {
    report(r, true,
           {command_name(kCmdSaveLoad), argument_name(kCmdSaveLoad, kFile), arg_text(kFile)});
    return -1;
  }
  if (r == kErrSaveNoBlock) {
    report(r, true, {command_name(kCmdSaveLoad), argument_name(kCmdSaveLoad, kDno)});
    return -1;
  }
  // Dispatch: the images number from a file unpacks the memory images, a group record restores its
  // variables, any later kind is damaged, a layer argument needs a layer record, and otherwise a
  // layer record is refused and the variable argument receives the data.
  if (r == 0 && from_file && dno == save::kImagesDno)
    r = unpack_memory_images(rec);
  else if (r == 0 && rec.header.kind == save::kGroupRecord)
    r = restore_group(rec.header, rec.payload.data());
  else if (r == 0 && rec.header.kind > save::kGroupRecord)
    r = kErrSaveDamaged;
  else if (r == 0 && layer) {
    r = rec.header.kind == save::kLayerRecord
            ? restore_layer(rec.header, rec.payload.data(), *layer, node)
            : kErrSaveNotLayer;
  } else if (r == 0) {
    const ArgSlot* s = arg_slot(kVar);
    if (rec.header.kind == save::kLayerRecord)
      r = kErrSaveLayerRecord;
    else if (s && s->target_var >= 0)
      r = restore_record(rec.header, rec.payload.data(),
                         {s->target_var, s->target_whole, s->target_index});
  }
  if (r != 0) return load_fault(r, static_cast<int>(dno), rec.header, from_file, path);
  // Success returns 1 after a group record and 0 otherwise.
  return rec.header.kind == save::kGroupRecord ? 1 : 0;
}

int8_t cmd_save_slots_clear() {
  if (decode_arguments(kCmdSaveSlotsClear)) return -1;
  clear_save_slots();
  return 0;
}

// ---- System variables of the user settings ------------------------------------------------------

constexpr int kSaveFolderVar = 105, kSaveFolderModeVar = 112, kUserSwitchVar = 121;
constexpr int kUserSwitchIndex = 10;

// Id 112 reads the folder mode; any other id, here 121, reads 1 only when engine[10] is exactly 1.
int64_t settings_int(int id, int64_t) {
  const UserSettings& s = user_settings();
  if (id == kSaveFolderModeVar) return s.save_folder_mode;
  return s.engine[kUserSwitchIndex] == 1 ? 1 : 0;
}

// The UTF-8 save folder is converted to CP932, cut to cap-1 bytes and NUL-terminated.
size_t save_folder_text(int, int64_t, char* out, size_t cap) {
  const std::string text = utf8_to_cp932(user_settings().save_folder);
  const size_t n = std::min(text.size(), cap - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace

// Binds the three handlers, gives variable 105 a text reader and shares one integer provider
// between 112 and 121.
void register_save_commands() {
  bind_handler(kCmdSaveWrite, cmd_save_write);
  bind_handler(kCmdSaveLoad, cmd_save_load);
  bind_handler(kCmdSaveSlotsClear, cmd_save_slots_clear);
  SystemVariableProvider folder;
  folder.read_text = save_folder_text;
  provide_system_variables(kSaveFolderVar, kSaveFolderVar, folder);
  SystemVariableProvider values;
  values.read_int = settings_int;
  provide_system_variables(kSaveFolderModeVar, kSaveFolderModeVar, values);
  provide_system_variables(kUserSwitchVar, kUserSwitchVar, values);
}

}  // namespace zv
