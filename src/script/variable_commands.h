// Handlers of the definition, assignment, array-and-text, variable-query and error-switch
// commands.
#pragma once

#include <cstdint>

namespace zv {

int8_t cmd_define_int();      // 50
int8_t cmd_define_real();     // 25
int8_t cmd_define_str();      // 92
int8_t cmd_let();             // 53
int8_t cmd_array();           // 102
int8_t cmd_var_info();        // 103
int8_t cmd_error_switches();  // 14

}  // namespace zv
