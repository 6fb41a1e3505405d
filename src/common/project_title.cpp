/*
 * Scans a project file's text line by line for the first line whose trimmed key is title_id, and
 * takes its value either quoted or unquoted.
 */
#include "common/project_title.h"

namespace zv {
namespace {

std::string_view trim(std::string_view s) {
  // Trimming '\r' lets files with CRLF line ends match the key.
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A double-quoted value with the compiler's escapes; false when it does not close.
bool unquote(std::string_view v, std::string& out) {
  out.clear();
  // Starting at 1 skips the opening quote; anything after the closing quote, such as a comment, is
  // ignored.
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') return true;
    if (c == '\\' && i + 1 < v.size()) {
      char e = v[++i];
      // \n and \t become control characters; any other escaped character, such as \" or \\, stands
      // for itself.
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      out += c;
    }
  }
  return false;
}

}  // namespace

bool project_file_title_id(std::string_view text, std::string& id) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "title_id") continue;
    std::string_view v = trim(line.substr(eq + 1));
    if (!v.empty() && v[0] == '"') {
      if (!unquote(v, id)) return false;
    } else {
      v = trim(v.substr(0, v.find("//")));
      id.assign(v);
    }
    // The first title_id line decides: an empty value returns false without trying later lines.
    return !id.empty();
  }
  return false;
}

}  // namespace zv
