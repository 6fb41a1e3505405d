/*
 * Builds a one-line JSON object describing the run: the frame count, the first error report's code
 * and text (or null), the unsupported command codes that were met, an optional map from variable
 * number to name taken from the symbol file, and every defined user variable from kFirstUserVar
 * up. CP932 texts are converted to UTF-8 and escaped; reals are written so that a JSON reader
 * still sees them as reals. write_dump_vars_file writes the string in binary mode and reports
 * whether the flush succeeded.
 */
#include "script/dump_vars.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/symbol_names.h"
#include "script/variables.h"

namespace zv {
namespace {

void json_string(std::string& out, std::string_view cp932) {
  std::string utf8 = cp932_to_utf8(cp932);
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Reals always carry a fraction or an exponent; NaN and infinities are strings.
void json_real(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "\"nan\"";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "\"inf\"" : "\"-inf\"";
    return;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  std::string s = buf;
  // "%.17g" prints 2.0 as "2", so ".0" is added to give "2.0"; a form such as "1e+20" already has
  // an exponent and is left alone.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  out += s;
}

// k is the element number, 0 for a scalar; any type other than integer or real is read from texts.
void json_element(std::string& out, const Variable& v, int64_t k) {
  if (v.type == kVarInt)
    out += std::to_string(v.ints[k]);
  else if (v.type == kVarReal)
    json_real(out, v.reals[k]);
  else
    json_string(out, v.texts[k]);
}

}  // namespace

namespace {

// ", "names": {"1000": "count", ...}" from the compiler's symbol file, when there is one.
void append_symbol_names(std::string& out) {
  const auto& names = symbol_variable_names();
  if (names.empty()) return;
  out += ", \"names\": {";
  bool first = true;
  for (const auto& [number, name] : names) {
    std::string cp932;
    // A name that cannot be converted to CP932 is skipped entirely; first changes only after an
    // entry is written, so the commas stay correct.
    if (!utf8_to_cp932(name, cp932)) continue;
    out += first ? "\"" : ", \"";
    first = false;
    (out += std::to_string(number)) += "\": ";
    json_string(out, cp932);
  }
  out += '}';
}

}  // namespace

std::string dump_vars_json() {
  std::string out = "{\"frames\": " + std::to_string(engine().frame_count) + ", \"error\": ";
  // "error" is an object with code and text when a report was made, otherwise null.
  if (first_error_code() != 0) {
    out += "{\"code\": " + std::to_string(first_error_code()) + ", \"text\": ";
    json_string(out, first_error_text());
    out += "}";
  } else {
    out += "null";
  }
  out += ", \"unsupported\": [";
  const std::vector<int> unsupported = unsupported_codes_met();
  for (size_t i = 0; i < unsupported.size(); ++i)
    out += (i ? ", " : "") + std::to_string(unsupported[i]);
  out += "]";
  append_symbol_names(out);
  out += ", \"vars\": {";
  bool first = true;
  // Keys are variable numbers; numbers with no defined variable are skipped, so gaps are allowed.
  for (size_t n = kFirstUserVar; n < variable_table_size(); ++n) {
    const Variable* v = defined_variable(static_cast<int64_t>(n));
    if (!v) continue;
    out += first ? "\"" : ", \"";
    first = false;
    out += std::to_string(n) + "\": ";
    if (v->dim_count == 0) {
      json_element(out, *v, 0);
      continue;
    }
    // Arrays are written flat in element order (element_count values), whatever their dimension
    // count.
    out += '[';
    for (int64_t k = 0; k < v->element_count; ++k) {
      if (k) out += ", ";
      json_element(out, *v, k);
    }
    out += ']';
  }
  // Closes both "vars" and the outer object, and ends with a newline.
  out += "}}\n";
  return out;
}

bool write_dump_vars_file(const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  f << dump_vars_json();
  // The result is the stream state after the flush, so a failed open or a failed write both give
  // false.
  return static_cast<bool>(f.flush());
}

bool write_dump_vars(const std::string& path) {
  // Same behaviour as write_dump_vars_file.
  return write_dump_vars_file(path);
}

}  // namespace zv
