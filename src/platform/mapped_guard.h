// Reads from mapped files that survive the file shrinking underneath. Touching a page of a
// mapping beyond the file's current end raises SIGBUS; inside these calls that fault ends the
// call with false instead of the process. Faults anywhere else go to whoever handled them before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// Runs fn(arg). fn may read mapped memory and write plain buffers, and must hold nothing that
// needs undoing (no locks, no heap objects of its own): a fault leaves it half way. False when
// a read of mapped memory faulted.
bool mapped_run(void (*fn)(void* arg), void* arg);

// Copies n bytes out of a mapping; false when the file no longer holds them.
bool mapped_copy(void* dst, const uint8_t* src, size_t n);

}  // namespace zv
