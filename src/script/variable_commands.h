// Handlers of the definition, assignment, array-and-text, variable-query and error-switch
// commands.
#pragma once

#include <cstdint>

#include "common/wrap.h"

namespace zv {

int8_t cmd_define_int();      // 50
int8_t cmd_define_real();     // 25
int8_t cmd_define_str();      // 92
int8_t cmd_let();             // 53
int8_t cmd_array();           // 102
int8_t cmd_var_info();        // 103
int8_t cmd_error_switches();  // 14

// LET's integer operators: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide and 5 remainder (a
// divisor of 0 keeps the old value), 6 and, 7 or, 8 xor; other codes keep the old value.
inline int64_t let_int_result(int op, int64_t x, int64_t v) {
  switch (op) {
    case 0:
      return v;
    case 1:
      return wrap_add(x, v);
    case 2:
      return wrap_sub(x, v);
    case 3:
      return wrap_mul(x, v);
    case 4:
      return wrap_div(x, v, x);
    case 5:
      return wrap_rem(x, v, x);
    case 6:
      return x & v;
    case 7:
      return x | v;
    case 8:
      return x ^ v;
    default:
      return x;
  }
}

}  // namespace zv
