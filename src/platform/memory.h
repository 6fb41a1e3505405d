// How the process's allocator treats large blocks.
#pragma once

namespace zv::platform {

// Pictures are allocated on the decode thread and freed on the main thread, so every freed
// picture lands in the decode thread's heap. With the allocator's own adaptive thresholds that
// heap is trimmed back to the system after a free, and the next picture faults in every page
// again (a thousand faults for one 1280 x 720 picture). This pins the thresholds at the largest
// values the adaptive rule would reach anyway: blocks up to 32 MiB come from the heaps, and up to
// 64 MiB of free space stays in a heap for the next picture. Idempotent; a no-op where the
// allocator has no such settings.
void keep_large_blocks();

}  // namespace zv::platform
