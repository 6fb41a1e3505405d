#include "platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer (GCC says so by a macro, clang by a feature) every block stays on its
// heap, where reads past the end are caught.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN 1
#endif
#endif
#ifndef ZV_ASAN
#define ZV_ASAN 0
#endif

namespace zv::platform {

void keep_large_blocks() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    // 32 MiB is the largest threshold the allocator accepts for 64-bit heaps.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
#endif
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t mapping_size(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// The kernel's setting: huge pages for regions that ask ("madvise") or for all ("always").
bool kernel_offers_huge_pages() {
  int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  return std::strstr(text, "[always]") || std::strstr(text, "[madvise]");
}

}  // namespace

void* huge_map(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t size = mapping_size(bytes);
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  // The unaligned head and the tail beyond the block go back at once.
  if (aligned > start) munmap(raw, aligned - start);
  const size_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
  if (madvise(p, size, MADV_HUGEPAGE) != 0) {
    munmap(p, size);
    return nullptr;
  }
  return p;
}

void huge_unmap(void* p, size_t bytes) {
  if (p) munmap(p, mapping_size(bytes));
}

namespace {

bool decide_huge_blocks() {
  if (ZV_ASAN) return false;
  if (!kernel_offers_huge_pages()) return false;
  // One trial mapping: a kernel that refuses the advice keeps every block on the heap.
  void* p = huge_map(kHugePage);
  if (!p) return false;
  huge_unmap(p, kHugePage);
  return true;
}

bool huge(size_t bytes) {
  return bytes >= kHugeBlockMin && huge_blocks_enabled();
}

bool sparse(size_t bytes) {
  return bytes >= kSparseBlockMin && !ZV_ASAN;
}

}  // namespace

bool huge_blocks_enabled() {
  static const bool enabled = decide_huge_blocks();
  return enabled;
}

void* block_alloc(size_t bytes, bool zeroed) {
  if (!huge(bytes)) return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  return huge_map(bytes);  // fresh pages are zero
}

void* block_resize(void* p, size_t old_bytes, size_t new_bytes) {
  if (!p) return block_alloc(new_bytes, false);
  if (!huge(old_bytes) && !huge(new_bytes)) return std::realloc(p, new_bytes);
  if (huge(old_bytes) && huge(new_bytes) && mapping_size(old_bytes) == mapping_size(new_bytes))
    return p;
  void* q = block_alloc(new_bytes, false);
  if (!q) return nullptr;
  std::memcpy(q, p, old_bytes < new_bytes ? old_bytes : new_bytes);
  block_free(p, old_bytes);
  return q;
}

void block_free(void* p, size_t bytes) {
  if (!p) return;
  if (huge(bytes))
    huge_unmap(p, bytes);
  else
    std::free(p);
}

void* sparse_alloc(size_t bytes) {
  if (!sparse(bytes)) return std::calloc(bytes ? bytes : 1, 1);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void sparse_free(void* p, size_t bytes) {
  if (!p) return;
  if (sparse(bytes))
    munmap(p, bytes);
  else
    std::free(p);
}

}  // namespace zv::platform
