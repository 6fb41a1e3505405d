// The user settings files and the save folder they choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/user_settings.h"
#include "storage_test_util.h"

namespace zv {
namespace {

TEST(UserSettings, MissingFilesKeepTheDefaultsAndSaveInTheGameFolder) {
  test::TempDir dir;
  read_user_settings_files(dir.path(), "demo", "/data/", "/docs/");
  const UserSettings& s = user_settings();
  EXPECT_FALSE(s.engine_file);
  EXPECT_FALSE(s.folder_file);
  EXPECT_EQ(s.save_folder_mode, 0);
  EXPECT_EQ(s.save_folder, dir.path() + "save/");
  EngineChoices c = engine_choices(s);
  EXPECT_EQ(c.allow_level2, -1);
  EXPECT_FALSE(c.single_core);
  EXPECT_EQ(c.filter, -1);
}

// 40 bytes set indices 0 to 9; the rest reads 0.
TEST(UserSettings, AShortFileSetsWhatItHolds) {
  test::TempDir dir;
  SettingsValues v{};
  v[2] = 0;  // the faster kernels off
  v[3] = 1;
  v[4] = 0;   // one core
  v[7] = 2;   // stretch
  v[8] = 3;   // nearest neighbour
  v[13] = 1;  // past the 40 bytes: not read
  std::vector<uint8_t> bytes = settings_bytes(v);
  bytes.resize(40);
  test::write_bytes(dir.path() + "zvcfg.dat", bytes);
  read_user_settings_files(dir.path(), "demo", "/data/", "/docs/");
  const UserSettings& s = user_settings();
  ASSERT_TRUE(s.engine_file);
  EXPECT_EQ(s.engine[8], 3u);
  EXPECT_EQ(s.engine[13], 0u);
  EngineChoices c = engine_choices(s);
  EXPECT_EQ(c.allow_level2, 0);
  EXPECT_EQ(c.allow_level3, 1);
  EXPECT_TRUE(c.single_core);
  EXPECT_EQ(c.scale_mode, 2);
  EXPECT_EQ(c.filter, 0);
  // Values outside a setting's list leave it; method 0 keeps the bilinear filter.
  v[2] = 7;
  v[7] = 4;
  v[8] = 0;
  test::write_bytes(dir.path() + "zvcfg.dat", settings_bytes(v));
  read_user_settings_files(dir.path(), "demo", "/data/", "/docs/");
  c = engine_choices(user_settings());
  EXPECT_EQ(c.allow_level2, -1);
  EXPECT_EQ(c.scale_mode, -1);
  EXPECT_EQ(c.filter, 1);
}

TEST(UserSettings, SaveFolderModesAndTitles) {
  test::TempDir dir;
  struct Case {
    uint32_t mode;
    const char* title;
    std::string want;
  } cases[] = {
      {0, "demo", dir.path() + "save/"},
      {1, "demo", "/data/MOSSGATE-LAB_SaveData/demo/save/"},
      {2, "demo", "/docs/MOSSGATE-LAB_SaveData/demo/save/"},
      {3, "demo", "/docs/My Games/MOSSGATE-LAB_SaveData/demo/save/"},
      {4, "demo", dir.path() + "save/"},
      {1, "../up", "/data/MOSSGATE-LAB_SaveData/.._up/save/"},
      {1, "..", "/data/MOSSGATE-LAB_SaveData/_/save/"},
      {1, "", "/data/MOSSGATE-LAB_SaveData/_/save/"},
  };
  for (const Case& c : cases) {
    SettingsValues v{};
    v[kSaveFolderModeIndex] = c.mode;
    test::write_bytes(dir.path() + "zvsfs.dat", settings_bytes(v));
    read_user_settings_files(dir.path(), c.title, "/data/", "/docs/");
    EXPECT_EQ(user_settings().save_folder, c.want) << c.mode << " " << c.title;
    EXPECT_EQ(user_settings().save_folder_mode, c.mode <= 3 ? int(c.mode) : 0);
  }
}

// The driver file's first line is the path, without blanks around it or its line end; the
// CPU-only drawing methods keep the GPU path off.
TEST(UserSettings, TheDriverPathAndTheDrawingMethodThatAllowsTheGpuPath) {
  struct Case {
    const char* text;
    const char* path;
  };
  for (const Case& c : {Case{"/opt/driver.so\n", "/opt/driver.so"},
                        Case{"  /opt/my driver.so \r\nsecond line\n", "/opt/my driver.so"},
                        Case{"\n/opt/driver.so\n", ""}, Case{"", ""}})
    EXPECT_EQ(parse_driver_path(c.text), c.path) << c.text;

  test::TempDir dir;
  test::write_text(dir.path() + kDriverSettingsFile, "/opt/driver.so\n");
  for (uint32_t method : {0u, 1u, 2u, 3u, 9u}) {
    SettingsValues v{};
    v[8] = method;
    test::write_bytes(dir.path() + "zvcfg.dat", settings_bytes(v));
    read_user_settings_files(dir.path(), "demo", "/data/", "/docs/");
    EXPECT_EQ(user_settings().emote_driver, "/opt/driver.so");
    EXPECT_EQ(user_settings().gpu_allowed, method != 2 && method != 3) << method;
  }
}

}  // namespace
}  // namespace zv
