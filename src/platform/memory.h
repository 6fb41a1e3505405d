// How the process's allocator treats large blocks.
#pragma once

#include <cstddef>

namespace zv::platform {

// Pictures are allocated on the decode thread and freed on the main thread, so every freed
// picture lands in the decode thread's heap. With the allocator's own adaptive thresholds that
// heap is trimmed back to the system after a free, and the next picture faults in every page
// again (a thousand faults for one 1280 x 720 picture). This pins the thresholds at the largest
// values the adaptive rule would reach anyway: blocks up to 32 MiB come from the heaps, and up to
// 64 MiB of free space stays in a heap for the next picture. Idempotent; a no-op where the
// allocator has no such settings.
void keep_large_blocks();

// Memory for pictures. A block of kHugeBlockMin bytes or more is a mapping of its own, aligned
// to 2 MiB and marked for transparent huge pages: the first write to each 2 MiB of it then costs
// one page fault instead of 512 (a frame-sized picture otherwise faults in page by page, at some
// microseconds each). Smaller blocks, and every block where the kernel offers no such pages, come
// from malloc. A block is resized and freed with the size it was made with; nullptr means out of
// memory.
inline constexpr size_t kHugeBlockMin = size_t{1} << 20;
// `zeroed`: every byte starts at 0; otherwise the contents are unspecified.
void* block_alloc(size_t bytes, bool zeroed);
// Keeps the first min(old_bytes, new_bytes) bytes; the rest is unspecified. On failure the old
// block is left as it was.
void* block_resize(void* p, size_t old_bytes, size_t new_bytes);
void block_free(void* p, size_t bytes);
// Whether blocks of kHugeBlockMin bytes and more are huge-page mappings in this process.
bool huge_blocks_enabled();
// The mapping behind such a block: zeroed, 2 MiB-aligned, `bytes` rounded up to 2 MiB, asking
// for huge pages; nullptr when there is no memory or the kernel refuses the advice.
void* huge_map(size_t bytes);
void huge_unmap(void* p, size_t bytes);

// Zeroed memory whose pages are made only when first written: a block of kSparseBlockMin bytes
// or more is a mapping of its own, as malloc's large blocks were before keep_large_blocks()
// raised its threshold for pictures. For big arrays that are mostly never written. Freed with
// the size it was made with; nullptr means out of memory.
inline constexpr size_t kSparseBlockMin = size_t{128} << 10;
void* sparse_alloc(size_t bytes);
void sparse_free(void* p, size_t bytes);

}  // namespace zv::platform
