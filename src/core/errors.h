// Error reports with the system's six-digit codes. Texts come from the game's error-text file
// (formats from a file: they only ever go through the bounded formatter), with a few built-in
// texts first.
// Only the first report of a run is shown; a fatal report raises the stop flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"

namespace zv {

// Script form: prefixes the file-and-line frame when a script thread is running. The forms
// without arguments copy the text unformatted.
void report(int code, bool fatal, std::initializer_list<FormatArg> args);
void report(int code, bool fatal = true);
// Without the script position (start-up, storage layers).
void report_plain(int code, bool fatal, std::initializer_list<FormatArg> args);
void report_plain(int code, bool fatal = true);

// One English line for the author, naming the operands of the failure (the array, index and
// bound; the variable; the label; the file with '/' separators). It belongs to the next report
// made on this thread and is shown on stderr after the report's first line, preceded by the
// script file and line when a thread runs; the message box, the debug window and the dump keep
// the system's own text.
void set_report_detail(std::string english);
// The first report's English line ("main.zvs:12: ..."); empty when it had neither a script
// position nor a detail.
const std::string& first_error_detail();
// The report as stderr shows it (UTF-8): the code and the text's first line, the English line
// when there is one, then the rest of the text.
std::string stderr_report_text(int code, const std::string& text_cp932);

// The text registered for a code: built-in texts first, then zve.zbn, then the fallback.
std::string lookup_error_text(int code);

// The first report's code and full message (0 and empty when nothing was reported); read by
// --dump-vars and tests.
int first_error_code();
const std::string& first_error_text();
// Whether the first report was fatal (the run then ends with exit status 2).
bool first_error_fatal();

// Script position of the last report made while a thread was running (empty file and line 1
// otherwise); the editor jump of the debug window reads it.
const std::string& last_report_file();
uint32_t last_report_line();

// The error-text table (the script machine reads it from zve.zbn). At most 256 entries are kept;
// later ones are ignored.
struct ErrorText {
  int code;
  std::string text;
};
void set_error_texts(std::vector<ErrorText> texts);

// The running script's position for the report frame: the interpreter installs it. It returns
// false when no thread is running.
using ScriptPositionFn = bool (*)(std::string& file, uint32_t& line);
void set_script_position_source(ScriptPositionFn fn);

// Shows the first report; the host installs the platform's message box here. The default writes
// the text to stderr with its code first.
using ErrorPresenter = void (*)(int code, const std::string& text);
void set_error_presenter(ErrorPresenter fn);

// Reports raised on threads other than the main thread are queued; the main thread shows them
// when it calls this (the scheduler does, every frame). The main thread is the one that loaded
// the program, or the one named here.
void set_error_main_thread();
void flush_thread_reports();

// Per-command error switches (index 1 to 121, all 1 at start-up); switch c of 0 tells command c
// not to report a missing target object.
uint8_t error_switch(int index);
void set_error_switch(int index, uint8_t value);

// Back to the start-up state (texts, first report, switches); for tests and restarts.
void reset_error_state();

}  // namespace zv
