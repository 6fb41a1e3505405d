/*
 * Records the code and count of each storage report, and the text of the last message box, in one
 * mutex-guarded StorageDiag. It then passes them on to the shared reporter or the platform message
 * box. The record stays readable and resettable for callers.
 */
#include "storage/diag.h"

#include <mutex>

#include "common/cp932.h"
#include "core/errors.h"
#include "platform/platform.h"

namespace zv {
namespace {
std::mutex g_diag_mutex;
StorageDiag g_diag;

void note(int code) {
  std::lock_guard<std::mutex> lock(g_diag_mutex);
  g_diag.last_code = code;
  ++g_diag.report_count;
}
}  // namespace

void storage_report(int code, bool fatal, std::initializer_list<FormatArg> args) {
  note(code);
  report_plain(code, fatal, args);
}

void storage_report(int code, bool fatal) {
  note(code);
  report_plain(code, fatal);
}

void storage_message_box(std::string_view text) {
  {
    std::lock_guard<std::mutex> lock(g_diag_mutex);
    g_diag.last_box = std::string(text);
  }
  // The text is converted to CP932 and the box is shown after the lock is released, so a box that
  // waits for the user does not hold the mutex.
  platform::message_box(utf8_to_cp932(text));
}

// Returns the live record itself, not a copy, and does not take the mutex.
StorageDiag& storage_diag() {
  return g_diag;
}

void reset_storage_diag() {
  std::lock_guard<std::mutex> lock(g_diag_mutex);
  g_diag = StorageDiag{};
}

}  // namespace zv
