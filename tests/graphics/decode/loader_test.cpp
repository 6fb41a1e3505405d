// Loading pictures into layers through the decode thread, and the preload thread's cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "graphics/decode/picture_files.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/decode/zcg_format.h"
#include "graphics/layers/layer.h"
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

class Loader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    load_components();
    set_error_presenter([](int, const std::string&) {});
    dir = fs::temp_directory_path() / ("zv_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    set_resource_root(dir.string());
    start_picture_threads();
  }
  static void TearDownTestSuite() {
    stop_picture_threads();
    set_resource_root({});
    fs::remove_all(dir);
  }
  void SetUp() override {
    reset_error_state();
    engine().stop_requested.store(false);
    // A stop raised by an earlier test ends the preload thread, as it ends the engine's run, if
    // the thread looked at the flag before it was lowered: every test starts with fresh threads.
    stop_picture_threads();
    start_picture_threads();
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
  EXPECT_EQ(load_picture(a, "Broken"), 0);  // told, not a failed load
  EXPECT_EQ(first_error_code(), kErrNotBmp);
  EXPECT_EQ(a.width, 1);  // the failed decode leaves the empty picture
  EXPECT_EQ(a.loading, 0);
  ASSERT_EQ(load_picture(a, "GOOD.bmp"), 0);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.image.pixels[0], 0x11);
  EXPECT_EQ(a.image.pixels[3], 0xFF);
}

// Pictures that cannot be shown whole. A decode failure is told and the game goes on with what
// was decoded or the empty picture; a file that cannot be read stops the run, and the first
// report (what a dump records and what makes the exit status 2) says why.
TEST_F(Loader, FailuresAreToldAndOnlyUnreadableFilesStopTheRun) {
  std::vector<uint8_t> px(8 * 6 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 5 | 0x80);
  std::vector<uint8_t> zcg = write_zcg(px.data(), 8, 6, kZcgZlib);
  std::vector<uint8_t> damaged = zcg;
  for (size_t i = 56 + load_u32(&zcg[36]) + 2; i < zcg.size(); ++i) damaged[i] ^= 0x5A;
  std::vector<uint8_t> jpeg = test::read_fixture("jpeg_grey.jpg");
  size_t sos = 0;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    int result;
    int error;            // the first report, 0 for none
    int32_t width;        // of the layer afterwards
    size_t kept;          // leading bytes of px the layer shows
    const char* message;  // the start of the message told, if any
  } cases[] = {
      {"part2.zcg", damaged, 0, 0, 8, 8 * 3 * 4, "Uncompress Status Error 2."},
      {"noscan.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + sos), 0, 0, 1, 0, "JPEG"},
      {"cut.zcg", std::vector<uint8_t>(zcg.begin(), zcg.end() - 9), 0, kErrPictureDamaged, 1, 0,
       nullptr},
      {"huge.bmp", {}, 1, kErrUnreadable, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    reset_error_state();
    clear_picture_message();
    engine().stop_requested.store(false);
    empty_picture(a);
    put(c.file, c.bytes);
    // A loose file of 2 GiB, sparse: nothing is written or read.
    if (c.bytes.empty()) fs::resize_file(dir / c.file, uint64_t{1} << 31);
    EXPECT_EQ(load_picture(a, c.file), c.result);
    EXPECT_EQ(first_error_code(), c.error);
    EXPECT_EQ(first_error_fatal(), c.error != 0);
    EXPECT_EQ(engine().stop_requested.load(), c.error != 0);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(std::vector<uint8_t>(a.image.pixels, a.image.pixels + c.kept),
              std::vector<uint8_t>(px.begin(), px.begin() + c.kept));
    if (c.message) {
      EXPECT_EQ(last_picture_message().rfind(c.message, 0), 0u);
    }
    fs::remove(dir / c.file);
  }
}

TEST_F(Loader, PreloadedPicturesAreIndependentCopies) {
  put("shared.bmp", tagged_bmp(0x22));
  ASSERT_TRUE(enqueue_preload("shared", 0));
  ASSERT_TRUE(wait_preload_idle(5000));
  ASSERT_EQ(preload_group_names(0), std::vector<std::string>{"shared.bmp"});
  // The file is gone from the disk: loads now come from the cache only.
  fs::remove(dir / "shared.bmp");
  ASSERT_EQ(load_picture(a, "shared"), 0);
  ASSERT_EQ(load_picture(b, "shared"), 0);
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
  EXPECT_FALSE(enqueue_preload("x", -1));
  EXPECT_FALSE(enqueue_preload("x", 4));
}

TEST_F(Loader, TakingAnEvictedEntryFails) {
  EXPECT_FALSE(take_from_cache(a, 0, "nothing.bmp"));
  EXPECT_FALSE(take_from_cache(a, 7, "nothing.bmp"));
}

}  // namespace
}  // namespace zv
