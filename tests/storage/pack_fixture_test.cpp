// A pack assembled byte by byte from the layout (not by the writer), so a mistake shared by the
// writer and the reader cannot pass unnoticed.
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/byte_writer.h"
#include "common/hash.h"
#include "core/engine_state.h"
#include "storage/pack_format.h"
#include "storage_test_util.h"

namespace zv {
namespace {

struct FixtureEntry {
  std::string name;
  uint8_t length_code;  // written out here, not computed by the shared table
  uint8_t kind;
  uint8_t compression;
  std::string contents;
};

std::vector<uint8_t> assemble(const std::vector<FixtureEntry>& list) {
  std::vector<std::vector<uint8_t>> stored;
  size_t table = 0;
  for (const auto& e : list) {
    std::vector<uint8_t> bytes(e.contents.begin(), e.contents.end());
    if (e.compression == 1) {
      uLongf n = compressBound(bytes.size());
      std::vector<uint8_t> z(n);
      compress2(z.data(), &n, bytes.data(), bytes.size(), 6);
      z.resize(n);
      bytes = z;
    }
    stored.push_back(bytes);
    table += 27 + e.name.size();
  }
  ByteWriter w;
  w.raw("ZPF", 4);  // includes the terminating zero
  w.u32(300);
  w.u32(static_cast<uint32_t>(list.size()));
  w.u32(static_cast<uint32_t>(table));
  for (int i = 0; i < 16; ++i) w.u8(0);
  uint64_t at = 32 + table;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& e = list[i];
    w.u32(murmur2(e.name));
    w.u8(e.length_code);
    for (char c : e.name) w.u8(static_cast<uint8_t>(~(static_cast<uint8_t>(c) ^ 0xA7)));
    w.u8(e.kind);
    w.u8(e.compression);
    w.u32(static_cast<uint32_t>(e.contents.size()));
    w.u32(e.compression ? static_cast<uint32_t>(stored[i].size()) : 0);
    w.u64(at);
    w.u32(murmur2(stored[i].data(), stored[i].size()));
    at += stored[i].size() + 8;
  }
  for (const auto& s : stored) {
    w.raw(s.data(), s.size());
    w.u32(0);  // no recovery record
    w.u32(0);
  }
  return w.bytes();
}

TEST(PackFormat, LengthTableAndMaskArePinned) {
  // Lengths 13 and 7 sit at swapped positions of the table; 8 and 15 do not.
  EXPECT_EQ(pack::decode_length(154), 13u);
  EXPECT_EQ(pack::decode_length(203), 7u);
  EXPECT_EQ(pack::decode_length(247), 8u);
  EXPECT_EQ(pack::decode_length(240), 15u);
  EXPECT_EQ(pack::encode_length(13), 154);
  EXPECT_EQ(pack::scramble('a'), static_cast<uint8_t>(~('a' ^ 0xA7)));
  for (int n = 0; n < 256; ++n) EXPECT_EQ(pack::decode_length(pack::encode_length(n)), size_t(n));
}

TEST(PackFormat, HandAssembledPackIsRead) {
  test::TempDir dir;
  std::vector<FixtureEntry> list = {
      {"zvbin\\zvc.zbn", 154, 0, 0, "HELLO"},
      {"zvbin\\zvcfg.zbn", 240, 0, 0, ""},
      {"cg\\a.png", 247, 2, 1, "pixels pixels pixels pixels pixels"},
      {"abc.txt", 203, 0, 0, "seven"},
  };
  test::write_bytes(dir.path() + "data.zpf", assemble(list));
  ASSERT_EQ(test::survey(dir.path()), 0);
  EXPECT_TRUE(pack_index().packed_mode);
  EXPECT_EQ(pack_index().entries.size(), 4u);
  EXPECT_EQ(pack_index().packs[0]->path, ".\\data.zpf");
  for (const auto& e : list) EXPECT_EQ(test::read_name(e.name), e.contents) << e.name;
  ResourceHandle h;
  EXPECT_EQ(locate_resource("cg\\a.png", h, true), 2);
  EXPECT_EQ(h.kind, 2);
  // The byte after the kind: 32 + the first three entries' lengths + 4 + 1 + 8 + 1 of this one.
  EXPECT_EQ(h.entry_position, 32 + (27 + 13) + (27 + 15) + 4 + 1 + 8 + 1);
  EXPECT_EQ(storage_diag().report_count, 0);
}

}  // namespace
}  // namespace zv
