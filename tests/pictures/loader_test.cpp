// Loading pictures into layers through the decode thread, and the preload thread's cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/layers/layer.h"
#include "pictures/picture_files.h"
#include "storage/codecs.h"
#include "storage/loader.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A 2 x 2 opaque BMP whose first pixel's blue byte is `tag`.
std::vector<uint8_t> tagged_bmp(uint8_t tag) {
  std::vector<uint8_t> px(16, 0x40);
  for (int i = 3; i < 16; i += 4) px[i] = 0xFF;
  px[0] = tag;
  return test::make_bmp(2, 2, 24, px);
}

// The suite starts the picture threads once and points the resource root at a per-process
// temporary directory. Each test then clears the per-test state.
class Loader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    load_components();
    // Errors are swallowed here so a failed load shows nothing, but they still reach
    // `first_error_code()`.
    set_error_presenter([](int, const std::string&) {});
    dir = fs::temp_directory_path() / ("zv_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    set_resource_root(dir.string());
    start_picture_threads();
  }
  static void TearDownTestSuite() {
    // The threads are stopped before the directory they read from is removed.
    stop_picture_threads();
    set_resource_root({});
    fs::remove_all(dir);
  }
  void SetUp() override {
    reset_error_state();
    engine().stop_requested.store(false);
    // Clearing the cache keeps entries preloaded by an earlier test from satisfying this test's
    // loads.
    clear_preload_cache();
  }
  void TearDown() override {
    for (Layer* l : {&a, &b}) {
      free_pixels(l->image);
      free_pixels(l->effect_buffer);
    }
    engine().stop_requested.store(false);
  }
  static void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  static inline fs::path dir;
  Layer a, b;
};

// A name that is empty or missing returns 0 and sets no error. The layer gets a 1 x 1 grey picture
// without alpha, whose `pixels` point at the layer's own image.
TEST_F(Loader, MissingOrEmptyNameGivesTheEmptyPicture) {
  for (const char* name : {"", "no/such/picture"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(load_picture(a, name), 0);
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.image_height, 1);
    EXPECT_EQ(a.has_alpha, 0);
    EXPECT_EQ(load_u32(a.image.pixels), 0x00808080u);
    EXPECT_EQ(a.pixels, &a.image);
  }
  EXPECT_EQ(first_error_code(), 0);
}

TEST_F(Loader, AFailedDecodeIsFollowedByAGoodOne) {
  put("broken.bmp", {'B', 'X', 0, 0});
  put("good.bmp", tagged_bmp(0x11));
  // "Broken" finds broken.bmp, and "GOOD.bmp" below finds good.bmp, so the lookup ignores case and
  // supplies the extension.
  EXPECT_EQ(load_picture(a, "Broken"), 1);
  EXPECT_EQ(first_error_code(), kErrNotBmp);
  EXPECT_EQ(a.width, 1);  // the failed load leaves the empty picture
  // A failed load must not leave the layer marked as loading.
  EXPECT_EQ(a.loading, 0);
  ASSERT_EQ(load_picture(a, "GOOD.bmp"), 0);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.image.pixels[0], 0x11);
  EXPECT_EQ(a.image.pixels[3], 0xFF);
}

TEST_F(Loader, PreloadedPicturesAreIndependentCopies) {
  put("shared.bmp", tagged_bmp(0x22));
  ASSERT_TRUE(enqueue_preload("shared", 0));
  ASSERT_TRUE(wait_preload_idle(5000));
  // A group records the resolved file name, not the name that was asked for.
  ASSERT_EQ(preload_group_names(0), std::vector<std::string>{"shared.bmp"});
  // The file is gone from the disk: loads now come from the cache only.
  fs::remove(dir / "shared.bmp");
  ASSERT_EQ(load_picture(a, "shared"), 0);
  ASSERT_EQ(load_picture(b, "shared"), 0);
  // Each load gets its own buffer. Changing a's copy leaves b's alone, and reloading b brings back
  // the cached 0x22.
  EXPECT_NE(a.image.pixels, b.image.pixels);
  a.image.pixels[0] = 0x99;
  EXPECT_EQ(b.image.pixels[0], 0x22);
  ASSERT_EQ(load_picture(b, "shared"), 0);
  EXPECT_EQ(b.image.pixels[0], 0x22);
}

TEST_F(Loader, The129thPreloadEvictsItsOwnGroupsOldestOnly) {
  for (int i = 0; i < 129; ++i) put("p" + std::to_string(i) + ".bmp", tagged_bmp(uint8_t(i)));
  put("other.bmp", tagged_bmp(0x33));
  ASSERT_TRUE(enqueue_preload("other", 2));
  for (int i = 0; i < 129; ++i) ASSERT_TRUE(enqueue_preload("p" + std::to_string(i), 1));
  ASSERT_TRUE(wait_preload_idle(20000));
  std::vector<std::string> names = preload_group_names(1);
  // Group 1 holds at most 128 entries, ordered from oldest to newest. Adding p128 pushed out p0,
  // while group 2 kept its entry.
  ASSERT_EQ(names.size(), 128u);
  EXPECT_EQ(names.front(), "p1.bmp");
  EXPECT_EQ(names.back(), "p128.bmp");
  EXPECT_EQ(preload_group_names(2), std::vector<std::string>{"other.bmp"});
  // A repeated request makes an entry the newest without decoding it again.
  ASSERT_TRUE(enqueue_preload("p1", 1));
  ASSERT_TRUE(wait_preload_idle(5000));
  names = preload_group_names(1);
  EXPECT_EQ(names.front(), "p2.bmp");
  EXPECT_EQ(names.back(), "p1.bmp");
}

TEST_F(Loader, RequestsForAGroupOutsideTheFourAreDropped) {
  // Only groups 0 to 3 are accepted.
  EXPECT_FALSE(enqueue_preload("x", -1));
  EXPECT_FALSE(enqueue_preload("x", 4));
}

TEST_F(Loader, TakingAnEvictedEntryFails) {
  // Both a name that is not cached and a group outside the four make the take fail.
  EXPECT_FALSE(take_from_cache(a, 0, "nothing.bmp"));
  EXPECT_FALSE(take_from_cache(a, 7, "nothing.bmp"));
}

}  // namespace
}  // namespace zv
