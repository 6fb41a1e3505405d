// What the evaluator's general machine and its translated path share; not for other callers.
#pragma once

#include <cstdint>

namespace zv::eval_detail {

// The reference kind named by the first operand byte of H, V and v: 1 grave accent, 2 '#', 0 any
// other byte (the value itself).
inline uint8_t ref_kind(uint8_t b) {
  return b == 0x60 ? 1 : (b == 0x23 ? 2 : 0);
}

}  // namespace zv::eval_detail
