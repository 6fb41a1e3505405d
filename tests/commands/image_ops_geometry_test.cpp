// IMAGE_PROCESS resize, rotation and blur selectors run by compiled scripts on a 4 x 4 picture:
// the new size's range (checked in 64 bits), where the result goes (A, B's own picture, a region
// sized picture), `has_alpha`, and the arguments each operation refuses.
#include <cstring>
#include <filesystem>
#include <string>

#include "commands/layer_commands.h"
#include "commands/text_commands.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "script/program.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

class GeometryScript : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_image_geometry"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    install_layer_payloads();
    test::set_extra_commands([] {
      register_layer_commands();
      register_text_commands();
    });
  }
  // A fresh run of the lines after a 4 x 4 opaque picture was shown as "a".
  void run_lines(const std::string& lines) {
    test::reset_all();
    run("label SYSTEM_START\nLAYER_IMAGE path=\"a\" order=1 file=\"a4\"\n" + lines +
        "END_PROGRAM\n");
  }
  static Layer* layer(const char* path) {
    return node_layer(find_node(object_tree(TreeKind::Layers).root, path, FindMode::Exact, false));
  }
  static inline std::filesystem::path dir;
};

TEST_F(GeometryScript, ResizeSizesAreCheckedBeforeAnythingIsAllocated) {
  struct Case {
    const char* args;
    int error;
    int width, height;  // A's size afterwards
  };
  for (const Case& c : {
           Case{"width=0 height=10", 101000, 4, 4},
           Case{"width=8192 height=1", 0, 8192, 1},
           Case{"width100=819300 height=100", 101000, 4, 4},
           Case{"width=3 height=4611686018427387904", 101000, 4, 4},
           Case{"width100=250 height100=199", 0, 2, 1},
           Case{"width=2 height=2 x2_100=0 x1_100=100", 101000, 4, 4},
           // A source rectangle far beyond the picture: only its first pixels see anything.
           Case{"width=5 height=4 x2_100=9000000000000000", 0, 5, 4},
       }) {
    for (const char* filter :
         {"resize_nearest", "resize_bilinear", "resize_bicubic", "resize_pool", "resize_filter"}) {
      run_lines(std::string("IMAGE_PROCESS a=\"a\" ") + filter + " " + c.args + "\n");
      EXPECT_EQ(first_error_code(), c.error)
          << filter << " " << c.args << ": " << first_error_text();
      ASSERT_NE(layer("W0/a"), nullptr);
      EXPECT_EQ(layer("W0/a")->image.width, c.width) << filter << " " << c.args;
      EXPECT_EQ(layer("W0/a")->image_height, c.height) << filter << " " << c.args;
    }
  }
}

// B's own picture takes the result when it has the new size, or when it may be reused and is
// larger both ways; otherwise B gets a new picture. has_alpha follows A.
TEST_F(GeometryScript, ResizeIntoB) {
  struct Case {
    const char* b_setup;
    const char* size;
    bool same_buffer;
  };
  for (const Case& c : {
           Case{"LAYER_IMAGE path=\"b\" order=2 file=\"a4\"\n", "width=4 height=4", true},
           Case{"LAYER_IMAGE path=\"b\" order=2 file=\"a4\" reuse_buffer=1\n", "width=2 height=3",
                true},
           Case{"LAYER_IMAGE path=\"b\" order=2 file=\"a4\"\n", "width=2 height=3", false},
           Case{"LAYER_IMAGE path=\"b\" order=2 file=\"a4\" reuse_buffer=1\n", "width=4 height=3",
                false},
       }) {
    test::reset_all();
    ASSERT_EQ(test::start_source(program_, std::string("label SYSTEM_START\nLAYER_IMAGE path=\"a\" "
                                                       "order=1 file=\"a4\"\n") +
                                               c.b_setup +
                                               "wait 1\nIMAGE_PROCESS a=\"a\" b=\"b\" "
                                               "resize_bilinear " +
                                               c.size + "\nEND_PROGRAM\n"),
              0);
    test::run_frames(1);
    ASSERT_NE(layer("W0/b"), nullptr);
    const uint8_t* before = layer("W0/b")->image.pixels;
    test::run_frames(3);
    expect_ok();
    Layer* b = layer("W0/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->image.pixels == before, c.same_buffer) << c.b_setup << c.size;
    EXPECT_EQ(b->has_alpha, layer("W0/a")->has_alpha);
    EXPECT_EQ(layer("W0/a")->image_width, 4);  // A untouched
    const int w = c.size[6] - '0', h = c.size[15] - '0';
    EXPECT_EQ(b->width, w);
    EXPECT_EQ(b->image_height, h);
    // The corners sample A's corners exactly.
    uint32_t a0, b0;
    std::memcpy(&a0, layer("W0/a")->image.pixels, 4);
    std::memcpy(&b0, b->image.pixels, 4);
    EXPECT_EQ(a0, b0);
  }
}

TEST_F(GeometryScript, RotationKeepsOrSetsHasAlpha) {
  struct Case {
    const char* args;
    int error;
    int has_alpha;
  };
  for (const Case& c : {
           Case{"rotate v=180", 0, 0},
           Case{"rotate=2 v=-360", 0, 0},
           Case{"rotate v=90", 0, 1},
           Case{"rotate_fixed v=540", 0, 0},
           Case{"rotate_fixed v=30", 0, 1},
           Case{"rotate=3 v=90", 101000, 0},
           Case{"rotate v=90 x1=1", 101282, 0},
           Case{"rotate_fixed v=90 y2=2", 101282, 0},
       }) {
    run_lines(std::string("IMAGE_PROCESS a=\"a\" ") + c.args + "\n");
    EXPECT_EQ(first_error_code(), c.error) << c.args << ": " << first_error_text();
    EXPECT_EQ(layer("W0/a")->has_alpha, c.has_alpha) << c.args;
    EXPECT_EQ(layer("W0/a")->image_width, 4);
  }
  // A half turn moves the first pixel to the last.
  run_lines("IMAGE_PROCESS a=\"a\" b=\"b\" rotate_fixed v=180\n");
  uint32_t first, last;
  std::memcpy(&first, layer("W0/a")->image.pixels, 4);
  std::memcpy(&last, layer("W0/b")->image.pixels + 15 * 4, 4);
  EXPECT_EQ(first, last);
}

TEST_F(GeometryScript, BlursWorkOnTheRegion) {
  struct Case {
    const char* args;
    int error;
    const char* out;
    int width, height;
  };
  for (const Case& c : {
           Case{"a=\"a\" blur50 v=2 x1=1 x2=2 y1=0 y2=2", 0, "W0/a", 2, 3},
           Case{"a=\"a\" b=\"b\" blur47 v=0", 0, "W0/b", 4, 4},
           Case{"a=\"a\" b=\"b\" blur51 v=3 w=0xFF0000 x1=2", 0, "W0/b", 2, 4},
           Case{"a=\"a\" blur48 v=257", 101000, "W0/a", 4, 4},
           Case{"a=\"a\" blur52 x1=3 x2=1", 101000, "W0/a", 4, 4},
       }) {
    run_lines(std::string("IMAGE_PROCESS ") + c.args + "\n");
    EXPECT_EQ(first_error_code(), c.error) << c.args << ": " << first_error_text();
    ASSERT_NE(layer(c.out), nullptr) << c.args;
    EXPECT_EQ(layer(c.out)->image.width, c.width) << c.args;
    EXPECT_EQ(layer(c.out)->image.height, c.height) << c.args;
  }
}

}  // namespace
}  // namespace zv
