// Names from the compiler's symbol file (zvbin/zvsym.txt beside the compiled files): variable
// numbers to their names. The game never needs it to run; reports and --dump-vars use it to
// speak the author's names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zv {

// Variable numbers to UTF-8 names, read on first use through the resource loader (so while the
// run goes on: the host asks for them at the start when a dump is due); empty when the file is
// not there.
const std::map<int64_t, std::string>& symbol_variable_names();
// "score (1000)" when the name is known, else "1000".
std::string variable_display_name(int64_t number);
// Forgets what was read (tests, restarts).
void reset_symbol_names();

}  // namespace zv
