// --dump-vars: the frame count, the first error report and every defined user variable as JSON.
#pragma once

#include <string>

namespace zv {

std::string dump_vars_json();
// Writes dump_vars_json() to path (UTF-8 file-system path); false when it cannot be written.
bool write_dump_vars_file(const std::string& path);
// The host's end-of-run step for --dump-vars (the same).
bool write_dump_vars(const std::string& path);

}  // namespace zv
