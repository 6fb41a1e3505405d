#include "host/attached_pack.h"

#include <gtest/gtest.h>

#include "host/elf_image.h"

namespace zv {
namespace {

using test::make_elf;
using test::memory_read_at;
using test::MemoryFile;

bool read_value(const std::vector<uint8_t>& file, size_t size, uint32_t& value) {
  MemoryFile m{&file, size};
  return read_elf_section_value(memory_read_at, &m, kAttachedSectionName, value);
}

TEST(AttachedPack, TheProgramCarriesItsSectionWithTheDefaultValue) {
  uint32_t value = 0;
  ASSERT_TRUE(read_attached_pack_offset(value));
  EXPECT_EQ(value, 4u);
}

TEST(AttachedPack, ReadsThePatchedValue) {
  std::vector<uint8_t> elf = make_elf(123456);
  uint32_t value = 0;
  ASSERT_TRUE(read_value(elf, elf.size(), value));
  EXPECT_EQ(value, 123456u);
}

TEST(AttachedPack, MalformedFilesAreRefusedWithoutOverRead) {
  uint32_t value = 0;
  std::vector<uint8_t> elf = make_elf(7);
  for (size_t len = 0; len < elf.size(); ++len) EXPECT_FALSE(read_value(elf, len, value)) << len;

  EXPECT_FALSE(read_value(make_elf(7, "zv_rex"), 320, value));
  EXPECT_FALSE(read_value(make_elf(7, "zv_res", 3), 320, value));  // too small to hold it
  struct Patch {
    size_t offset;
    uint8_t byte;
  };
  const Patch patches[] = {
      {0, 0},                     // not ELF
      {4, 1},                     // 32-bit
      {5, 2},                     // big-endian
      {0x3A, 32},                 // odd section header size
      {0x3E, 9},                  // names section beyond the count
      {0x2F, 0x7f},               // section table far beyond the file
      {128 + 64 + 24 + 7, 0x7f},  // names far beyond the file
      {128 + 64 + 32 + 3, 0x7f},  // names table too large
      {128 + 128 + 24 + 6, 1},    // value beyond the file
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = make_elf(7);
    bad[p.offset] = p.byte;
    EXPECT_FALSE(read_value(bad, bad.size(), value)) << p.offset;
  }
  // A name index past the names table is skipped, not read.
  std::vector<uint8_t> bad = make_elf(7);
  store_u32(&bad[128 + 128], 0xFFFFFF00u);
  EXPECT_FALSE(read_value(bad, bad.size(), value));
}

}  // namespace
}  // namespace zv
