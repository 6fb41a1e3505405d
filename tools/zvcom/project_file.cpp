// The project file: title, screen, configuration values and the script files.
#include "compiler_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/cp932.h"

namespace zv::zvcom {
namespace {

namespace fs = std::filesystem;

// Splits v on blanks, lowercases each word and stores its 1-based position in names into the next
// slot of out. For example, "WEBP png" with the image names gives 6, 1 and then zeros. It returns
// false on a word that is not in names, or on more than n words.
bool parse_ext_order(const std::string& v, const std::vector<std::string>& names, uint8_t* out,
                     size_t n) {
  std::istringstream in(v);
  std::string w;
  size_t k = 0;
  // All n slots are cleared first, so the slots after the last listed word read 0. On failure, the
  // slots written before the bad word keep their values.
  std::fill(out, out + n, 0);
  while (in >> w) {
    auto it = std::find(names.begin(), names.end(), lower(w));
    if (it == names.end() || k >= n) return false;
    out[k++] = static_cast<uint8_t>(it - names.begin() + 1);
  }
  return true;
}

}  // namespace

// Reads the project text line by line as key = value pairs and fills p. Every problem is added to
// diagnostics with its line and column, and parsing goes on with the next line. Fields that no
// line sets keep the values p already had. It returns true only when no error was reported through
// d.
bool parse_project(const std::string& name, const std::string& text, Project& p,
                   std::vector<std::string>& diagnostics) {
  Diags d{diagnostics};
  std::istringstream in(text);
  std::string s;
  int number = 0;
  bool have_title = false;
  int width_line = 1, height_line = 1;
  p.project_file = name;
  while (std::getline(in, s)) {
    ++number;
    // Drops the carriage return of CRLF line ends.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    size_t first = s.find_first_not_of(" \t");
    // Blank lines, and lines whose first non-blank characters are //, are skipped.
    if (first == std::string::npos || s.compare(first, 2, "//") == 0) continue;
    size_t eq = s.find('=');
    // A line without '=' gets an empty key and so reports "key = value expected". Otherwise the
    // key runs from the first non-blank character up to the '='.
    std::string key = eq == std::string::npos ? "" : s.substr(first, eq - first);
    // On an all-blank key, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole key
    // is erased and it becomes empty.
    key.erase(key.find_last_not_of(" \t") + 1);
    // A key with an inner blank, such as "screen width = 5", is refused.
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
      d.error(name, number, static_cast<int>(first) + 1, "key = value expected");
      continue;
    }
    size_t vstart = s.find_first_not_of(" \t", eq + 1);
    // The 1-based column of the value. When nothing follows '=', it points just past the '='.
    int col = static_cast<int>(vstart == std::string::npos ? eq + 2 : vstart + 1);
    std::string value = vstart == std::string::npos ? "" : s.substr(vstart);
    if (!value.empty() && value[0] == '"') {
      // A quoted value: the lexer's escapes apply.
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      // The value must lex to exactly one string token, so "a" "b" or "a" x is refused.
      if (!lex_line(value, toks, ec, msg) || toks.size() != 1 || toks[0].kind != Tok::String) {
        d.error(name, number, col, msg.empty() ? "one text in double quotes expected" : msg);
        continue;
      }
      value = toks[0].text;
    } else {
      // In an unquoted value the first // starts a comment, so such a value cannot hold //.
      size_t c = value.find("//");
      if (c != std::string::npos) value.erase(c);
      value.erase(value.find_last_not_of(" \t") + 1);
    }
    // Parses the value with strtoll in base 0, so 0x1F (hex) and 017 (octal) are accepted. The
    // whole value must be used, must not overflow and must lie in lo..hi. Otherwise the error is
    // reported and outv is left untouched.
    auto as_int = [&](int64_t lo, int64_t hi, int64_t& outv) {
      char* endp = nullptr;
      errno = 0;
      long long v = std::strtoll(value.c_str(), &endp, 0);
      // The empty test is needed because strtoll on "" leaves endp on the terminating zero, which
      // would pass the *endp test.
      if (value.empty() || *endp || errno) {
        d.error(name, number, col, key + " needs a number");
        return false;
      }
      if (v < lo || v > hi) {
        d.error(name, number, col,
                key + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
      }
      outv = v;
      return true;
    };
    int64_t v = 0;
    cf::ProjectConfig& c = p.config;
    if (key == "title_id") {
      p.title_id = value;
      // The last title_id line wins, so a later empty title_id undoes an earlier one.
      have_title = !value.empty();
    } else if (key == "caption") {
      if (!utf8_to_cp932(value, c.caption))
        d.error(name, number, col, "caption has characters that CP932 cannot hold");
      if (c.caption.size() > cf::kMaxCaption)
        d.error(name, number, col, "caption longer than 128 bytes");
    } else if (key == "width") {
      // Remembered so the screen size error after the loop can point at this line.
      width_line = number;
      // Here only 0..8192 is checked. The minimum depends on both sizes, because 0 x 0 is allowed,
      // so it is checked after all lines.
      if (as_int(0, 8192, v)) c.width = static_cast<int32_t>(v);
    } else if (key == "height") {
      height_line = number;
      if (as_int(0, 8192, v)) c.height = static_cast<int32_t>(v);
    } else if (key == "show_window") {
      if (as_int(0, 1, v)) c.show_window = static_cast<uint32_t>(v);
    } else if (key == "threaded_frames") {
      if (as_int(0, 1, v)) c.threaded_frames = static_cast<uint32_t>(v);
    } else if (key == "debug") {
      if (as_int(0, 1, v)) c.debug_mode = static_cast<uint32_t>(v);
    } else if (key == "sound") {
      if (as_int(0, 1, v)) c.sound = static_cast<uint32_t>(v);
    } else if (key == "resizable") {
      if (as_int(0, 1, v)) c.resizable = static_cast<uint32_t>(v);
    } else if (key == "window_frame") {
      if (as_int(0, 1, v)) c.window_frame = static_cast<uint32_t>(v);
    } else if (key == "loose_files_first") {
      if (as_int(0, 1, v)) c.loose_first_dev = static_cast<uint32_t>(v);
    } else if (key == "loose_files_first_packed") {
      if (as_int(0, 1, v)) c.loose_first_packed = static_cast<uint32_t>(v);
    } else if (key == "compiler_value") {
      // Accepts the full unsigned 32-bit range.
      if (as_int(0, 0xFFFFFFFFll, v)) p.compiler_value = static_cast<uint32_t>(v);
    } else if (key == "image_order") {
      if (!parse_ext_order(value, {"png", "bmp", "jpg", "gif", "psb", "webp"},
                           c.image_ext_order.data(), 7))
        d.error(name, number, col, "image_order lists up to 7 of: png bmp jpg gif psb webp");
    } else if (key == "sound_order") {
      if (!parse_ext_order(value, {"ogg", "wav"}, c.sound_ext_order.data(), 2))
        d.error(name, number, col, "sound_order lists up to 2 of: ogg wav");
    } else if (key == "script") {
      // The line number is stored beside the name, so missing_script can report an unreadable
      // script at the project line that names it.
      p.scripts.push_back(value);
      p.script_lines.push_back(number);
    } else {
      // Unknown keys are reported at the key's column, not the value's.
      d.error(name, number, static_cast<int>(first) + 1, "unknown project key " + key);
    }
  }
  // 0 x 0 means the desktop size; any other pair needs both minimums. For example, width 0 with
  // height 600 fails at the width line. If width was never given, width_line is still 1.
  bool zero = p.config.width == 0 && p.config.height == 0;
  if (!zero && (p.config.width < 128 || p.config.height < 16))
    d.error(name, p.config.width < 128 ? width_line : height_line, 1,
            "screen size must be 0 x 0 (desktop) or 128..8192 x 16..8192, not " +
                std::to_string(p.config.width) + " x " + std::to_string(p.config.height));
  if (!have_title) d.error(name, 1, 1, "the project needs a title_id");
  return d.errors == 0;
}

// Reads and parses the project file, then compiles its scripts. The output is written to out_dir,
// or to a zvbin folder beside the project file when out_dir is empty. Every failure leaves its
// message in diagnostics and returns false.
bool compile_project(const std::string& project_file, const std::string& out_dir,
                     std::vector<std::string>& diagnostics) {
  std::string text;
  if (!read_source_file(project_file, text)) {
    diagnostics.push_back(project_file + ":1:1: cannot read project file");
    return false;
  }
  Project p;
  if (!parse_project(project_file, text, p, diagnostics)) return false;
  p.needs_entry_label = true;
  // Script names and literal game file names are resolved against this folder. For a bare file
  // name it is empty, and those lookups use the current folder.
  p.base_dir = fs::path(project_file).parent_path().string();
  Output out;
  if (!compile(p, {}, out, diagnostics)) return false;
  // For example, project file game/main.zvp with no out_dir writes to game/zvbin.
  std::string dir = out_dir.empty() ? (fs::path(p.base_dir) / "zvbin").string() : out_dir;
  std::string err;
  if (!write_output(out, dir, err)) {
    diagnostics.push_back(err);
    return false;
  }
  return true;
}

}  // namespace zv::zvcom
