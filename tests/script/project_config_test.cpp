/*
 * Builds configuration bytes with make_config from default ConfigFields, edits them, and checks
 * what parse_project_configuration returns and stores for a 1920x1080 desktop. One table covers
 * the accepted ranges of width, height, caption length and the threaded flag. Other tests check
 * stored and derived fields, the power-of-two texture sizes from texture_size_for, and that every
 * truncated length is refused.
 */
#include "script/project_config.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/config_file.h"

namespace zv {
namespace {

using test::ConfigFields;
using test::make_config;

// One table row: a label printed on failure, an edit applied to default fields, and the code the
// parse must return, with 0 meaning accepted.
struct Case {
  const char* what;
  std::function<void(ConfigFields&)> edit;
  int error;
};

// Width must lie in 128..8192 and height in 16..8192, except that 0x0 alone is accepted; a caption
// may be 0 to 128 bytes, and threaded may only be 0 or 1.
TEST(ProjectConfig, ChecksAsOneTable) {
  const Case cases[] = {
      {"640x480", [](ConfigFields&) {}, 0},
      {"width 127", [](ConfigFields& f) { f.width = 127; }, 901020},
      {"width 128", [](ConfigFields& f) { f.width = 128; }, 0},
      {"width 8192 height 16", [](ConfigFields& f) { f.width = 8192, f.height = 16; }, 0},
      {"width 8193", [](ConfigFields& f) { f.width = 8193; }, 901020},
      {"height 15", [](ConfigFields& f) { f.height = 15; }, 901020},
      {"height 8193", [](ConfigFields& f) { f.height = 8193; }, 901020},
      {"negative width", [](ConfigFields& f) { f.width = -640; }, 901020},
      {"0x0 is the desktop", [](ConfigFields& f) { f.width = 0, f.height = 0; }, 0},
      {"0x600", [](ConfigFields& f) { f.width = 0, f.height = 600; }, 901020},
      {"caption 0 bytes", [](ConfigFields& f) { f.caption.clear(); }, 0},
      {"caption 128 bytes", [](ConfigFields& f) { f.caption.assign(128, 'c'); }, 0},
      {"caption 129 bytes", [](ConfigFields& f) { f.caption.assign(129, 'c'); }, 901000},
      {"threaded 0", [](ConfigFields& f) { f.threaded = 0; }, 0},
      {"threaded 1", [](ConfigFields& f) { f.threaded = 1; }, 0},
      {"threaded 2", [](ConfigFields& f) { f.threaded = 2; }, 901020},
  };
  for (const Case& c : cases) {
    // Each row starts from fresh defaults, so no edit carries over into the next row.
    ConfigFields f;
    c.edit(f);
    std::vector<uint8_t> data = make_config(f);
    ProjectConfig out;
    EXPECT_EQ(parse_project_configuration(data.data(), data.size(), 1920, 1080, out), c.error)
        << c.what;
  }
}

TEST(ProjectConfig, StoresFieldsAndDerivedValues) {
  ConfigFields f;
  f.width = 800;
  f.height = 600;
  f.threaded = 1;
  f.resizable = 0x101;  // only the low byte counts
  f.frame = 0;
  f.caption.clear();
  f.image_order[1] = 7;  // out of range: skipped, never an index
  f.sound_order[0] = 3;
  std::vector<uint8_t> data = make_config(f);
  ProjectConfig c;
  ASSERT_EQ(parse_project_configuration(data.data(), data.size(), 1920, 1080, c), 0);
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 600);
  EXPECT_TRUE(c.show_at_start);
  EXPECT_TRUE(c.threaded_frames);
  EXPECT_TRUE(c.resizable);
  EXPECT_EQ(c.window_frame, 0);
  // An empty caption is stored as a single space.
  EXPECT_EQ(c.caption, " ");
  EXPECT_EQ(c.image_ext_order[0], 1);
  EXPECT_EQ(c.image_ext_order[1], 0);
  EXPECT_EQ(c.image_ext_order[2], 3);
  EXPECT_EQ(c.sound_ext_order[0], 0);
  EXPECT_EQ(c.sound_ext_order[1], 2);
  // Width 800 and height 600 both give 1024, as texture_size_for maps 800 in TextureSizes.
  EXPECT_EQ(c.texture_width, 1024);
  EXPECT_EQ(c.texture_height, 1024);

  // A 0x0 size takes the desktop size passed to the parse, here 1366x768.
  f.width = f.height = 0;
  data = make_config(f);
  ASSERT_EQ(parse_project_configuration(data.data(), data.size(), 1366, 768, c), 0);
  EXPECT_EQ(c.width, 1366);
  EXPECT_EQ(c.height, 768);
}

// Pairs of size and expected texture side: the smallest power of two not below the size, at least
// 256 and at most 4096, so 257 gives 512 and 5000 gives 4096.
TEST(ProjectConfig, TextureSizes) {
  const int cases[][2] = {{16, 256},    {256, 256},   {257, 512},  {800, 1024},
                          {4096, 4096}, {5000, 4096}, {8192, 4096}};
  for (const auto& c : cases) EXPECT_EQ(texture_size_for(c[0]), c[1]) << c[0];
}

TEST(ProjectConfig, TruncatedFilesAreUnreadable) {
  ConfigFields f;
  f.caption = "caption";
  std::vector<uint8_t> data = make_config(f);
  ProjectConfig c;
  // Every cut: the fixed part, and a caption that runs past the end.
  for (size_t len = 0; len < data.size(); ++len) {
    EXPECT_EQ(parse_project_configuration(data.data(), len, 1920, 1080, c), 104010) << len;
  }
  EXPECT_EQ(parse_project_configuration(nullptr, 0, 1920, 1080, c), 104010);
}

}  // namespace
}  // namespace zv
