/*
 * Tests the zvpack tool from start to finish. A fixed game folder is packed, verified and
 * extracted, then read back through the storage survey and loader, both as a loose data.zpf and as
 * a pack attached to a copy of this test binary. make_game supplies the source tree, with a
 * repetitive file, a pseudo-random file, an empty file and a non-ASCII name, so the compression
 * choice, empty entries and name conversion are all exercised. Tool output goes to a tmpfile so
 * the runs stay quiet.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "host/attached_pack.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage_test_util.h"
#include "zvpack.h"

namespace zv {
namespace {

using test::read_bytes;
using test::read_name;
using test::TempDir;
using test::write_text;

void make_game(const std::string& root) {
  write_text(root + "zvbin/zvcfg.zbn", "config");
  write_text(root + "CG/Title.png", std::string(3000, 'x'));
  write_text(root + "data/表.txt", "hyou");
  write_text(root + "empty.txt", "");
  // The fixed seed and the step below give the same bytes on every run, which the determinism
  // check needs, and leave little for compression to gain.
  std::string noise(7000, 0);
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  write_text(root + "bgm/noise.ogg", noise);
}

TEST(Zvpack, CreateIsDeterministicAndRoundTrips) {
  TempDir dir;
  make_game(dir.path() + "src/");
  // One scratch stream takes both the normal and the error output of every tool call.
  FILE* quiet = tmpfile();
  ASSERT_EQ(zvpack_create(dir.path() + "a.zpf", dir.path() + "src", {}, quiet), 0);
  ASSERT_EQ(zvpack_create(dir.path() + "b.zpf", dir.path() + "src", {}, quiet), 0);
  // Two creates from the same tree must match byte for byte, so nothing in the output may depend
  // on time or on the order files are listed.
  EXPECT_EQ(read_bytes(dir.path() + "a.zpf"), read_bytes(dir.path() + "b.zpf"));
  EXPECT_EQ(zvpack_verify(dir.path() + "a.zpf", quiet, quiet), 0);

  std::vector<PackedEntry> entries;
  std::string error;
  ASSERT_TRUE(parse_pack(read_bytes(dir.path() + "a.zpf"), 0, entries, error));
  // Five is the number of files make_game writes; the empty file still gets an entry.
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& e : entries) {
    // Compressed when it pays: the picture of one repeated byte is, the noise is not.
    if (e.name == "cg\\title.png" || e.name == "bgm\\noise.ogg") {
      EXPECT_EQ(e.compression, e.name == "cg\\title.png" ? 1 : 0) << e.name;
    }
  }

  ASSERT_EQ(zvpack_extract(dir.path() + "a.zpf", dir.path() + "out", quiet), 0);
  EXPECT_EQ(read_bytes(dir.path() + "out/data/表.txt"), test::bytes_of("hyou"));
  EXPECT_EQ(read_bytes(dir.path() + "out/bgm/noise.ogg"),
            read_bytes(dir.path() + "src/bgm/noise.ogg"));
  EXPECT_EQ(read_bytes(dir.path() + "out/empty.txt").size(), 0u);

  mkdir((dir.path() + "game").c_str(), 0755);
  // Renamed to data.zpf inside its own folder so the survey of that folder finds it as the game's
  // pack.
  std::rename((dir.path() + "a.zpf").c_str(), (dir.path() + "game/data.zpf").c_str());
  ASSERT_EQ(test::survey(dir.path() + "game/"), 0);
  EXPECT_TRUE(pack_index().packed_mode);
  EXPECT_EQ(read_name("cg\\title.png"), std::string(3000, 'x'));
  fclose(quiet);
}

TEST(Zvpack, VerifyFindsDamageAndExtractStaysInside) {
  TempDir dir;
  FILE* quiet = tmpfile();
  std::vector<uint8_t> pk =
      test::make_pack({{"..\\evil.txt", "bad"}, {"ok.txt", std::string(2000, 'k')}}, true, 0);
  test::write_bytes(dir.path() + "p.zpf", pk);
  // Status 1 reflects the ..\evil.txt entry. The stat check below shows nothing was written beside
  // out, and the safe entry is still extracted.
  EXPECT_EQ(zvpack_extract(dir.path() + "p.zpf", dir.path() + "out", quiet), 1);
  struct stat st;
  EXPECT_NE(stat((dir.path() + "evil.txt").c_str(), &st), 0);
  EXPECT_EQ(read_bytes(dir.path() + "out/ok.txt").size(), 2000u);
  EXPECT_EQ(zvpack_verify(dir.path() + "p.zpf", quiet, quiet), 0);
  std::vector<PackedEntry> entries;
  std::string error;
  ASSERT_TRUE(parse_pack(pk, 0, entries, error));
  // ok.txt was stored with compression 0, so this flips one bit of its raw contents. With recovery
  // data built in, verify still reports it.
  pk[entries[1].offset + 100] ^= 1;
  test::write_bytes(dir.path() + "p.zpf", pk);
  EXPECT_EQ(zvpack_verify(dir.path() + "p.zpf", quiet, quiet), 1);  // repairable, still reported
  fclose(quiet);
}

TEST(Zvpack, AttachPatchesTheEngineAndTheEngineFindsThePack) {
  TempDir dir;
  FILE* quiet = tmpfile();
  make_game(dir.path() + "src/");
  ASSERT_EQ(zvpack_create(dir.path() + "a.zpf", dir.path() + "src", {}, quiet), 0);
  // This test program links the host's "zv_res" section, so a copy of it can play the engine.
  uint32_t own = 0;
  ASSERT_TRUE(read_attached_pack_offset(own));
  // This is the value the unpatched test binary carries in its own section.
  EXPECT_EQ(own, 4u);
  std::vector<uint8_t> self = read_bytes("/proc/self/exe");
  test::write_bytes(dir.path() + "engine", self);
  ASSERT_EQ(
      zvpack_attach(dir.path() + "engine", dir.path() + "a.zpf", dir.path() + "game", false, quiet),
      0);
  // Attaching again to the result replaces the pack instead of stacking a second one.
  ASSERT_EQ(
      zvpack_attach(dir.path() + "game", dir.path() + "a.zpf", dir.path() + "game2", true, quiet),
      0);
  std::vector<uint8_t> game = read_bytes(dir.path() + "game2");
  uint64_t at, len;
  ASSERT_TRUE(find_elf_section(game, "zv_res", at, len));
  uint32_t value = load_u32(game.data() + at);
  // After attaching, the section holds the length of the original engine, and that value is passed
  // to probe_attached_pack below.
  EXPECT_EQ(value, self.size());
  // Equal sizes after two attaches show that the second attach replaced the first pack instead of
  // adding another.
  EXPECT_EQ(game.size(), self.size() + 12 + read_bytes(dir.path() + "a.zpf").size());
  AttachedPack a = probe_attached_pack(dir.path() + "game2", value);
  ASSERT_TRUE(a.present);
  EXPECT_TRUE(a.screen_saver);
  test::reset_storage(dir.path());
  use_attached_pack(dir.path() + "game2", a.base);
  ASSERT_EQ(survey_pack_folder(dir.path()), 0);
  EXPECT_TRUE(pack_index().packed_mode);
  // Loader names use the CP932 form, so the UTF-8 literal is converted before the lookup.
  EXPECT_EQ(read_name(utf8_to_cp932("data\\表.txt")), "hyou");
  EXPECT_EQ(read_name("empty.txt"), "");
  // Detaches before the TempDir, and game2 with it, is deleted.
  use_attached_pack("", 0);
  EXPECT_EQ(
      zvpack_attach(dir.path() + "a.zpf", dir.path() + "a.zpf", dir.path() + "x", false, quiet),
      1);  // not an engine
  fclose(quiet);
}

// The title identifier travels beside the pack: the engine reads it back, the pack is found
// behind it as before, and an engine without one stays as it was.
TEST(Zvpack, AttachStoresTheTitleIdentifierBesideThePack) {
  TempDir dir;
  FILE* quiet = tmpfile();
  make_game(dir.path() + "src/");
  ASSERT_EQ(zvpack_create(dir.path() + "a.zpf", dir.path() + "src", {}, quiet), 0);
  test::write_bytes(dir.path() + "engine", read_bytes("/proc/self/exe"));
  struct Case {
    std::string id;
    int status;
  } cases[] = {{"my-game", 0}, {"", 0}, {std::string(pack::kMaxAttachedTitle + 1, 'x'), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.size());
    // The ids have different lengths, so each case writes its own output file.
    std::string out = dir.path() + "game" + std::to_string(c.id.size());
    ASSERT_EQ(zvpack_attach(dir.path() + "engine", dir.path() + "a.zpf", out, false, quiet, c.id),
              c.status);
    if (c.status != 0) continue;
    std::vector<uint8_t> game = read_bytes(out);
    uint64_t at, len;
    ASSERT_TRUE(find_elf_section(game, "zv_res", at, len));
    AttachedPack a = probe_attached_pack(out, load_u32(game.data() + at));
    ASSERT_TRUE(a.present);
    EXPECT_EQ(a.title_id, c.id);
    std::vector<PackedEntry> entries;
    std::string error;
    // The pack must still parse at a.base with the title stored beside it.
    EXPECT_TRUE(parse_pack(game, a.base, entries, error)) << error;
  }
  fclose(quiet);
}

}  // namespace
}  // namespace zv
