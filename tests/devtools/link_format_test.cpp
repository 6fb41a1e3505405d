// The files block and the folder text: what one side writes the other reads back, and every
// length a malformed block gives is checked against its end.
#include <gtest/gtest.h>

#include <cstring>

#include "devtools/link_format.h"

namespace zv::link {
namespace {

// Each record is a 4-byte name length, the name with its zero, a 4-byte size, then the data.
// "zvbin\\one" is 9 characters plus the zero, giving 4+10+4+3 = 21; "two" gives 4+4+4+0 = 12. A
// block one byte short is refused.
TEST(LinkFormat, FilesRoundTrip) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  std::vector<OutgoingFile> files = {{"zvbin\\one", abc, 3}, {"two", nullptr, 0}};
  size_t size = files_block_size(files);
  EXPECT_EQ(size, (4 + 10 + 4 + 3) + (4 + 4 + 4u));
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(write_files(block.data(), block.size(), files));
  EXPECT_FALSE(write_files(block.data(), block.size() - 1, files));
  std::vector<FileRecord> got;
  ASSERT_EQ(walk_files(block.data(), block.size(), 2, got), WalkFault::None);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "zvbin\\one");
  EXPECT_EQ(std::memcmp(block.data() + got[0].offset, "abc", 3), 0);
  EXPECT_EQ(got[1].name, "two");
  EXPECT_EQ(got[1].size, 0u);
  // An empty list still takes the smallest block.
  EXPECT_EQ(files_block_size({}), kMinFilesSize);
}

// In "length word cut", the first record takes 4+1+4+6 = 15 of the 18 bytes, leaving 3, too few
// for the second record's length word. "size wraps" puts 0xffffffff as the size, and it must be
// refused rather than wrap the offset.
TEST(LinkFormat, MalformedRecordsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    uint32_t count;
    WalkFault fault;
  } cases[] = {
      {"count past the block", std::vector<uint8_t>(17), 2, WalkFault::CountTooLarge},
      {"length word cut",
       {1, 0, 0, 0, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       2,
       WalkFault::NameLengthPastEnd},
      {"name past the end", {9, 0, 0, 0, 'a', 0, 0, 0, 0}, 1, WalkFault::NameLengthPastEnd},
      {"empty name", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, WalkFault::EmptyName},
      {"no terminator", {1, 0, 0, 0, 'a', 0, 0, 0, 0}, 1, WalkFault::NoTerminator},
      {"size word cut", {2, 0, 0, 0, 'a', 0, 0, 0, 0}, 1, WalkFault::SizePastEnd},
      {"data past the end", {1, 0, 0, 0, 0, 1, 0, 0, 0}, 1, WalkFault::SizePastEnd},
      {"size wraps", {1, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, 1, WalkFault::SizePastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileRecord> got;
    EXPECT_EQ(walk_files(c.block.data(), c.block.size(), c.count, got), c.fault);
  }
}

// The capacity includes the terminating zero, so capacity-1 characters fit. An embedded zero is
// refused, and a field filled with no zero cannot be read.
TEST(LinkFormat, FolderTextIsBoundedToTheBlock) {
  std::vector<uint8_t> cmd(kCommandBlockSize, 0);
  std::string folder;
  EXPECT_TRUE(write_folder(cmd.data(), std::string(kFolderCapacity - 1, 'f')));
  EXPECT_TRUE(read_folder(cmd.data(), folder));
  EXPECT_EQ(folder.size(), kFolderCapacity - 1);
  EXPECT_FALSE(write_folder(cmd.data(), std::string(kFolderCapacity, 'f')));
  EXPECT_FALSE(write_folder(cmd.data(), std::string("a\0b", 3)));
  std::memset(cmd.data() + kFolder, 'x', kFolderCapacity);
  EXPECT_FALSE(read_folder(cmd.data(), folder));
}

}  // namespace
}  // namespace zv::link
