/*
 * Tests the survey that finds packs and fills the process-wide pack index: which folders are
 * searched, version, count and entry limits, duplicate names and update packs, hash collisions,
 * folder limits, malformed tables and a pack attached after an executable. Each case surveys a
 * fresh TempDir through test::survey or survey_pack_folder. Survey results are 0 or -1, and the
 * reason for a refusal is read from storage_diag().last_code.
 */
#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "storage/pack_format.h"
#include "storage_test_util.h"

namespace zv {
namespace {

using test::make_pack;
using test::read_name;
using test::survey;
using test::TempDir;
using test::write_bytes;

// With no pack found, lookups report 0 rather than failing.
TEST(PackSurvey, EmptyFolderIsDevelopmentModeAndFindsNothing) {
  TempDir dir;
  ASSERT_EQ(survey(dir.path()), 0);
  EXPECT_FALSE(pack_index().packed_mode);
  EXPECT_TRUE(pack_index().packs.empty());
  PackHit hit;
  EXPECT_EQ(pack_lookup("a.txt", hit), 0);
}

// Only the folder itself and a pac subfolder one level down are searched, with names matched
// regardless of case. Paths are stored lower-cased with backslashes. A .zpf that is not a pack is
// passed over without a report. Finding packs alone does not turn packed_mode on.
TEST(PackSurvey, FindsGameFolderAndPacOnly) {
  TempDir dir;
  write_bytes(dir.path() + "a.zpf", make_pack({{"a.txt", "A"}}));
  write_bytes(dir.path() + "PAC/b.ZPF", make_pack({{"b.txt", "B"}}));
  write_bytes(dir.path() + "other/c.zpf", make_pack({{"c.txt", "C"}}));
  write_bytes(dir.path() + "PAC/pac/d.zpf", make_pack({{"d.txt", "D"}}));
  test::write_text(dir.path() + "junk.zpf", "not a pack at all");
  ASSERT_EQ(survey(dir.path()), 0);
  ASSERT_EQ(pack_index().packs.size(), 2u);
  EXPECT_EQ(pack_index().packs[0]->path, ".\\a.zpf");
  EXPECT_EQ(pack_index().packs[1]->path, ".\\pac\\b.zpf");
  EXPECT_EQ(read_name("a.txt"), "A");
  EXPECT_EQ(read_name("b.txt"), "B");
  EXPECT_EQ(read_name("c.txt"), "<fail>");
  EXPECT_EQ(read_name("d.txt"), "<fail>");
  EXPECT_FALSE(pack_index().packed_mode);
  EXPECT_EQ(storage_diag().report_count, 0);
}

// Writes a header-only pack of the given version.
std::vector<uint8_t> versioned(uint32_t version) {
  std::vector<uint8_t> p = make_pack({{"v.txt", "V"}});
  store_u32(p.data() + 4, version);
  return p;
}

TEST(PackSurvey, VersionBelow234IsRefused) {
  // 233 comes last so that a refusal also follows accepted cases; each version gets its own
  // folder.
  for (uint32_t v : {234u, 555u, 233u}) {
    TempDir dir;
    write_bytes(dir.path() + "v.zpf", versioned(v));
    int r = survey(dir.path());
    EXPECT_EQ(r, v < 234 ? -1 : 0) << v;
    EXPECT_EQ(storage_diag().last_code, v < 234 ? 104120 : 0) << v;
  }
}

// Two ordinary packs holding the same name are refused with 104150. An update pack overrides a
// normal pack, and the higher update number wins whatever the listing order. The "update" prefix
// is matched regardless of case, and with equal numbers the pac folder's pack wins. Each pack also
// holds a name of its own, so it never contains only the shared entry.
TEST(PackSurvey, DuplicatesAndUpdatePacks) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> packs;  // file name, contents of x.txt
    int result;
    int code;
    std::string read;
  };
  const Case cases[] = {
      {{{"a.zpf", "A"}, {"b.zpf", "B"}}, -1, 104150, ""},
      {{{"a.zpf", "A"}, {"update2.zpf", "U2"}}, 0, 0, "U2"},
      {{{"update3.zpf", "U3"}, {"update1.zpf", "U1"}, {"a.zpf", "A"}}, 0, 0, "U3"},
      {{{"a.zpf", "A"}, {"Update1.ZPF", "U1"}}, 0, 0, "U1"},
      {{{"pac/update4.zpf", "P4"}, {"update4.zpf", "G4"}}, 0, 0, "P4"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [file, text] : c.packs)
      write_bytes(dir.path() + file, make_pack({{"X.txt", text}, {file + ".own", file}}));
    EXPECT_EQ(survey(dir.path()), c.result) << c.packs[0].first;
    EXPECT_EQ(storage_diag().last_code, c.code);
    if (c.result == 0) {
      // The stored name is "X.txt", so lookups ignore case.
      EXPECT_EQ(read_name("x.txt"), c.read);
    }
  }
}

TEST(PackSurvey, SameHashDifferentNamesAreBothFound) {
  // Found offline: both names hash to 0x8f69ecd3.
  const std::string a = "cg\\bg0017708.png", b = "cg\\bg0103631.png";
  ASSERT_EQ(murmur2(a), murmur2(b));
  TempDir dir;
  write_bytes(dir.path() + "one.zpf", make_pack({{a, "first"}}));
  write_bytes(dir.path() + "two.zpf", make_pack({{b, "second"}}));
  ASSERT_EQ(survey(dir.path()), 0);
  EXPECT_EQ(read_name(a), "first");
  EXPECT_EQ(read_name(b), "second");
  // Upper case and forward slashes still lead to the second entry.
  std::vector<uint8_t> out;  // the script form lowers the name before hashing
  ASSERT_TRUE(read_resource("CG/BG0103631.PNG", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "second");
}

TEST(PackSurvey, HundredPacksAcceptedHundredAndFirstRefused) {
  for (int count : {100, 101}) {
    TempDir dir;
    for (int i = 0; i < count; ++i) {
      std::string n = "p" + std::to_string(1000 + i);
      // Packs without a recovery record keep the hundred files small. The numbered names all have
      // the same width.
      write_bytes(dir.path() + n + ".zpf", make_pack({{n + ".txt", n}}, false));
    }
    EXPECT_EQ(survey(dir.path()), count == 100 ? 0 : -1);
    EXPECT_EQ(storage_diag().last_code, count == 100 ? 0 : 104130);
    if (count == 100) {
      EXPECT_EQ(read_name("p1099.txt"), "p1099");
    }
  }
}

// 200000 empty entries in one pack are accepted. Adding one more pack and surveying again pushes
// the total over the limit and gives 104140.
TEST(PackSurvey, EntryTotalLimit) {
  TempDir dir;
  std::vector<PackSource> many(200000);
  for (size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(i);
  std::vector<uint8_t> bytes;
  std::string error;
  PackWriteOptions o;
  o.recovery = false;
  ASSERT_TRUE(build_pack(std::move(many), o, bytes, error));
  write_bytes(dir.path() + "big.zpf", bytes);
  ASSERT_EQ(survey(dir.path()), 0);
  EXPECT_EQ(pack_index().entries.size(), 200000u);
  EXPECT_EQ(read_name("f199999"), "");
  write_bytes(dir.path() + "more.zpf", make_pack({{"one.txt", "1"}}));
  EXPECT_EQ(survey(dir.path()), -1);
  EXPECT_EQ(storage_diag().last_code, 104140);
}

// descend accepts every folder, so only max_depth and max_folders decide. The pack sits four
// folders down. reset_storage clears the index before each direct call to survey_pack_folder.
TEST(PackSurvey, FolderLimits) {
  TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 4; ++i) deep += "d/";
  write_bytes(deep + "x.zpf", make_pack({{"x.txt", "X"}}));
  SurveyLimits all;
  all.descend = [](std::string_view, int) { return true; };
  test::reset_storage(dir.path());
  EXPECT_EQ(survey_pack_folder(dir.path(), all), 0);
  EXPECT_EQ(read_name("x.txt"), "X");
  SurveyLimits shallow = all;
  shallow.max_depth = 3;
  test::reset_storage(dir.path());
  EXPECT_EQ(survey_pack_folder(dir.path(), shallow), -1);
  EXPECT_EQ(storage_diag().last_code, 104111);
  SurveyLimits few = all;
  few.max_folders = 2;
  test::reset_storage(dir.path());
  EXPECT_EQ(survey_pack_folder(dir.path(), few), -1);
  EXPECT_EQ(storage_diag().last_code, 104110);
}

// Byte 8 holds the entry count and byte 12 the table size. The first case claims 3 entries for a
// table sized for 2, which must fail with the survey's failure message.
TEST(PackSurvey, TableShorterThanItsEntriesStopsTheSurvey) {
  TempDir dir;
  std::vector<uint8_t> p = make_pack({{"a.txt", "A"}, {"b.txt", "B"}});
  store_u32(p.data() + 8, 3);  // claims one entry more than the table holds
  write_bytes(dir.path() + "a.zpf", p);
  EXPECT_EQ(survey(dir.path()), -1);
  EXPECT_EQ(storage_diag().last_box, "パックファイルの調査に失敗しました。");
  store_u32(p.data() + 8, 2);
  store_u32(p.data() + 12, 0xFFFFFF00u);  // table past the end of the file
  write_bytes(dir.path() + "a.zpf", p);
  EXPECT_EQ(survey(dir.path()), -1);
}

// The file is 5000 bytes of executable, then a 12-byte attach block, then the pack, so the pack's
// base is 5000 + 12 = 5012. Probing anywhere but the executable's end finds nothing.
TEST(PackSurvey, AttachedPack) {
  TempDir dir;
  std::vector<uint8_t> exe(5000, 0x90);
  std::vector<uint8_t> block = make_attach_block(12, true);
  std::vector<uint8_t> pk = make_pack({{"zvbin\\zvcfg.zbn", "cfg"}, {"a.txt", "attached"}});
  std::vector<uint8_t> file = exe;
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), pk.begin(), pk.end());
  write_bytes(dir.path() + "game", file);
  write_bytes(dir.path() + "loose.zpf", make_pack({{"b.txt", "loose"}}));
  EXPECT_FALSE(probe_attached_pack(dir.path() + "game", 4).present);
  EXPECT_FALSE(probe_attached_pack(dir.path() + "game", 0).present);
  EXPECT_FALSE(probe_attached_pack(dir.path() + "game", file.size()).present);
  EXPECT_FALSE(probe_attached_pack(dir.path() + "game", 4999).present);
  AttachedPack a = probe_attached_pack(dir.path() + "game", 5000);
  ASSERT_TRUE(a.present);
  EXPECT_TRUE(a.screen_saver);
  EXPECT_EQ(a.base, 5012u);
  test::reset_storage(dir.path());
  use_attached_pack(dir.path() + "game", a.base);
  // Once a pack is attached, only that pack is surveyed, under the path "\x01", and loose.zpf is
  // ignored.
  ASSERT_EQ(survey_pack_folder(dir.path()), 0);
  EXPECT_TRUE(pack_index().attached);
  EXPECT_TRUE(pack_index().packed_mode);
  ASSERT_EQ(pack_index().packs.size(), 1u);
  EXPECT_EQ(pack_index().packs[0]->path, "\x01");
  EXPECT_EQ(read_name("a.txt"), "attached");
  EXPECT_EQ(read_name("b.txt"), "<fail>");  // other packs are not surveyed
  // Detaches again so later tests survey folders as usual.
  use_attached_pack("", 0);
}

}  // namespace
}  // namespace zv
