// Save files: the header, then per data number the record's kind, sizes and decoded contents
// (at most 8 values of a variable are shown). Settings files: the values with their meanings.
#include "save_printer.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "common/cp932.h"
#include "core/error_codes.h"
#include "storage/codecs.h"
#include "storage/save_format.h"
#include "storage/user_settings.h"

namespace zv::dump {
namespace {

// Caps the values printed per variable; a longer variable ends with its full count instead.
constexpr size_t kShownValues = 8;

// Formats into a 256-byte buffer; snprintf cuts longer results to 255 characters.
template <typename... A>
std::string fmt(const char* f, A... a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

// Converts the CP932 text to UTF-8 first, then escapes quotes and backslashes and writes a newline
// as the two characters \n, so each value stays on one output line.
std::string quoted(std::string_view cp) {
  std::string s = "\"";
  for (char c : cp932_to_utf8(cp)) {
    if (c == '"' || c == '\\') s += '\\';
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    s += c;
  }
  return s + "\"";
}

// Turns a save decoder's result code into a phrase; any code not listed here prints as a six-digit
// number.
std::string fault(int r) {
  switch (r) {
    case save::kSaveNoMemory:
      return "out of memory";
    case save::kSaveInflateFailed:
      return "the zlib payload does not inflate to U bytes";
    case save::kSaveSnappyFailed:
      return "the Snappy payload does not expand to U bytes";
    case save::kSaveSuspiciousText:
      return "a text longer than 4096 bytes";
    case save::kSaveImagesFailed:
      return "damaged memory images";
    case save::kSaveTooWide:
      return "a picture wider than 8192";
    default:
      return fmt("error %06d", r);
  }
}

std::string variable_text(const save::VariableData& d) {
  // Indexed by d.type: 1 int, 2 real, 3 text; slot 0 is empty.
  static const char* const kTypes[] = {"", "int", "real", "text"};
  std::string s = kTypes[d.type];
  for (int i = 0; i < d.dim_count; ++i) s += fmt("[%u]", d.dims[i]);
  s += " =";
  // With count 20 this prints 8 values and then "... (20 values)"; with count 8 no suffix follows.
  for (size_t i = 0; i < d.count && i < kShownValues; ++i) {
    if (d.type == 1) s += fmt(" %" PRId64, d.ints[i]);
    // Seventeen significant digits are enough to reproduce any double exactly.
    if (d.type == 2) s += fmt(" %.17g", d.reals[i]);
    if (d.type == 3) {
      s += ' ';  // two steps: GCC 12 at -O3 warns (-Wrestrict) on " " + temporary
      s += quoted(d.texts[i]);
    }
  }
  if (d.count > kShownValues) s += fmt(" ... (%zu values)", d.count);
  return s;
}

// Prints the header part even when decoding fails, then either the values or the error; true only
// when decode_variable returned 0.
bool variable(const save::RecordHeader& h, const uint8_t* payload, std::string& out) {
  save::VariableData d;
  int r = save::decode_variable(h, payload, d);
  out += fmt("variable %u, S %u, U %u: ", h.var_number, h.stored, h.unpacked);
  out += r ? "error: " + fault(r) : variable_text(d);
  out += "\n";
  return r == 0;
}

bool record(int dno, const save::RecordHeader& h, const uint8_t* payload, std::string& out) {
  // The memory-images block is a variable record too, so it must be recognised by data number and
  // variable number 0 before the general variable case takes it.
  if (dno == save::kImagesDno && h.kind == save::kVariableRecord && h.var_number == 0) {
    std::array<std::vector<uint8_t>, save::kMemoryImages> images;
    int r = save::decode_memory_images(h, payload, images);
    out += fmt("memory images, S %u, U %u", h.stored, h.unpacked);
    // The comma expression appends the error line and then returns false.
    if (r) return (out += ": error: " + fault(r) + "\n"), false;
    out += "\n";
    for (size_t i = 0; i < images.size(); ++i)
      if (!images[i].empty()) out += fmt("    image %zu: %zu bytes\n", i, images[i].size());
    return true;
  }
  if (h.kind == save::kVariableRecord) return variable(h, payload, out);
  if (h.kind == save::kLayerRecord) {
    save::LayerData d;
    int r = save::decode_layer(h, payload, d);
    out += fmt("layer picture, S %u, U %u: ", h.stored, h.unpacked);
    out += r ? "error: " + fault(r) : fmt("%d x %d", d.width, d.height);
    out += "\n";
    return r == 0;
  }
  if (h.kind == save::kGroupRecord) {
    std::vector<save::InnerRecord> inner;
    int r = save::split_group(h, payload, inner);
    // The inner count is printed before the result is checked, so a failed split shows however
    // many records split_group had gathered.
    out += fmt("group of %zu, S %u, U %u\n", inner.size(), h.stored, h.unpacked);
    if (r) return (out += "    error: " + fault(r) + "\n"), false;
    bool ok = true;
    for (const auto& i : inner) {
      out += "    ";
      // The call comes before && ok so every inner record is still printed after an earlier one
      // fails.
      ok = variable(i.header, i.payload, out) && ok;
    }
    return ok;
  }
  out += fmt("unknown kind %u\n", h.kind);
  return false;
}

bool dump_save(const std::vector<uint8_t>& d, std::string& out) {
  save::SaveTable t;
  // read_table checks the magic, the version and the table's length; each of its three failures
  // has its own message.
  if (int r = save::read_table(d.data(), d.size(), t)) {
    out += "error: " +
           std::string(r == kErrSaveMagic     ? "not a save file"
                       : r == kErrSaveVersion ? "not version 480"
                                              : "the table is cut short") +
           "\n";
    return false;
  }
  out += fmt("save file, version %u, %u blocks\n", save::kVersion, t.count);
  bool ok = true;
  // Every data number from 1 to kMaxDno is tried; numbers without a block are skipped silently,
  // and a failed block does not stop the walk.
  for (int dno = 1; dno <= save::kMaxDno; ++dno) {
    uint64_t at = 0;
    int r = save::block_offset(t, dno, d.size(), at);
    if (r == kErrSaveNoBlock) continue;
    out += fmt("  dno %d at %" PRIu64 ": ", dno, at);
    save::RecordHeader h;
    // The block head is read only when block_offset succeeded; the length passed is what remains
    // after the 16 bytes before the payload.
    if (r == 0) r = save::read_block_head(d.data() + at, dno, d.size() - at - 16, h);
    if (r) {
      out += "error: the block lies outside the file or names another number\n";
      ok = false;
      continue;
    }
    // The payload starts 16 bytes past the block's offset.
    ok = record(dno, h, d.data() + at + 16, out) && ok;
  }
  // False when any block failed, though every block was still printed.
  return ok;
}

bool dump_settings(const std::string& name, const std::vector<uint8_t>& d, std::string& out) {
  // Labels for the engine settings values by index; a null entry prints no label, and its value is
  // shown only when nonzero.
  static const char* const kEngine[kSettingsValues] = {"movie mode",
                                                       nullptr,
                                                       "faster kernels (2)",
                                                       "faster kernels (3)",
                                                       "multi-core use",
                                                       nullptr,
                                                       nullptr,
                                                       "scaling (0 fit, 1 fill, 2 stretch, 3 none)",
                                                       "drawing method (3: nearest neighbour)",
                                                       "title-bar double-click",
                                                       "user switch",
                                                       nullptr,
                                                       "no hardware vertex processing",
                                                       "16-bit textures",
                                                       "second 16-bit option",
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       "desktop composition off"};
  const bool engine = name == kEngineSettingsFile;
  SettingsValues v = parse_settings(d.data(), d.size());
  out += fmt("%s settings, %zu bytes%s\n", engine ? "engine" : "save-folder", d.size(),
             d.size() < 128 ? " (the missing values read 0)" : "");
  for (int i = 0; i < kSettingsValues; ++i) {
    // The save-folder settings file labels only its save-folder mode value.
    const char* meaning =
        engine ? kEngine[i] : (i == kSaveFolderModeIndex ? "save-folder mode" : nullptr);
    // Unlabelled zero values are skipped, so the listing holds every labelled value and any
    // nonzero one.
    if (!meaning && v[i] == 0) continue;
    out += fmt("  %2d %10u  %s\n", i, v[i], meaning ? meaning : "");
  }
  return true;
}

}  // namespace

// Decides by name alone: a ".sd" or ".SD" suffix (mixed case does not match) or one of the two
// settings file names.
bool is_save_or_settings_name(const std::string& name) {
  auto ends = [&](std::string_view e) {
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".sd") || ends(".SD") || name == kEngineSettingsFile || name == kFolderSettingsFile;
}

bool dump_save_or_settings(const std::string& name, const std::vector<uint8_t>& data,
                           std::string& out) {
  // Called before any decoding in this file, for both settings and save files.
  load_components();
  if (name == kEngineSettingsFile || name == kFolderSettingsFile)
    return dump_settings(name, data, out);
  return dump_save(data, out);
}

}  // namespace zv::dump
