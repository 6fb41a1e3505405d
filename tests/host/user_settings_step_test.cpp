// The start-up step of the user settings hands each setting to its owner: workers, scaling mode,
// scaling filter and blend kernels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/engine_state.h"
#include "display/present.h"
#include "graphics/pixels/kernels.h"
#include "host/host_internal.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(UserSettingsStep, HandsTheSettingsToTheirOwners) {
  const fs::path dir = fs::temp_directory_path() / ("zv_settings_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SettingsValues v{};
  v[2] = v[3] = 0;  // baseline kernels only
  v[4] = 0;         // one core
  v[7] = 1;         // fill
  v[8] = 3;         // nearest neighbour
  const std::vector<uint8_t> bytes = settings_bytes(v);
  std::ofstream(dir / "zvcfg.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  engine().game_folder = dir.string() + "/";
  ASSERT_EQ(read_user_settings(), 0);
  ASSERT_EQ(choose_pixel_routines_step(), 0);
  EXPECT_FALSE(engine().multicore);
  EXPECT_FALSE(display_geometry().multi_core);
  EXPECT_EQ(display_geometry().mode, ScaleMode::Fill);
  EXPECT_EQ(display_geometry().filter, 0);
  EXPECT_EQ(installed_kernel_level(), KernelLevel::sse2);
  EXPECT_EQ(user_settings().save_folder, dir.string() + "/save/");

  reset_engine_state();
  reset_presenter();
  user_settings() = UserSettings{};
  select_row_ops();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
