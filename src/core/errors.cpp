// The error reporter: text lookup (built-in texts, then the game's texts, then the fallback), the
// script position frame, the stop rule and the only-first-report rule. Reports from other threads
// are formatted where they happen and shown later by the main thread.
#include "core/errors.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "platform/platform.h"

namespace zv {
namespace {

// Upper bound in bytes of a kept message: cut_message trims to it, and format_text is given it as
// its output limit.
constexpr size_t kMessageMax = 4095;
// set_error_texts keeps only the first 256 entries of the game's table.
constexpr size_t kMaxTexts = 256;

// Built-in texts take precedence over zve.zbn for their codes (CP932).
struct BuiltinText {
  int code;
  const char* text;
};
// builtin_text searches this linearly before the game's table, so a code listed here always gets
// this text; the %s and %d markers are filled by format_text in emit.
constexpr BuiltinText kBuiltin[] = {
    {kErrNoticeText,
     "\x81\xa1\x83\x89\x83"
     "C\x83Z\x83\x93\x83X\x82\xc9\x82\xc2\x82\xa2\x82\xc4\n\n"
     "This program uses the following libraries.\n\n"
     "SDL2: Copyright (C) 1997-2023 Sam Lantinga. zlib licence.\n"
     "libjpeg-turbo: Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding; "
     "Copyright (C) 2009-2023 D. R. Commander. IJG licence, BSD 3-clause licence and zlib "
     "licence. This software is based in part on the work of the Independent JPEG Group.\n"
     "libpng: Copyright (C) 1995-2022 The PNG Reference Library Authors. libpng licence.\n"
     "libwebp: Copyright (C) 2010 Google Inc. BSD 3-clause licence.\n"
     "libdeflate: Copyright (C) 2016, 2018 Eric Biggers. MIT (Expat) licence.\n"
     "snappy: Copyright (C) 2005 Google Inc. BSD 3-clause licence.\n"
     "FFmpeg libraries (libavformat, libavcodec, libswscale, libswresample, libavutil): "
     "Copyright (C) 2000-2022 the FFmpeg developers. GNU LGPL 2.1 or later, linked "
     "dynamically.\n"
     "zlib: Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler. zlib licence."},
    {kErrOutOfMemory,
     "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc5\x82\xb7\x81"
     "B"},
    {kErrUnreadable,
     "[%s]\x83t\x83@\x83"
     "C\x83\x8b\x82\xf0\n\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
     "\x82\xb5\x82\xbd\x81"
     "B"},
    {kErrReadMemory,
     "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xcc\x82\xbd\x82\xdf[%s]\x83t\x83@\x83"
     "C\x83\x8b\x82\xf0\n\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
     "\x82\xb5\x82\xbd\x81"
     "B"},
    {kErrMissingFile,
     "[%s]\x83t\x83@\x83"
     "C\x83\x8b\x82\xaa\n\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81"
     "B"},
    {kErrDamagedPackEntry,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b\x92\x86\x82\xc9\x94j\x91\xb9\x83t\x83@\x83"
     "C\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd\x81"
     "B\n\nPacFile = %s\nFile = %s"},
    {kErrTooManyFolders,
     "\x83t\x83H\x83\x8b\x83_\x82\xcc\x90\x94\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc"
     "\x82\xb7\x81"
     "B"},
    {kErrFoldersTooDeep,
     "\x83t\x83H\x83\x8b\x83_\x82\xcc\x8aK\x91w\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc"
     "\x82\xb7\x81"
     "B"},
    {kErrPackVersion,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b\x8e"
     "d\x97l\x82\xaa\x8c\xbb\x8d\xdd\x82\xcc\x8e"
     "d\x97l\x82\xc6\x88\xea\x92v\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81"
     "B\n\n[%s]"},
    {kErrTooManyPacks,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b\x82\xf0\x93\xaf\x8e\x9e\x82\xc9\x88\xb5\x82\xa6\x82\xe9\x82\xcc\x82\xcd %d "
     "\x8c\xc2\x82\xdc\x82\xc5\x82\xc5\x82\xb7\x81"
     "B"},
    {kErrTooManyPackEntries,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b\x93\xe0\x82\xc9\x8a\xdc\x82\xdc\x82\xea\x82\xe9\x83t\x83@\x83"
     "C\x83\x8b\x82\xaa\x81"
     "A\x8d\x87\x8cv %d \x8c\xc2\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81"
     "B"},
    {kErrDuplicatePackEntry,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b\x93\xe0\x82\xcc\x83t\x83@\x83"
     "C\x83\x8b\n[%s]\x82\xaa\n\x8f"
     "d\x95\xa1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
     "B"},
    {kErrInflateMemory,
     "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc9\x82\xe6\x82\xe8\n[%s]\x83t\x83@\x83"
     "C\x83\x8b\x82\xf0\x93W\x8aJ\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
     "\xbd\x81"
     "B"},
    {kErrInflateBuffer,
     "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83o\x83"
     "b\x83t\x83@\x95s\x91\xab\x82\xc9\x82\xe6\x82\xe8\n[%s]\x83t\x83@\x83"
     "C\x83\x8b\x82\xf0\x93W\x8aJ\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
     "\xbd\x81"
     "B"},
    {kErrPackOpen,
     "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8b[%s]\x82\xaa\n\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
     "\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
     "B"},
};

// lookup_error_text returns this for any code found in neither table.
constexpr const char* kFallback =
    "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83G\x83\x89\x81[\x95\xb6\x8e\x9a\x97\xf1\x82\xcc"
    "\x8ew\x92\xe8\x83~\x83X\x82\xc5\x82\xb7\x81"
    "B\n\x83V\x83X\x83"
    "e\x83\x80\x8aJ\x94\xad\x8e\xd2\x82\xdc\x82\xc5\x82\xa8\x96\xe2\x82\xa2\x8d\x87\x82\xed\x82\xb9"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";

// "[file]\n%s\n\n[place]\n%d line\n\n[content]\n\n"
constexpr const char* kFrame =
    "[\x91\xce\x8f\xdb\x83t\x83@\x83"
    "C\x83\x8b]\n%s\n\n[\x8f\xea\x8f\x8a]\n%d \x8ds\x96\xda\n\n[\x93\xe0\x97"
    "e]\n\n";

// One instance lives in state(). A first_code of 0 means nothing has been reported; once it is
// set, the first_* fields stay fixed until reset_error_state.
struct ReportState {
  std::mutex lock;  // guards everything below against reports from other threads
  std::vector<ErrorText> texts;
  int first_code = 0;
  bool first_fatal = false;
  bool first_shown = false;
  std::string first_text;
  std::string first_detail;
  std::string last_file;
  uint32_t last_line = 1;
  // error_switch and set_error_switch index this from 1 to 121; element 0 is never read.
  uint8_t switches[122];
  // Defaults to the thread on which state() first runs; set_error_main_thread replaces it.
  std::thread::id main_thread = std::this_thread::get_id();
  ScriptPositionFn position = nullptr;
  ErrorPresenter presenter = nullptr;

  ReportState() { reset_switches(); }
  void reset_switches() {
    for (auto& s : switches) s = 1;
  }
};

ReportState& state() {
  static ReportState s;
  return s;
}

// Per-thread detail from set_report_detail. The next emit on the same thread consumes and clears
// it, whether or not that report becomes the first.
thread_local std::string t_next_detail;

// "main.zvs:12: detail": the script file as UTF-8 with '/' separators.
std::string english_line(const std::string& file_cp932, uint32_t line, bool positioned,
                         std::string detail) {
  // Without a script position the detail is returned as it is, possibly empty, which leaves
  // first_error_detail empty.
  if (!positioned) return detail;
  std::string file = cp932_to_utf8(file_cp932);
  for (char& c : file)
    if (c == '\\') c = '/';
  std::string out = file + ":" + std::to_string(line);
  if (!detail.empty()) (out += ": ") += detail;
  return out;
}

// Headless runs print the report with its code first (the run's exit status tells a fatal end);
// with a display it is a message box.
void default_presenter(int code, const std::string& text) {
  // With a display, the CP932 text goes to the message box unchanged; headless runs convert it to
  // UTF-8 through stderr_report_text.
  if (!engine().headless) {
    platform::message_box(text);
    return;
  }
  std::fputs(stderr_report_text(code, text).c_str(), stderr);
  std::fflush(stderr);
}

const char* builtin_text(int code) {
  for (const auto& b : kBuiltin)
    if (b.code == code) return b.text;
  return nullptr;
}

void cut_message(std::string& msg) {
  // Only messages longer than kMessageMax are touched; cp932_cut_length chooses how much of the
  // CP932 text is kept.
  if (msg.size() > kMessageMax) msg.resize(cp932_cut_length(msg, kMessageMax));
}

// Builds the message, then applies the stop and first-report rules.
void emit(int code, bool fatal, bool framed, const FormatArg* args, size_t nargs, bool formatted) {
  // The order is fixed: every framed report records its position, every fatal report raises the
  // stop flag, and only then does the first-report rule decide what is kept or shown.
  ReportState& s = state();
  std::string msg;
  std::string detail = std::move(t_next_detail);
  // Clearing after the move leaves no detail for the thread's following report, since a moved-from
  // string's contents are unspecified.
  t_next_detail.clear();
  if (framed) {
    std::string file;
    uint32_t line = 1;
    // A null position source or a false return means no thread is running; file and line are then
    // reset, because the callback may have written to them.
    bool positioned = s.position && s.position(file, line);
    if (positioned) {
      msg = format_text(kFrame, {FormatArg(file), FormatArg(static_cast<long long>(line))});
    } else {
      file.clear();
      line = 1;
    }
    detail = english_line(file, line, positioned, std::move(detail));
    // last_file and last_line change on every framed report, including reports that the
    // first-report rule drops below.
    std::lock_guard<std::mutex> g(s.lock);
    s.last_file = std::move(file);
    s.last_line = line;
  }
  // Called with s.lock released: lookup_error_text takes this non-recursive mutex itself, so
  // holding it here would deadlock.
  std::string text = lookup_error_text(code);
  // The forms with arguments run the looked-up text through the bounded formatter. The forms
  // without arguments append it verbatim, so any % markers stay in the message.
  if (formatted)
    msg += format_text(text, std::span<const FormatArg>(args, nargs), kMessageMax);
  else
    msg += text;
  cut_message(msg);
  // A fatal report stops the run even when it is not the first and is otherwise dropped.
  if (fatal) request_stop();

  bool show = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Every report after the first returns here. All codes are non-zero, so first_code doubles as
    // the already-reported flag.
    if (s.first_code != 0) return;
    s.first_code = code;
    s.first_fatal = fatal;
    s.first_text = std::move(msg);
    s.first_detail = std::move(detail);
    // Only a first report made on the main thread is shown now. One from another thread keeps
    // first_shown false until flush_thread_reports runs on the main thread.
    show = std::this_thread::get_id() == s.main_thread;
    s.first_shown = show;
  }
  if (show) (s.presenter ? s.presenter : default_presenter)(code, s.first_text);
}

}  // namespace

// Built-in texts win, then the first entry with the code in the game's table, then kFallback.
std::string lookup_error_text(int code) {
  if (const char* b = builtin_text(code)) return b;
  ReportState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  for (const auto& t : s.texts)
    if (t.code == code) return t.text;
  return kFallback;
}

void report(int code, bool fatal, std::initializer_list<FormatArg> args) {
  emit(code, fatal, true, args.begin(), args.size(), true);
}
void report(int code, bool fatal) {
  emit(code, fatal, true, nullptr, 0, false);
}
void report_plain(int code, bool fatal, std::initializer_list<FormatArg> args) {
  emit(code, fatal, false, args.begin(), args.size(), true);
}
void report_plain(int code, bool fatal) {
  emit(code, fatal, false, nullptr, 0, false);
}

void set_report_detail(std::string english) {
  t_next_detail = std::move(english);
}

const std::string& first_error_detail() {
  return state().first_detail;
}

// The detail line comes from the first report, not from this call. Example: code 104060, text
// "A\nB" and detail "main.zvs:3" give the lines "104060 A", "main.zvs:3" and "B", each ending in a
// newline.
std::string stderr_report_text(int code, const std::string& text_cp932) {
  char head[16];
  // %06d pads the code to six digits; head has room for those, the space and the terminator.
  std::snprintf(head, sizeof head, "%06d ", code);
  std::string text = cp932_to_utf8(text_cp932);
  size_t nl = text.find('\n');
  std::string out = head;
  (out += text.substr(0, nl)) += '\n';
  const std::string& detail = state().first_detail;
  if (!detail.empty()) out += detail + "\n";
  // The rest is added only when something follows the first newline, so a one-line text adds
  // nothing.
  if (nl != std::string::npos && nl + 1 < text.size()) out += text.substr(nl + 1) + "\n";
  return out;
}

int first_error_code() {
  return state().first_code;
}
const std::string& first_error_text() {
  return state().first_text;
}
bool first_error_fatal() {
  return state().first_fatal;
}
const std::string& last_report_file() {
  return state().last_file;
}
uint32_t last_report_line() {
  return state().last_line;
}

void set_error_texts(std::vector<ErrorText> texts) {
  // Entries past the 256th are dropped before the table replaces the old one.
  if (texts.size() > kMaxTexts) texts.resize(kMaxTexts);
  ReportState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.texts = std::move(texts);
}

void set_script_position_source(ScriptPositionFn fn) {
  state().position = fn;
}
void set_error_presenter(ErrorPresenter fn) {
  state().presenter = fn;
}
void set_error_main_thread() {
  ReportState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.main_thread = std::this_thread::get_id();
}

void flush_thread_reports() {
  ReportState& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Shows the report at most once, only on the main thread, and only when a first report exists
    // that emit has not already shown.
    if (s.first_code == 0 || s.first_shown || std::this_thread::get_id() != s.main_thread) return;
    s.first_shown = true;
  }
  (s.presenter ? s.presenter : default_presenter)(s.first_code, s.first_text);
}

uint8_t error_switch(int index) {
  // Out-of-range indices read as 1, the start-up value, so they keep reporting.
  if (index < 1 || index > 121) return 1;
  return state().switches[index];
}
void set_error_switch(int index, uint8_t value) {
  if (index >= 1 && index <= 121) state().switches[index] = value;
}

// The main thread, the position source and the presenter stay as they were set.
void reset_error_state() {
  ReportState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.texts.clear();
  s.first_code = 0;
  s.first_fatal = false;
  s.first_shown = false;
  s.first_text.clear();
  s.first_detail.clear();
  s.last_file.clear();
  s.last_line = 1;
  s.reset_switches();
}

}  // namespace zv
