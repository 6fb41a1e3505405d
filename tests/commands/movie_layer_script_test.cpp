// The movie commands as compiled scripts use them: a movie starts in a layer with its first
// picture, the answers reach variables, the size settings follow their operators, a missing layer
// is reported, and the stop command ends the movie.
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/layer_commands.h"
#include "commands/movie_layer_commands.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "movie/movie_fixtures.h"
#include "movie/theora_player.h"
#include "script/project_config.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class MovieLayerScript : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() {
    dir = test::open_layer_image_folder("zv_movie_layer_script");
    if (!test::movie_dir().empty()) fs::copy_file(test::movie_dir() / "m420.ogv", dir / "m420.ogv");
    std::ofstream(dir / "c64.bmp", std::ios::binary) << [] {
      const auto b = test::layer_image_bmp(64, 48);
      return std::string(b.begin(), b.end());
    }();
  }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    ASSERT_FALSE(test::movie_dir().empty()) << "ffmpeg could not make the movie fixtures";
    install_layer_payloads();
    test::set_extra_commands([] {
      register_layer_commands();
      register_movie_layer_commands();
    });
  }
  void TearDown() override {
    theora_stop();
    test::SourceRunTest::TearDown();
  }
  static Layer* layer(const char* path) {
    return node_layer(find_node(object_tree(TreeKind::Layers).root, path));
  }
  static inline fs::path dir;
};

TEST_F(MovieLayerScript, PlaysIntoALayerAndAnswers) {
  run("int playing = 5\nint height\nint sample = 5\n"
      "label SYSTEM_START\n"
      "LAYER_IMAGE path=\"mv\" number=1 file=\"c64\" order=1\n"
      "THEORA_PLAY path=\"mv\" number=1 file=\"M420.OGV\" height=300\n"
      "THEORA_PLAY height+=20\n"
      "THEORA_GET playing=1 target=playing\n"
      "THEORA_GET height=1 target=height\n"
      "THEORA_GET sample=1 target=sample\n"
      "END_PROGRAM\n");
  expect_ok();
  ASSERT_TRUE(theora_playing());
  EXPECT_EQ(test::int_var(1000), 0);  // the windowed player's flag: none plays
  EXPECT_EQ(test::int_var(1001), 320);
  EXPECT_EQ(test::int_var(1002), 0);  // a movie without sound
  EXPECT_EQ(movie_width_setting(), project_config().width);
  const Layer* l = layer("W0/mv.1");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ref_count, 2);  // the node's and the player's
  EXPECT_EQ(theora_player_view().pictures, 1);
  EXPECT_NE(l->image.pixels[4], 10);  // the bitmap's second pixel is gone under the movie's
}

TEST_F(MovieLayerScript, StopsAndReportsAMissingLayer) {
  run("label SYSTEM_START\n"
      "LAYER_IMAGE path=\"mv\" number=1 file=\"c64\" order=1\n"
      "THEORA_PLAY path=\"mv\" number=1 file=\"m420.ogv\"\n"
      "THEORA_STOP\n"
      "THEORA_STOP\n"
      "END_PROGRAM\n");
  expect_ok();
  EXPECT_FALSE(theora_playing());
  EXPECT_EQ(layer("W0/mv.1")->ref_count, 1);
  run("label SYSTEM_START\nTHEORA_PLAY path=\"nothing\" file=\"m420.ogv\"\nEND_PROGRAM\n");
  EXPECT_EQ(first_error_code(), 101250);
  EXPECT_FALSE(theora_playing());
}

}  // namespace
}  // namespace zv
