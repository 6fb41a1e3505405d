// The debug log a game's scripts write for its developers: debuglog.txt in the game folder,
// started afresh by the first entry of each run under a header with that entry's date and time,
// and a warning with every entry once a run has written more than 10 MB. Also the start-up step
// that removes the old environment report.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "common/format.h"
#include "platform/platform.h"

namespace zv {

inline constexpr const char* kDebugLogName = "debuglog.txt";
inline constexpr uint32_t kDebugLogLimit = 0xA00000;  // 10 MB

// The clock the header reads; nullptr (the default) is the platform's local time.
using DebugLogClock = platform::LocalTime (*)();
void set_debug_log_clock(DebugLogClock clock);

// Formats one entry (CP932 format and texts, the bounded formatter) and appends it with a line
// feed to `name` in the game folder. The run's first entry deletes the file first when
// delete_first is set, and writes the header. A file that cannot be written drops the entry.
void append_log(std::string_view name, bool delete_first, std::string_view format,
                std::initializer_list<FormatArg> args);
// Deletes the log file (a missing file is no error).
void delete_log(std::string_view name = kDebugLogName);
// Bytes this run has appended (entries, header, warnings).
uint32_t debug_log_bytes_written();

// Removes info.txt from the working folder, the step that goes with the GPU drawing path.
void remove_environment_report();

// Back to the state at process start (tests).
void reset_debug_log();

}  // namespace zv
