// Minimal error sink so that every subsystem links before the full reporter lands; it prints
// the code and formatted text, remembers the first report and applies the stop rule.
#include <cstdio>
#include <string>

#include "host/engine_state.h"
#include "script/errors.h"

namespace zv {
namespace {
int g_first_code = 0;
std::string g_first_text;

void emit(int code, bool fatal, std::string text) {
  if (fatal) request_stop();
  if (g_first_code != 0) return;
  g_first_code = code;
  g_first_text = std::move(text);
  std::fprintf(stderr, "%06d %s\n", code, g_first_text.c_str());
}
}  // namespace

std::string lookup_error_text(int code) {
  return "error " + std::to_string(code) + " %s %s";
}

void report(int code, bool fatal, std::initializer_list<FormatArg> args) {
  emit(code, fatal, format_text(lookup_error_text(code), args));
}
void report(int code, bool fatal) {
  emit(code, fatal, lookup_error_text(code));
}
void report_plain(int code, bool fatal, std::initializer_list<FormatArg> args) {
  report(code, fatal, args);
}
void report_plain(int code, bool fatal) {
  report(code, fatal);
}
int first_error_code() {
  return g_first_code;
}
const std::string& first_error_text() {
  return g_first_text;
}

}  // namespace zv
