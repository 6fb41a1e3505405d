// The texts written to zve.zbn: one per error code the engine reports, in Japanese, as printf
// formats taking the arguments the engine passes for that code.
#pragma once

#include <vector>

#include "script/compiled_format.h"

namespace zv::zvcom {

// Texts converted to CP932, in code order.
std::vector<cf::ErrorTextEntry> error_text_entries();

}  // namespace zv::zvcom
