// The movie player drawing into layers on the headless clock: which frame each moment shows,
// copies clipped to the layer, layers deleted or replaced during play, answers without a movie,
// and starts that fail.
#include <gtest/gtest.h>

#include <cstring>

#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/layer.h"
#include "movie/movie_fixtures.h"
#include "movie/theora_player.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "storage/loader.h"

namespace zv {
namespace {

class TheoraPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::movie_dir().empty()) << "ffmpeg could not make the movie fixtures";
    platform::set_backend(platform::headless_backend());
    platform::headless_reset();
    reset_error_state();
    set_error_presenter([](int, const std::string&) {});
    set_resource_root(test::movie_dir().string());
    install_layer_payloads();
    ASSERT_EQ(create_object_roots(), 0);
  }
  void TearDown() override {
    theora_stop();
    set_windowed_movie_link({});
    destroy_object_trees();
    set_resource_root({});
    reset_error_state();
  }

  static ObjectNode* root() { return object_tree(TreeKind::Layers).root; }
  // An image layer W0/<name> of w x h pixels, all 0x11.
  static ObjectNode* layer_node(const std::string& name, int w, int h) {
    ObjectNode* n = create_node(root(), "W0/" + name, false, 1, TreeKind::Layers);
    Layer* l = create_layer(n);
    EXPECT_TRUE(alloc_pixels(l->image, w, h));
    std::memset(l->image.pixels, 0x11, l->image.bytes);
    l->width = l->image_width = w;
    l->height = l->image_height = h;
    layer_picture_changed(*l);
    return n;
  }
  static int8_t play(const std::string& path, const std::string& file) {
    TheoraPlayArgs a;
    a.has_path = !path.empty();
    a.path = path;
    a.has_file = true;
    a.file = file;
    a.screen_width = 640, a.screen_height = 480;
    return theora_play(a, "THEORA_PLAY");
  }
  static void at(uint32_t ms) {
    platform::sleep_until_tick(ms);
    theora_frame_step();
  }
  // The reference BGRA picture of frame n (the last coded picture at or before n).
  static std::vector<uint8_t> reference(const char* movie, int n, int w, int h) {
    const auto bgra = test::read_bytes(test::movie_dir() / (std::string(movie) + ".ogv.bgra"));
    const auto pts = test::reference_frames(test::movie_dir() / (std::string(movie) + ".ogv.pts"));
    size_t k = 0;
    while (k + 1 < pts.size() && pts[k + 1] <= n) ++k;
    const size_t bytes = size_t(w) * h * 4;
    return {bgra.begin() + bytes * k, bgra.begin() + bytes * (k + 1)};
  }
  // Largest difference between the layer's top-left w x h and a reference picture of width rw.
  static int difference(const Layer& l, const std::vector<uint8_t>& ref, int rw, int w, int h) {
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x)
        worst = std::max(worst, std::abs(pixel_row(l.image, y)[x] - ref[(y * rw) * 4 + x]));
    return worst;
  }
};

TEST_F(TheoraPlayer, TheClockChoosesTheFrameAndEndsTheMovie) {
  struct Step {
    uint32_t ms;
    int64_t frame;  // -1: the movie has ended
  };
  struct Case {
    const char* movie;
    std::vector<Step> steps;
  } cases[] = {
      {"m420", {{0, 0}, {1000, 30}, {1033, 30}, {1034, 31}, {2999, 89}, {3000, -1}}},
      {"m24", {{0, 0}, {1000, 24}, {1041, 24}, {1042, 25}, {2999, 71}, {3000, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    platform::headless_reset();
    ObjectNode* n = layer_node(c.movie, 64, 48);
    ASSERT_EQ(play(std::string(c.movie), std::string(c.movie) + ".ogv"), 0);
    std::vector<uint8_t> last;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.ms);
      at(s.ms);
      const Layer& l = *node_layer(n);
      if (s.frame < 0) {
        EXPECT_FALSE(theora_playing());
        // The layer keeps the last picture the movie drew.
        EXPECT_EQ(std::memcmp(l.image.pixels, last.data(), last.size()), 0);
        EXPECT_EQ(l.ref_count, 1);
        continue;
      }
      ASSERT_TRUE(theora_playing());
      EXPECT_EQ(theora_player_view().frame, s.frame);
      EXPECT_LE(difference(l, reference(c.movie, int(s.frame), 64, 48), 64, 64, 48), 2);
      last.assign(l.image.pixels, l.image.pixels + 64 * 48 * 4);
    }
  }
}

// Pictures smaller and larger than the movie: the copy covers the overlap only.
TEST_F(TheoraPlayer, CopiesOnlyTheOverlapOfMovieAndLayer) {
  struct Case {
    int w, h;
  } cases[] = {{32, 24}, {100, 60}, {64, 10}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ObjectNode* n = layer_node("c" + std::to_string(c.w), c.w, c.h);
    ASSERT_EQ(play(n->name, "m66.ogv"), 0);
    const Layer& l = *node_layer(n);
    const int ow = std::min(c.w, 66), oh = std::min(c.h, 50);
    EXPECT_LE(difference(l, reference("m66", 0, 66, 50), 66, ow, oh), 2);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (x >= ow || y >= oh) {
          ASSERT_EQ(pixel_row(l.image, y)[x * 4], 0x11) << x << "," << y;
        }
  }
}

// Run under the address sanitizer: no write may reach a freed picture.
TEST_F(TheoraPlayer, StopsDrawingIntoALayerDeletedOrReplaced) {
  using Change = void (*)(ObjectNode*);
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"deleted", [](ObjectNode* n) { delete_node(n); }},
      {"deleted during a walk",
       [](ObjectNode* n) {
         begin_tree_walk();
         delete_node(n);
         theora_frame_step();  // the node waits, dead, to be freed
         end_tree_walk();
         free_dead_nodes();
       }},
      {"given a new layer", [](ObjectNode* n) { create_layer(n); }},
      {"given a new picture",
       [](ObjectNode* n) {
         Layer& l = *node_layer(n);
         std::memset(l.image.pixels, 0x22, l.image.bytes);
         layer_picture_changed(l);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::headless_reset();
    ObjectNode* n = layer_node("m", 64, 48);
    ASSERT_EQ(play("m", "m420.ogv"), 0);
    at(100);
    ASSERT_EQ(theora_player_view().target, n);
    const int64_t pictures = theora_player_view().pictures;
    c.change(n);
    const Layer* now = node_layer(find_node(root(), "W0/m"));
    std::vector<uint8_t> before;
    if (now && now->image.pixels)
      before.assign(now->image.pixels, now->image.pixels + now->image.bytes);
    at(500);
    at(900);
    EXPECT_EQ(theora_player_view().target, nullptr);
    EXPECT_EQ(theora_player_view().pictures, pictures);
    EXPECT_TRUE(theora_playing());  // the movie runs on to its end, drawing nowhere
    if (now) {
      EXPECT_EQ(now->ref_count, 1);
      if (!before.empty()) {
        EXPECT_EQ(std::memcmp(now->image.pixels, before.data(), before.size()), 0);
      }
    }
    theora_stop();
    delete_node(find_node(root(), "W0/m"));
  }
}

// A layer shared by two nodes stays alive through the other one after the target's deletion.
TEST_F(TheoraPlayer, ASharedLayerOutlivesTheTargetNode) {
  ObjectNode* a = layer_node("a", 64, 48);
  ObjectNode* b = create_node(root(), "W0/b", false, 1, TreeKind::Layers);
  share_layer(b, node_layer(a));
  ASSERT_EQ(play("a", "m420.ogv"), 0);
  EXPECT_EQ(node_layer(b)->ref_count, 3);
  delete_node(a);
  EXPECT_EQ(node_layer(b)->ref_count, 1);
  at(1000);
  EXPECT_EQ(theora_player_view().pictures, 1);
}

TEST_F(TheoraPlayer, AnswersWithoutAMovieAreZeroAndCallNothing) {
  static int calls = 0;
  static int32_t width = 7, height = 9;
  WindowedMovieLink link;
  link.width = &width, link.height = &height;
  link.playing = [] { return ++calls, true; };
  link.volume = [] { return ++calls, int64_t{200}; };
  link.mpeg_kind = [](std::string_view) { return ++calls, int64_t{2}; };
  for (int selector : {0, 1, 3, 4}) EXPECT_EQ(theora_get(selector, "x.mpg"), 0) << selector;
  set_windowed_movie_link(link);
  EXPECT_EQ(theora_get(1, {}), 0);
  EXPECT_EQ(calls, 0);
  // The windowed player's answers and the shared size settings come through its link.
  EXPECT_EQ(theora_get(0, {}), 1);
  EXPECT_EQ(theora_get(2, {}), 9);
  EXPECT_EQ(theora_get(3, {}), 200);
  EXPECT_EQ(theora_get(4, "x.mpg"), 2);
  TheoraPlayArgs a;
  a.width_given = a.height_given = true;
  a.width = 3, a.width_op = 1;
  a.height = 2, a.height_op = 3;
  EXPECT_EQ(theora_play(a, "THEORA_PLAY"), 0);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(height, 18);
}

// The Vorbis stream comes first in the file; the player picks the Theora one and answers the
// sound position from the clock, bounded by the sound's length.
TEST_F(TheoraPlayer, ChoosesTheTheoraStreamAndAnswersTheSoundPosition) {
  ObjectNode* n = layer_node("m", 64, 48);
  ASSERT_EQ(play("m", "mav.ogv"), 0);
  EXPECT_LE(difference(*node_layer(n), reference("mav", 0, 64, 48), 64, 64, 48), 2);
  at(500);
  EXPECT_EQ(theora_get(1, {}), 22050);
  EXPECT_EQ(theora_get(2, {}), 480);  // the size settings went back to the screen's
  at(999);
  EXPECT_LE(theora_get(1, {}), 44100);
}

TEST_F(TheoraPlayer, FailedStartsLeaveNothingBehind) {
  ObjectNode* n = layer_node("m", 64, 48);
  // Damaged headers: nothing plays, the layer holds no extra reference.
  EXPECT_EQ(play("m", "headers.ogv"), 0);
  EXPECT_FALSE(theora_playing());
  EXPECT_EQ(node_layer(n)->ref_count, 1);
  EXPECT_EQ(theora_get(1, {}), 0);
  // A file that is not there is passed over silently and leaves a playing movie alone.
  ASSERT_EQ(play("m", "m420.ogv"), 0);
  EXPECT_EQ(play("m", "none.ogv"), 0);
  EXPECT_TRUE(theora_playing());
  EXPECT_EQ(first_error_code(), 0);
  // A missing layer is reported; the movie that plays goes on.
  EXPECT_EQ(play("gone", "m420.ogv"), -1);
  EXPECT_EQ(first_error_code(), 101250);
  EXPECT_TRUE(theora_playing());
  // A cut-off movie plays its whole frames and ends at its last one.
  ASSERT_EQ(play("m", "cut.ogv"), 0);
  const int64_t total = theora_player_view().total_frames;
  ASSERT_GT(total, 0);
  at(static_cast<uint32_t>(total * 1000 / 30 - 1));
  EXPECT_TRUE(theora_playing());
  at(static_cast<uint32_t>(total * 1000 / 30 + 34));
  EXPECT_FALSE(theora_playing());
  EXPECT_EQ(node_layer(n)->ref_count, 1);
}

}  // namespace
}  // namespace zv
