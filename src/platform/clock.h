// Precise waits for the frame pacer: the backend's wait for a tick, and the monotonic clock it
// is built on (nanoseconds; benchmarks compare against it).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zv::platform {

inline void sleep_until_tick(uint32_t tick) {
  backend().sleep_until(tick);
}

// CLOCK_MONOTONIC in nanoseconds.
uint64_t monotonic_ns();
// Sleeps until the monotonic clock reads `deadline` (an absolute wait: no drift from the time
// spent computing it); returns at once for a deadline already passed.
void sleep_until_ns(uint64_t deadline);

}  // namespace zv::platform
