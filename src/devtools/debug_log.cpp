/*
 * Appends formatted entries to a log file in the game folder, with one static DebugLog per process
 * holding whether the run's first entry is done, a running byte count and an optional clock.
 * append_log writes a timestamp header before the run's first entry (after deleting the old file
 * when asked), then appends the entry converted from CP932 to UTF-8 under the engine lock. Once
 * the count already stands at kDebugLogLimit when a call begins, that call also appends the
 * warning text and shows it in a message box. reset_debug_log brings the header back for the next
 * entry.
 */
#include "devtools/debug_log.h"

#include <mutex>
#include <string>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "platform/log_file.h"

namespace zv {
namespace {

constexpr const char* kHeader =
    "//----------------------------------------------------------------------------\n"
    "//\u25a0%02d/%02d/%02d time=%02d:%02d:%02d\n"
    "//----------------------------------------------------------------------------";
constexpr const char* kWarning =
    "log \u304c 10MB \u3092\u8d85\u3048\u307e\u3057\u305f\u3002\n\n"
    "\u3053\u306e\u307e\u307e\u7d9a\u3051\u3066\u3044\u304f\u3068\u52d5\u4f5c\u304c\u9045\u304f"
    "\u306a\u3063\u3066\u3044\u304f\u53ef\u80fd\u6027\u304c\u3042\u308a\u307e\u3059\u3002\n\n"
    "\t\t\t\t\t\t\t\t\t%s \u3092\u524a\u9664\u3057\u3066\u3044\u305f\u3060\u304f\u304b\u3001\n"
    "\u5225\u306e\u5834\u6240\u306b\u5f85\u907f\u3055\u305b\u3066\u304f\u3060\u3055\u3044\u3002";

struct DebugLog {
  bool first_entry = true;
  // Saturates at UINT32_MAX through add_capped instead of wrapping back below the limit.
  uint32_t bytes_written = 0;
  DebugLogClock clock = nullptr;
};

DebugLog& log_state() {
  static DebugLog s;
  return s;
}

std::string log_path(std::string_view name) {
  return engine().game_folder + std::string(name);
}

// One entry and its line feed, under the engine lock. The log is a text file of this system,
// so it is written in UTF-8. Returns the bytes written (0 when the entry was dropped).
uint32_t write_entry(const std::string& path, std::string_view utf8) {
  std::string bytes(utf8);
  bytes.push_back('\n');
  // The same lock delete_log takes, so a delete and an append never interleave on the file.
  std::lock_guard<std::mutex> lock(engine_lock());
  return platform::append_to_file(path, bytes.data(), bytes.size())
             ? static_cast<uint32_t>(bytes.size())
             : 0;
}

// Room for the whole entry: the format, every text argument, and a number's widest form.
size_t entry_capacity(std::string_view format, std::initializer_list<FormatArg> args) {
  // A number argument is given 64 bytes whatever its value; for example, format "%s=%d" (5 bytes)
  // with text "abc" and one number gives 5 + 1 + 3 + 64 = 73.
  size_t n = format.size() + 1;
  for (const FormatArg& a : args) n += a.kind == FormatArg::Kind::Text ? a.s.size() : 64;
  return n;
}

uint32_t add_capped(uint32_t a, uint32_t b) {
  // Written so the sum never overflows: a = UINT32_MAX - 10 with b = 20 returns UINT32_MAX.
  return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

}  // namespace

void set_debug_log_clock(DebugLogClock clock) {
  log_state().clock = clock;
}

void append_log(std::string_view name, bool delete_first, std::string_view format,
                std::initializer_list<FormatArg> args) {
  DebugLog& s = log_state();
  const std::string path = log_path(name);
  // Sampled before this call writes anything, so the call that crosses the limit gives no warning
  // and every call after it does.
  const uint32_t before = s.bytes_written;
  uint32_t written = 0;
  if (s.first_entry) {
    if (delete_first) delete_log(name);
    platform::LocalTime t = s.clock ? s.clock() : platform::local_time();
    written += write_entry(
        path, format_text(kHeader, {t.year % 100, t.month, t.day, t.hour, t.minute, t.second}));
    // Cleared even when the writes failed, so a failing file never gets a second header attempt in
    // this run.
    s.first_entry = false;
  }
  std::string entry = format_text(format, args, entry_capacity(format, args));
  written = add_capped(written, write_entry(path, cp932_to_utf8(entry)));
  if (before >= kDebugLogLimit) {
    std::string warning = format_text(kWarning, {std::string(name)});
    written = add_capped(written, write_entry(path, warning));
    // Shown on every call while over the limit, since nothing stops the check once before reaches
    // it.
    platform::message_box(utf8_to_cp932(warning), "", platform::MessageBoxIcon::Warning);
  }
  s.bytes_written = add_capped(s.bytes_written, written);
}

void delete_log(std::string_view name) {
  const std::string path = log_path(name);
  std::lock_guard<std::mutex> lock(engine_lock());
  platform::remove_file(path);
}

uint32_t debug_log_bytes_written() {
  return log_state().bytes_written;
}

void remove_environment_report() {
  const EngineState& e = engine();
  // The resource folder wins when set; the game folder is used only while it is empty.
  platform::remove_file((e.resource_folder.empty() ? e.game_folder : e.resource_folder) +
                        "info.txt");
}

void reset_debug_log() {
  log_state() = DebugLog{};
}

}  // namespace zv
