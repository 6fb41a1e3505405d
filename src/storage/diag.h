// How storage failures reach the user: error codes go through the shared reporter, and the
// failures the engine shows as plain message boxes go to the message-box sink. The last code and
// box text are kept so callers and tests can see what a failed call reported.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/format.h"

namespace zv {

// Reports a storage error code (without the script position frame).
void storage_report(int code, bool fatal, std::initializer_list<FormatArg> args);
void storage_report(int code, bool fatal = true);
// A system-modal message box with an empty caption; text is UTF-8.
void storage_message_box(std::string_view text);

struct StorageDiag {
  int last_code = 0;
  int report_count = 0;
  std::string last_box;
};
StorageDiag& storage_diag();
void reset_storage_diag();

}  // namespace zv
