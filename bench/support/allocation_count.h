// Heap allocations made by this process so far, counted by replacing the global allocation
// functions (bench/support/allocation_count.cpp, linked into the benchmarks that report them).
#pragma once

#include <cstdint>

namespace zv::bench {

uint64_t allocations_so_far();

}  // namespace zv::bench
