/*
 * Tests how storage finds and reads resources. The cases cover name normalisation and extension
 * trials in resolve_resource, kind detection and lower-casing that respects CP932 lead bytes,
 * loose files kept inside the game root, the 2 GiB size limit, and the lookup order between packs,
 * loose files, compiled files and the preload cache. They also cover the project configuration,
 * the file read thread, and reads from several threads at once. Each test first rebuilds storage
 * over its own TempDir with test::reset_storage or test::survey. Later tests rely on that reset,
 * because set_loader_config and set_compiler_files change state shared by every read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/cp932.h"
#include "script/compiled_format.h"
#include "script/compiled_writers.h"
#include "script/project_config.h"
#include "storage/pack_format.h"
#include "storage/paths.h"
#include "storage/read_thread.h"
#include "storage_test_util.h"

namespace zv {
namespace {

using test::read_name;
using test::TempDir;
using test::write_text;

// One resolve call: the input name, the mode passed to resolve_resource, the expected return value
// and the expected rewritten name.
struct ResolveCase {
  std::string in;
  int mode;
  int result;
  std::string out;
};

TEST(Loader, ResolveNormalisesAndTriesExtensions) {
  TempDir dir;
  write_text(dir.path() + "cg/title.png", "png");
  write_text(dir.path() + "cg/only.bmp", "bmp");
  write_text(dir.path() + "b.png", "b");
  write_text(dir.path() + "c.bmp", "c");
  write_text(dir.path() + "face.zcg", "z");
  write_text(dir.path() + "bgm/opening.wav", "w");
  write_text(dir.path() + "se/hit.wav", "w");
  test::reset_storage(dir.path());
  LoaderConfig cfg;
  // Going by the cases below, this order tries png and then bmp.
  const uint8_t order[7] = {1, 2, 0, 0, 0, 0, 0};
  std::copy(order, order + 7, cfg.image_order);
  set_loader_config(cfg);
  // Names are lower-cased and their slashes turned into backslashes, and "..", "." and, in mode 9,
  // a ":/" prefix and a trailing slash are removed. An extension that is given is kept even when a
  // file with another extension exists. A failed search returns 1 and leaves the last extension
  // tried, such as .bmp for "cg/none". A name of 1100 characters returns -1 and is left unchanged.
  const ResolveCase cases[] = {
      {"CG/Title", 0, 0, "cg\\title.png"},
      {"cg\\only", 0, 0, "cg\\only.bmp"},
      {"cg/none", 0, 1, "cg\\none.bmp"},
      {"a\\..\\b.png", 0, 0, "b.png"},
      {"./c.bmp", 0, 0, "c.bmp"},
      {":/c.bmp", 9, 0, "c.bmp"},
      {"face.zcg", 0, 0, "face.zcg"},
      {"face", 0, 1, "face.bmp"},
      {"bgm\\opening.ogg", 1, 1, "bgm\\opening.ogg"},
      {"se/hit", 1, 0, "se\\hit.wav"},
      {"cg/", 9, 1, "cg"},
      {std::string(1100, 'a'), 9, -1, std::string(1100, 'a')},
  };
  for (const ResolveCase& c : cases) {
    ResourceHandle h;
    std::string out;
    EXPECT_EQ(resolve_resource(c.in, out, h, c.mode), c.result) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  // None of these results, the failures included, may post a diagnostic report.
  EXPECT_EQ(storage_diag().report_count, 0);
}

TEST(Loader, KindsAndLowerCase) {
  EXPECT_EQ(kind_from_extension("image.PNG"), kKindPng);
  EXPECT_EQ(kind_from_extension("a.webp"), kKindWebp);
  EXPECT_EQ(kind_from_extension("a.Ogg"), kKindOgg);
  EXPECT_EQ(kind_from_extension("a.txt"), kKindOther);
  std::string s = "AB\x83Z\x95\\C";  // a lead byte protects the Z; 0x5C stays a second byte
  lower_case_in_place(s);
  EXPECT_EQ(s, "ab\x83Z\x95\\c");
  std::string cut("A\x81\0B", 4);  // the scan stops at the zero even after a lead byte
  lower_case_in_place(cut);
  EXPECT_EQ(cut, std::string("a\x81\0B", 4));
}

TEST(Loader, LooseFilesMixedCaseAndCp932Names) {
  TempDir top;
  const std::string root = top.path() + "game/";
  write_text(top.path() + "secret.txt", "outside");
  write_text(root + "CG/Title.PNG", "upper");
  write_text(root + "data/表.txt", "hyou");
  write_text(root + "data/ソフト/x.txt", "soft");
  write_text(root + "empty.bin", "");
  write_text(root + "Same.txt", "upper-s");
  write_text(root + "same.txt", "lower-s");
  test::reset_storage(root);
  // Lookup ignores case, so names that are mixed case on disk are still found.
  EXPECT_EQ(read_name("cg\\title.png"), "upper");
  EXPECT_EQ(read_name(utf8_to_cp932("data\\表.txt")), "hyou");
  EXPECT_EQ(read_name(utf8_to_cp932("DATA\\ソフト\\X.TXT")), "soft");
  EXPECT_EQ(read_name("empty.bin"), "");
  EXPECT_EQ(read_name("same.txt"), "lower-s");  // the exact match wins
  EXPECT_EQ(read_name("SAME.TXT"), "upper-s");
  // Never outside the game folder: ".." and drive prefixes are clamped at the root.
  EXPECT_EQ(read_name("..\\..\\empty.bin"), "");
  // The ".." is clamped at the game root, so the request becomes root\secret.txt. That file does
  // not exist, because the only secret.txt sits one level above the root.
  EXPECT_EQ(read_name("..\\secret.txt"), "<fail>");
  EXPECT_EQ(read_name("c:\\empty.bin"), "");
  EXPECT_EQ(read_name("\\\\empty.bin"), "");
  ResourceHandle h;
  // With the third argument false, a missing file returns -1 and posts no report. With it true,
  // the same failure sets last_code.
  EXPECT_EQ(read_resource(h, "missing.txt", false, true), -1);
  EXPECT_EQ(storage_diag().report_count, 0);
  EXPECT_EQ(read_resource(h, "missing.txt", true, true), -1);
  EXPECT_EQ(storage_diag().last_code, 104060);
}

TEST(Loader, ALooseFileOf2GiBIsRefusedForItsSizeNotForMemory) {
  TempDir dir;
  write_text(dir.path() + "huge.bin", "");
  // Sparse: nothing is written, and the size limit is met before anything would be read.
  ASSERT_EQ(truncate((dir.path() + "huge.bin").c_str(), off_t{1} << 31), 0);
  test::reset_storage(dir.path());
  EXPECT_EQ(read_name("huge.bin"), "<fail>");
  // The message must name the 2 GB limit and must not blame memory, because nothing was allocated
  // for the file.
  EXPECT_NE(storage_diag().last_box.find("2 GB"), std::string::npos) << storage_diag().last_box;
  EXPECT_EQ(storage_diag().last_box.find("メモリ"), std::string::npos);
}

TEST(Loader, ConfinedComponents) {
  using V = std::vector<std::string>;
  // Leading ".." parts are dropped, "." is dropped, and "b/.." cancels b. A drive prefix and empty
  // parts also vanish, and "/.." leaves nothing at all.
  EXPECT_EQ(confined_components("../../a/./b/../c"), (V{"a", "c"}));
  EXPECT_EQ(confined_components("C:/x//y/"), (V{"x", "y"}));
  EXPECT_EQ(confined_components("/.."), V{});
}

TEST(Loader, LookupOrderFollowsModeAndConfiguration) {
  TempDir dir;
  write_text(dir.path() + "data.txt", "loose");
  test::write_bytes(dir.path() + "a.zpf",
                    test::make_pack({{"data.txt", "packed"}, {"zvbin\\zvcfg.zbn", "c"}}));
  // survey finds the pack, which also holds a configuration entry, and puts storage in packed
  // mode.
  ASSERT_EQ(test::survey(dir.path()), 0);
  ASSERT_TRUE(pack_index().packed_mode);
  // In packed mode the pack wins by default. Only loose_first_packed brings the loose file
  // forward; loose_first_development changes nothing here.
  EXPECT_EQ(read_name("data.txt"), "packed");
  LoaderConfig cfg;
  cfg.loose_first_packed = true;
  set_loader_config(cfg);
  EXPECT_EQ(read_name("data.txt"), "loose");
  cfg.loose_first_packed = false;
  cfg.loose_first_development = true;
  set_loader_config(cfg);
  EXPECT_EQ(read_name("data.txt"), "packed");

  // Compiler files come ahead of both the pack and the loose file, and are matched without regard
  // to case.
  set_compiler_files({{"data.txt", test::bytes_of("compiled")}});
  EXPECT_EQ(read_name("DATA.TXT"), "compiled");
  set_preload_lookup([](std::string_view name, int* g, int* s, uint8_t* k) {
    *g = 1;
    *s = 2;
    *k = kKindPng;
    return name == "data.txt";
  });
  ResourceHandle h;
  // The preload lookup claims the name, so locate_resource returns 4 and copies slot 2 into the
  // handle. The read that follows fails and posts the cache read error box.
  EXPECT_EQ(locate_resource("data.txt", h, true), 4);
  EXPECT_EQ(h.cache_slot, 2);
  EXPECT_EQ(read_resource(h, "data.txt", true, false), -1);
  EXPECT_EQ(storage_diag().last_box, "キャッシュ読み込みエラーです。");
}

// The project configuration read at start-up sets the loader's orders and switches.
TEST(Loader, ProjectConfigurationConfiguresTheLoader) {
  TempDir dir;
  cf::ProjectConfig c;
  c.image_ext_order = {2, 1, 0, 0, 0, 0, 0, 0};  // bmp before png
  c.sound_ext_order = {2, 1, 0, 0};              // wav before ogg
  c.loose_first_dev = 0;
  c.loose_first_packed = 1;
  // The configuration is serialised with cf::write_config and stored in the pack under the name
  // read_project_configuration reads.
  std::vector<uint8_t> cfg = cf::write_config(c);
  test::write_bytes(dir.path() + "a.zpf",
                    test::make_pack({{"zvbin\\zvcfg.zbn", std::string(cfg.begin(), cfg.end())},
                                     {"data.txt", "packed"},
                                     {"cg\\bg.png", "png"},
                                     {"se\\a.ogg", "ogg"}}));
  write_text(dir.path() + "data.txt", "loose");
  write_text(dir.path() + "cg/bg.bmp", "bmp");
  write_text(dir.path() + "se/a.wav", "wav");
  ASSERT_EQ(test::survey(dir.path()), 0);
  ResourceHandle h;
  std::string out;
  // Before the configuration is read, the defaults apply: the pack comes first, png before bmp,
  // and ogg before wav.
  EXPECT_EQ(read_name("data.txt"), "packed");
  EXPECT_EQ(resolve_resource("cg/bg", out, h, 0), 0);
  EXPECT_EQ(out, "cg\\bg.png");
  EXPECT_EQ(resolve_resource("se/a", out, h, 1), 0);
  EXPECT_EQ(out, "se\\a.ogg");

  // Reading the configuration swaps every one of those choices: loose files first, bmp before png,
  // and wav before ogg.
  ASSERT_EQ(read_project_configuration(), 0);
  EXPECT_TRUE(loader_config().loose_first_packed);
  EXPECT_FALSE(loader_config().loose_first_development);
  EXPECT_EQ(read_name("data.txt"), "loose");
  EXPECT_EQ(resolve_resource("cg/bg", out, h, 0), 0);
  EXPECT_EQ(out, "cg\\bg.bmp");
  EXPECT_EQ(resolve_resource("se/a", out, h, 1), 0);
  EXPECT_EQ(out, "se\\a.wav");
}

TEST(Loader, FileReadThreadServesAndStops) {
  TempDir dir;
  write_text(dir.path() + "a.txt", "thread");
  test::write_bytes(dir.path() + "p.zpf", test::make_pack({{"b.txt", "packed"}}));
  ASSERT_EQ(test::survey(dir.path()), 0);
  // The same checks run once with own_thread false and once with it true.
  for (bool own_thread : {false, true}) {
    std::atomic<bool> stop{false};
    start_file_read_thread(&stop, own_thread);
    EXPECT_EQ(read_name("a.txt"), "thread");
    EXPECT_EQ(read_name("b.txt"), "packed");
    stop = true;
    EXPECT_EQ(read_name("a.txt"), "<fail>") << own_thread;  // never the previous result
    stop_file_read_thread();
    EXPECT_EQ(read_name("a.txt"), "thread");  // no stop gate any more
  }
}

TEST(Loader, ReadThreadAnswersAPendingRequestWithFailureAfterStop) {
  std::atomic<bool> stop{false};
  FileReadThread t;
  t.start(&stop);
  // run hands back the callable's result while the stop flag is clear. Once the flag is set, and
  // again after stop(), it returns -3 instead of the callable's 0.
  EXPECT_EQ(t.run([] { return 7; }), 7);
  stop = true;
  EXPECT_EQ(t.run([] { return 0; }), -3);
  t.stop();
  EXPECT_EQ(t.run([] { return 0; }), -3);
}

TEST(Loader, ConcurrentReadsOfPacksAndLooseFiles) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i)
    files.emplace_back("p" + std::to_string(i) + ".txt", std::string(100 + i * 37, 'a' + i % 26));
  test::write_bytes(dir.path() + "a.zpf", test::make_pack(files));
  for (int i = 0; i < 40; ++i)
    write_text(dir.path() + "L" + std::to_string(i) + ".txt", std::to_string(i));
  ASSERT_EQ(test::survey(dir.path()), 0);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads start at offsets 0, 7, 14 and 21 and read all 40 pack entries and all 40 loose
  // files in each of 20 rounds. The pack names use an upper-case extension and the loose names a
  // lower-case first letter, so every read also exercises case-insensitive lookup. Each failed
  // read or wrong content adds to wrong.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (int i = (t * 7) % 40, n = 0; n < 40; ++n, i = (i + 1) % 40) {
          std::vector<uint8_t> out;
          if (!read_resource("p" + std::to_string(i) + ".TXT", out) ||
              std::string(out.begin(), out.end()) != files[i].second)
            ++wrong;
          if (!read_resource("l" + std::to_string(i) + ".txt", out) ||
              std::string(out.begin(), out.end()) != std::to_string(i))
            ++wrong;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zv
