// Shared helpers of the pixel tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pixels/kernels.h"

namespace zv::test {

// The vectorised levels this machine can run.
inline std::vector<KernelLevel> vector_levels() {
  std::vector<KernelLevel> out;
  for (KernelLevel l : {KernelLevel::sse2, KernelLevel::avx2, KernelLevel::avx512}) {
    if (kernel_level_available(l)) out.push_back(l);
  }
  return out;
}

inline const char* level_name(KernelLevel l) {
  switch (l) {
    case KernelLevel::scalar:
      return "scalar";
    case KernelLevel::sse2:
      return "sse2";
    case KernelLevel::avx2:
      return "avx2";
    case KernelLevel::avx512:
      return "avx512";
  }
  return "?";
}

// Deterministic xorshift generator.
struct Rng {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  uint8_t byte() { return static_cast<uint8_t>(next()); }
};

// Index of the first differing byte, or -1.
inline long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

}  // namespace zv::test
