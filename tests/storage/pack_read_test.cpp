/*
 * Tests reading entries back from packs made by test::make_pack: damaged stored bytes with and
 * without a recovery record, patched entry fields, a missing zlib component, packs removed or
 * shortened after the survey, a fault outside mapped_copy, enumeration order and the bounds of the
 * repair routine. Each case writes its pack into a fresh TempDir, surveys it, reads through
 * test::read_name and checks storage_diag().last_code. Entry positions come from the pack tool's
 * parse_pack, so the reader under test and the tool's parser check each other.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "platform/mapped_guard.h"
#include "storage/codecs.h"
#include "storage/pack_format.h"
#include "storage_test_util.h"
#include "zvpack.h"

namespace zv {
namespace {

using test::read_name;
using test::TempDir;
using test::write_bytes;

// Deterministic pseudo-random bytes: the seed is spread by a multiplicative hash, then a linear
// congruential step runs per byte and its top byte is kept, because the low bits of such a
// generator repeat quickly.
std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Where an entry's stored bytes are, found through the tool's parser.
PackedEntry entry_of(const std::vector<uint8_t>& pack, const std::string& name) {
  std::vector<PackedEntry> entries;
  std::string error;
  EXPECT_TRUE(parse_pack(pack, 0, entries, error)) << error;
  for (const auto& e : entries)
    if (e.name == name) return e;
  // A missing name records a failure but still returns an empty entry, so the caller goes on with
  // offset 0 instead of stopping the test.
  ADD_FAILURE() << name;
  return {};
}

// Patches one field of the entry's tail (the bytes after its kind byte).
void patch_tail(std::vector<uint8_t>& pack, const std::string& name, size_t field_at,
                uint64_t value, int width) {
  std::vector<PackedEntry> entries;
  std::string error;
  ASSERT_TRUE(parse_pack(pack, 0, entries, error));
  // Walks the table in parse_pack's order, so it relies on that order matching the table's. Each
  // entry starts with a 4-byte hash and a length code, then the name, then the kind, which gives
  // the tail start. For "d.bin" as the first entry that is kHeaderSize + 5 + 5 + 1. The value is
  // then written low byte first over width bytes.
  size_t pos = pack::kHeaderSize;
  for (const auto& e : entries) {
    size_t tail = pos + 5 + e.name.size() + 1;
    if (e.name == name) {
      for (int i = 0; i < width; ++i)
        pack[tail + field_at + i] = static_cast<uint8_t>(value >> (8 * i));
      return;
    }
    pos += pack::kEntryFixed + e.name.size();
  }
  FAIL() << name;
}

// One read scenario: which bytes of the stored data get XORed, and whether the read must still
// return the original body.
struct DamageCase {
  const char* what;
  int compression;
  bool recovery;
  std::vector<size_t> flips;  // byte positions within the stored bytes
  bool readable;
};

TEST(PackRead, DamagedBlocksAreRepairedOrReported) {
  const std::string body = pattern(5000, 7);  // five blocks, the last one short
  // Damage confined to one block must be repaired from the record. Damage in two blocks, or any
  // damage without a record, must fail with 104100. The flips at 10, 500 and 1023 are meant to
  // share a block. For compressed entries the positions fall in the zlib stream.
  const DamageCase cases[] = {
      {"intact", 0, true, {}, true},
      {"one block", 0, true, {10, 500, 1023}, true},
      {"short last block", 0, true, {4999}, true},
      {"two blocks", 0, true, {10, 2000}, false},
      {"no record", 0, false, {10}, false},
      {"compressed, one block", 1, true, {3}, true},
      {"compressed, two blocks", 1, true, {3, 1500}, false},
  };
  for (const DamageCase& c : cases) {
    TempDir dir;
    std::vector<uint8_t> pk = test::make_pack({{"d.bin", body}}, c.recovery, c.compression);
    PackedEntry e = entry_of(pk, "d.bin");
    // Offsets are relative to the entry's stored bytes, so only data is damaged and the table
    // stays intact.
    for (size_t at : c.flips) pk[e.offset + at] ^= 0x5A;
    write_bytes(dir.path() + "a.zpf", pk);
    // The survey succeeds even though the data is damaged; the damage must only surface when the
    // entry is read.
    ASSERT_EQ(test::survey(dir.path()), 0) << c.what;
    // A second read gives the same: damaged bytes are never remembered as checked.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(read_name("d.bin"), c.readable ? body : "<fail>") << c.what << round;
      EXPECT_EQ(storage_diag().last_code, c.readable ? 0 : 104100) << c.what << round;
    }
  }
}

TEST(PackRead, InconsistentRecoveryRecordIsNotUsed) {
  const std::string body = pattern(3000, 3);
  for (int field : {0, 4}) {  // parity size, then block count
    TempDir dir;
    std::vector<uint8_t> pk = test::make_pack({{"d.bin", body}}, true, 0);
    PackedEntry e = entry_of(pk, "d.bin");
    pk[e.offset + 5] ^= 1;
    // One data byte is damaged, then a field of the recovery record just after the stored bytes is
    // made inconsistent. The read must fail instead of "repairing" with a record that disagrees
    // with its entry.
    store_u32(pk.data() + e.offset + e.size + field, field == 0 ? 512 : 2);
    write_bytes(dir.path() + "a.zpf", pk);
    ASSERT_EQ(test::survey(dir.path()), 0);
    EXPECT_EQ(read_name("d.bin"), "<fail>");
    EXPECT_EQ(storage_diag().last_code, 104100);
  }
}

// One patch to an entry's tail and the code the read must then leave in storage_diag().
struct FieldCase {
  const char* what;
  size_t field_at;  // 0 compression, 1 size, 5 stored size, 9 offset
  uint64_t value;
  int width;
  int code;
};

TEST(PackRead, BadEntryFieldsGiveTheirCodes) {
  // 100 noisy bytes followed by 3000 repeated ones compress well. A stored size far below 3100
  // makes the size cases meaningful: 200 inflates past, 4000 falls short.
  const std::string body = pattern(100, 1) + std::string(3000, 'z');
  const FieldCase cases[] = {
      {"inflates past its size", 1, 200, 4, 900040},
      {"inflates short of its size", 1, 4000, 4, 104100},
      {"unknown compression", 0, 2, 1, 901040},
      {"offset past the end", 9, 1ull << 40, 8, 104100},
      {"stored size past the end", 5, 0x7FFFFFF0u, 4, 104100},
      {"size of 2^31", 1, 0x80000000u, 4, 104100},
      {"size its stored bytes cannot inflate to", 1, 0x7FFFFFF0u, 4, 104100},
  };
  for (const FieldCase& c : cases) {
    TempDir dir;
    std::vector<uint8_t> pk = test::make_pack({{"z.bin", body}}, true, 1);
    patch_tail(pk, "z.bin", c.field_at, c.value, c.width);
    write_bytes(dir.path() + "a.zpf", pk);
    ASSERT_EQ(test::survey(dir.path()), 0) << c.what;
    EXPECT_EQ(read_name("z.bin"), "<fail>") << c.what;
    EXPECT_EQ(storage_diag().last_code, c.code) << c.what;
    // The pack tool's unpacker refuses the same entries.
    std::vector<uint8_t> out;
    bool repaired = false;
    std::string error;
    // entry_of expects parse_pack to accept each patched table, so only unpack_entry has to refuse
    // it.
    EXPECT_FALSE(unpack_entry(pk, 0, entry_of(pk, "z.bin"), out, repaired, error)) << c.what;
  }
}

TEST(PackRead, MissingZlibComponentAndVanishedPack) {
  TempDir dir;
  write_bytes(dir.path() + "a.zpf", test::make_pack({{"z.txt", std::string(500, 'q')}}));
  ASSERT_EQ(test::survey(dir.path()), 0);
  // Marks zlib as absent, so the compressed entry cannot be inflated.
  components().zlib.loaded = false;
  EXPECT_EQ(read_name("z.txt"), "<fail>");
  EXPECT_EQ(storage_diag().last_code, 106010);
  // Restores the components for the rest of this test and for later tests in the same process.
  load_components();

  // A pack that cannot be opened any more when a lookup needs it.
  ASSERT_EQ(test::survey(dir.path()), 0);
  // The open pack handles are dropped first so that the unlink really removes the file before the
  // next lookup reopens it.
  release_pack_files();
  unlink((dir.path() + "a.zpf").c_str());
  PackHit hit;
  // -2 differs from the 0 returned for a name that no pack holds.
  EXPECT_EQ(pack_lookup("z.txt", hit), -2);
  EXPECT_EQ(read_name("z.txt", true), "<fail>");
  EXPECT_EQ(storage_diag().last_code, 901040);
}

// Shortens a pack that the survey has already opened, to check that reads through it end in
// reports rather than faults.
TEST(PackRead, APackCutShortWhileOpenGivesReportsNotFaults) {
  const std::string body = pattern(9000, 5);
  struct Case {
    const char* what;
    int compression;
    bool keep_table;  // cut inside the stored bytes, else just after the header
    int code;
  } cases[] = {
      {"stored bytes cut", 0, true, 104100},
      {"zlib bytes cut", 1, true, 104100},
      {"table cut", 0, false, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<uint8_t> pk = test::make_pack({{"d.bin", body}}, true, c.compression);
    PackedEntry e = entry_of(pk, "d.bin");
    write_bytes(dir.path() + "a.zpf", pk);
    ASSERT_EQ(test::survey(dir.path()), 0) << c.what;
    // The pack is open now; it shrinks before the lookup and the read.
    ASSERT_EQ(truncate((dir.path() + "a.zpf").c_str(),
                       static_cast<off_t>(c.keep_table ? e.offset + 100 : pack::kHeaderSize)),
              0);
    // Cutting the table away makes the read fail while last_code stays 0, so no report is made for
    // that case.
    EXPECT_EQ(read_name("d.bin"), "<fail>") << c.what;
    EXPECT_EQ(storage_diag().last_code, c.code) << c.what;
  }
}

// Three pages are mapped, then the file is cut to 100 bytes, so touching the third page raises
// SIGBUS. mapped_copy must turn that fault into false, while a plain read must still kill the
// process.
TEST(PackReadDeathTest, AFaultOutsideAGuardedReadStillEndsTheProcess) {
  TempDir dir;
  std::string path = dir.path() + "m.bin";
  write_bytes(path, std::vector<uint8_t>(3 * 4096, 1));
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* m = mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  // Closing the descriptor after mmap leaves the mapping in place.
  close(fd);
  ASSERT_NE(m, MAP_FAILED);
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  // volatile keeps the faulting read from being optimised away inside EXPECT_DEATH.
  const auto* bytes = static_cast<const volatile uint8_t*>(m);
  uint8_t copy[8];
  EXPECT_FALSE(mapped_copy(copy, static_cast<const uint8_t*>(m) + 8192, sizeof copy));
  EXPECT_DEATH((void)bytes[8192], "");
  munmap(m, 3 * 4096);
}

// Packs are listed in file name order. a.txt comes before b.txt even though make_pack got them the
// other way round, so the order within a pack is the table's, not the argument order.
TEST(PackRead, NamesEnumerateInPackAndTableOrder) {
  TempDir dir;
  write_bytes(dir.path() + "a.zpf", test::make_pack({{"b.txt", "1"}, {"a.txt", "2"}}));
  write_bytes(dir.path() + "b.zpf", test::make_pack({{"c.txt", "3"}}));
  ASSERT_EQ(test::survey(dir.path()), 0);
  std::vector<std::string> names;
  pack_enumerate([&](std::string_view n) { names.emplace_back(n); });
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// The buffer has exactly the data's size, so a sanitizer flags any write past it.
TEST(PackRead, RepairWritesNothingOutsideTheBuffer) {
  std::string body = pattern(1500, 9);
  std::vector<uint8_t> data(body.begin(), body.end());
  uint32_t sum = murmur2(data.data(), data.size());
  std::vector<uint8_t> rec = make_recovery_record(data.data(), data.size());
  data[1400] ^= 0xFF;
  // A record one byte short must be refused, and the buffer must still hold the damaged byte for
  // the next call to repair.
  EXPECT_FALSE(check_and_repair(data.data(), data.size(), sum, rec.data(), rec.size() - 1));
  EXPECT_TRUE(check_and_repair(data.data(), data.size(), sum, rec.data(), rec.size()));
  EXPECT_EQ(std::string(data.begin(), data.end()), body);
}

}  // namespace
}  // namespace zv
