// A movie played by the engine itself, headless: the frame loop advances it on the virtual clock,
// so a screenshot after a second shows the movie's frame of that second, and one taken after the
// movie's end shows its last picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/decode/layer_image_folder.h"
#include "movie/movie_fixtures.h"
#include "test_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::put;
using test::slurp;

fs::path movie_game(const std::string& script) {
  fs::path dir = fs::temp_directory_path() / ("zv_movie_run_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  put(dir / "game.zvp",
      "title_id = zv-movie-run\ncaption = \"movie\"\nwidth = 128\nheight = 48\n"
      "show_window = 1\nsound = 0\nwindow_frame = 1\nimage_order = bmp png\n"
      "sound_order = ogg wav\nscript = main.zvs\n");
  put(dir / "main.zvs", script);
  put(dir / "blank.bmp", test::layer_image_bmp(64, 48));
  fs::copy_file(test::movie_dir() / "m420.ogv", dir / "m420.ogv");
  return dir;
}

int compile_and_run(const fs::path& dir, int frames) {
  return test::compile_and_run(dir, "zv-movie-run", frames);
}

// The frames within `range` of `around` whose reference picture the screenshot's left 64 x 48
// pixels show (within 2).
std::vector<int> frames_shown(const Picture& shot, int around, int range) {
  const auto bgra = test::read_bytes(test::movie_dir() / "m420.ogv.bgra");
  const auto pts = test::reference_frames(test::movie_dir() / "m420.ogv.pts");
  std::vector<int> out;
  for (int n = std::max(0, around - range); n <= std::min(89, around + range); ++n) {
    size_t k = 0;
    while (k + 1 < pts.size() && pts[k + 1] <= n) ++k;
    const uint8_t* ref = bgra.data() + k * 64 * 48 * 4;
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int i = 0; i < 64 * 4; ++i)
        if (i % 4 != 3)
          worst = std::max(worst, std::abs(shot.pixels[y * 128 * 4 + i] - ref[y * 64 * 4 + i]));
    if (worst <= 2) out.push_back(n);
  }
  return out;
}

TEST(MovieLayerRun, TheFrameLoopShowsTheClocksFrameAndEndsOnTheLast) {
  ASSERT_FALSE(test::movie_dir().empty()) << "ffmpeg could not make the movie fixtures";
  struct Case {
    int frames;  // engine frames of about 1/60 s
    int around;  // the movie frame expected near the end of the run
    int range;
  } cases[] = {{61, 30, 2}, {240, 89, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const fs::path dir = movie_game(
        "label SYSTEM_START\n"
        "LAYER_IMAGE path=\"mv\" number=1 file=\"blank\" order=1\n"
        "THEORA_PLAY path=\"mv\" number=1 file=\"m420.ogv\"\n"
        "loop\n  wait 60\nend\n");
    ASSERT_EQ(compile_and_run(dir, c.frames), 0) << slurp(dir / "stderr.txt");
    Picture shot;
    ASSERT_TRUE(test::read_screenshot(dir / "shot.png", shot));
    ASSERT_EQ(shot.width, 128);  // the movie's layer fills the left half
    ASSERT_EQ(shot.height, 48);
    EXPECT_FALSE(frames_shown(shot, c.around, c.range).empty());
    picture_free(shot);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace zv
