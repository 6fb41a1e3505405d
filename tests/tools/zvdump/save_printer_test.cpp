// zvdump's text of save and settings files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/codecs.h"
#include "storage/save_format.h"
#include "storage/user_settings.h"
#include "zvdump/printer.h"

namespace zv {
namespace {

// Builds a save of three blocks with the storage encoders: two variable records and a 3 x 2 layer
// record. It checks that the dump shows each block and value. It then cuts the last byte and
// expects a failure, and finally feeds a two-byte file.
TEST(SavePrinter, ShowsEveryBlockAndStopsAtDamage) {
  load_components();
  std::vector<int64_t> ints = {7, -1};
  uint32_t two = 2;
  std::string text = "\x82\xa0";  // あ
  std::vector<uint8_t> a, b, c, file;
  ASSERT_EQ(save::variable_record(1000, {1, 1, &two, 2, ints.data(), nullptr, nullptr}, a), 0);
  ASSERT_EQ(save::variable_record(1001, {3, 0, nullptr, 1, nullptr, nullptr, &text}, b), 0);
  std::vector<uint8_t> px(3 * 2 * 4, 1);
  ASSERT_EQ(save::layer_record(3, 2, px.data(), c), 0);
  ASSERT_EQ(save::build_save(
                {{1, a.data(), a.size()}, {2, b.data(), b.size()}, {7, c.data(), c.size()}}, file),
            0);
  std::string out;
  // An empty dump context is enough, since save files are not enciphered.
  ASSERT_TRUE(dump::dump_file("s.sd", file, {}, out)) << out;
  EXPECT_NE(out.find("3 blocks"), std::string::npos) << out;
  EXPECT_NE(out.find("dno 1 at 4112: variable 1000"), std::string::npos) << out;
  EXPECT_NE(out.find("int[2] = 7 -1"), std::string::npos) << out;
  EXPECT_NE(out.find("text = \"あ\""), std::string::npos) << out;
  EXPECT_NE(out.find("dno 7 at"), std::string::npos) << out;
  EXPECT_NE(out.find("3 x 2"), std::string::npos) << out;

  // Removing the final byte damages the last block, dno 7. The dump must still print that block's
  // header before reporting the error.
  file.resize(file.size() - 1);
  out.clear();
  EXPECT_FALSE(dump::dump_file("s.sd", file, {}, out));
  EXPECT_NE(out.find("dno 7 at"), std::string::npos) << out;
  EXPECT_NE(out.find("error:"), std::string::npos) << out;
  out.clear();
  EXPECT_FALSE(dump::dump_file("s.sd", {'Z', 'V'}, {}, out));
  EXPECT_NE(out.find("not a save file"), std::string::npos) << out;
}

// The same settings bytes are dumped under two file names. Each expected row shows an index, its
// value and the meaning the printer gives it. The second row shows kSaveFolderModeIndex as index
// 21.
TEST(SavePrinter, ShowsSettingsWithTheirMeanings) {
  SettingsValues v{};
  v[8] = 3;
  v[kSaveFolderModeIndex] = 2;
  std::string out;
  ASSERT_TRUE(dump::dump_file("zvcfg.dat", settings_bytes(v), {}, out));
  EXPECT_NE(out.find("   8          3  drawing method"), std::string::npos) << out;
  out.clear();
  ASSERT_TRUE(dump::dump_file("zvsfs.dat", settings_bytes(v), {}, out));
  EXPECT_NE(out.find("  21          2  save-folder mode"), std::string::npos) << out;
}

}  // namespace
}  // namespace zv
