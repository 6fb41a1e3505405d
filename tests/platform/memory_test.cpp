#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zv::platform {
namespace {

bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// The mapping behind a huge block: aligned to 2 MiB whatever the size, zeroed, and writable to
// its last byte (the head and tail trimmed off the larger reservation must not cut into it).
TEST(HugeMap, AlignedZeroedAndWholeForEverySize) {
  constexpr size_t kTwoMiB = size_t{2} << 20;
  for (size_t bytes : {size_t{1} << 20, kTwoMiB - 1, kTwoMiB, kTwoMiB + 1, 5 * kTwoMiB + 12345}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<uint8_t*>(huge_map(bytes));
    if (!p) GTEST_SKIP() << "the kernel gives no huge pages here";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kTwoMiB, 0u);
    EXPECT_TRUE(all_zero(p, bytes));
    std::memset(p, 0xAB, bytes);
    EXPECT_EQ(p[bytes - 1], 0xAB);
    huge_unmap(p, bytes);
  }
  EXPECT_EQ(huge_map(0), nullptr);
  EXPECT_EQ(huge_map(SIZE_MAX), nullptr);
}

// Blocks keep their contents across every move between the small and the large kinds, and
// zeroed blocks of either kind start at zero.
TEST(Blocks, ResizeKeepsContentsAcrossKinds) {
  const size_t sizes[] = {4096, kHugeBlockMin + 100, 3 * kHugeBlockMin, kHugeBlockMin + 50, 512};
  size_t size = 64;
  auto* p = static_cast<uint8_t*>(block_alloc(size, true));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, size));
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7);
  for (size_t next : sizes) {
    SCOPED_TRACE(next);
    auto* q = static_cast<uint8_t*>(block_resize(p, size, next));
    ASSERT_NE(q, nullptr);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7));
    p = q;
    size = next;
  }
  block_free(p, size);
  auto* big = static_cast<uint8_t*>(block_alloc(3 * kHugeBlockMin, true));
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(all_zero(big, 3 * kHugeBlockMin));
  block_free(big, 3 * kHugeBlockMin);
}

TEST(SparseBlocks, StartZeroedBelowAndAboveTheMappingSize) {
  for (size_t bytes : {size_t{16}, kSparseBlockMin - 1, kSparseBlockMin, 3 * kSparseBlockMin}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<uint8_t*>(sparse_alloc(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, bytes));
    p[bytes - 1] = 1;
    sparse_free(p, bytes);
  }
}

}  // namespace
}  // namespace zv::platform
