// Error reports with the system's six-digit codes. Texts come from zvbin/zve.zbn (formats from
// a file: they only ever go through the bounded formatter), with a few built-in texts first.
// Only the first report of a run is shown; a fatal report raises the stop flag.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/format.h"

namespace zv {

// Script form: prefixes the file-and-line frame when a script thread is running. The forms
// without arguments copy the text unformatted.
void report(int code, bool fatal, std::initializer_list<FormatArg> args);
void report(int code, bool fatal = true);
// Without the script position (start-up, storage layers).
void report_plain(int code, bool fatal, std::initializer_list<FormatArg> args);
void report_plain(int code, bool fatal = true);

// The text registered for a code: built-in texts first, then zve.zbn, then the fallback.
std::string lookup_error_text(int code);

// The first report's code and full message (0 and empty when nothing was reported); read by
// --dump-vars and tests.
int first_error_code();
const std::string& first_error_text();

}  // namespace zv
