// The layer image command on the layer tree: creation, operators and bounds, sharing, masks,
// canvas sizes and damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/layers/layer.h"
#include "graphics/layers/layer_image.h"
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "storage/codecs.h"
#include "storage/loader.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test starts from fresh object roots, a cleared error state and a presenter that drops every
// message. It tears the trees down afterwards, so a node made in one test is never found in
// another, while the temporary folder is made once for the whole suite.
class LayerImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_layer_image"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    // Reset before every test because the tests read first_error_code, and an error left by an
    // earlier test would be reported in place of theirs.
    reset_error_state();
    set_error_presenter([](int, const std::string&) {});
    clear_picture_message();
    // Lowered here and in TearDown because SharedLayersAndAlphaFromAMask raises the stop flag on
    // purpose.
    engine().stop_requested.store(false);
    install_layer_payloads();
    // Roots are made after the payloads are installed; if they cannot be made, the test stops here
    // instead of running on a missing tree.
    ASSERT_EQ(create_object_roots(), 0);
  }
  void TearDown() override {
    destroy_object_trees();
    engine().stop_requested.store(false);
  }
  // Searches the Layers tree from its root for an exact path; group must be true to find a group
  // node such as "W0/g".
  static ObjectNode* node(const char* path, bool group = false) {
    return find_node(object_tree(TreeKind::Layers).root, path, FindMode::Exact, group);
  }
  // Passes on whatever node() found, which is null for a path that does not exist.
  static Layer* layer(const char* path) { return node_layer(node(path)); }
  // Loads file into image node `path` with order key 1.
  static int8_t image(const char* path, const char* file) {
    LayerImageArgs a;
    a.set(0, path);
    a.set(6, 1);
    a.set(46, file);
    return layer_image(a);
  }
  // Declared inline so the suite-wide path needs no separate definition.
  static inline fs::path dir;
};

// A key given in slot 1 becomes the name suffix and the order key: "bg" with 3 makes "W0/bg.3"
// with key 3. Slot 6 gives "fg" the same key 3 without a suffix.
TEST_F(LayerImage, CreatesNumberedNodesInKeyOrder) {
  LayerImageArgs a;
  a.set(0, "bg");
  a.set(1, 3);
  a.set(46, "a4");
  ASSERT_EQ(layer_image(a), 0);
  ASSERT_NE(node("W0/bg.3"), nullptr);
  EXPECT_EQ(node("W0/bg.3")->order_key, 3);
  EXPECT_EQ(layer("W0/bg.3")->width, 4);
  LayerImageArgs b;
  b.set(0, "fg");
  b.set(6, 3);
  b.set(46, "");
  ASSERT_EQ(layer_image(b), 0);
  EXPECT_EQ(node("W0/bg.3")->next, node("W0/fg"));  // equal keys go after
  EXPECT_EQ(layer("W0/fg")->width, 1);              // an empty name: the empty picture
}

TEST_F(LayerImage, CreationErrors) {
  struct Case {
    const char* what;
    LayerImageArgs args;
    int error;
  };
  // Built one by one because each case's arguments are filled in with set() after the case is
  // assigned.
  std::vector<Case> cases(5);
  cases[0] = {"no file, no share", {}, 101230};
  cases[0].args.set(0, "x");
  cases[0].args.set(6, 1);
  cases[1] = {"no key", {}, 100240};
  cases[1].args.set(0, "x");
  cases[1].args.set(46, "a4");
  cases[2] = {"share source missing", {}, 101250};
  cases[2].args.set(0, "x");
  cases[2].args.set(6, 1);
  cases[2].args.set(47, "nothing");
  cases[3] = {"file for a group", {}, 101280};
  cases[3].args.set(0, "g/");
  cases[3].args.set(6, 1);
  cases[3].args.set(46, "a4");
  cases[4] = {"negative group size", {}, 100243};
  cases[4].args.set(0, "g/");
  cases[4].args.set(6, 1);
  cases[4].args.set(9, -5);
  cases[4].args.set(10, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset per case, so that first_error_code reports this case's error and not the previous
    // case's.
    reset_error_state();
    EXPECT_EQ(layer_image(c.args), -1);
    EXPECT_EQ(first_error_code(), c.error);
    EXPECT_EQ(node("W0/x"), nullptr);
  }
  // With the command's error switch off a missing object is no error.
  reset_error_state();
  // Restored to 1 at the end of the test, so the switch does not stay off for later calls.
  set_error_switch(kCmdLayerImage, 0);
  EXPECT_EQ(layer_image(cases[0].args), 0);
  EXPECT_EQ(first_error_code(), 0);
  set_error_switch(kCmdLayerImage, 1);
}

// Each case sets field `id` to `start`, applies `value` with operator `op`, and compares the
// result. The wanted values show op 1 adding, op 2 subtracting and op 3 multiplying, with
// clamping: alpha 200+100 gives 256, 200-300 gives 0, and the order key 5*0 gives 1. x 7*3 gives
// 21 unclamped, and id 53 keeps -700.
TEST_F(LayerImage, OperatorsStopAtTheBounds) {
  ASSERT_EQ(image("a", "a4"), 0);
  Layer* l = layer("W0/a");
  struct Case {
    int id;
    int64_t start, value;
    uint8_t op;
    int64_t want;
  } cases[] = {
      {3, 200, 100, 1, 256},
      {3, 200, 300, 2, 0},
      {3, 200, 2, 3, 256},
      {3, 200, 0, 4, 200},
      {3, 200, 999, 0, 256},
      {3, 200, -4, 0, 0},
      {54, 0, 40, 0, 18},
      {8, 0, 0x1FFFFFF, 0, 0xFFFFFF},
      {8, 0xFFFF00, 0x1000, 1, 0xFFFFFF},
      {7, 100, 3, 3, 256},
      {50, 10, 20, 2, 0},
      {6, 5, 10, 2, 1},
      {6, 5, 0, 3, 1},
      {4, 7, 3, 3, 21},
      {53, 0, -700, 0, -700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " op " + std::to_string(c.op));
    LayerImageArgs set;
    set.set(0, "a");
    // No operator is given, so this is a plain set, and each case starts from a known value
    // whatever the previous case left.
    set.set(c.id, c.start);
    ASSERT_EQ(layer_image(set), 0);
    LayerImageArgs a;
    a.set(0, "a");
    a.set(c.id, c.value, c.op);
    ASSERT_EQ(layer_image(a), 0);
    // Id 53 falls through to the last branch and reads mask_softness.
    int64_t got = c.id == 3    ? l->alpha
                  : c.id == 54 ? l->blend_mode
                  : c.id == 8  ? l->tone
                  : c.id == 7  ? l->saturation
                  : c.id == 50 ? l->mask_level
                  : c.id == 6  ? node("W0/a")->order_key
                  : c.id == 4  ? l->x
                               : l->mask_softness;
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(LayerImage, PositionsInPixelsAndHundredths) {
  ASSERT_EQ(image("a", "a4"), 0);
  Layer* l = layer("W0/a");
  LayerImageArgs a;
  a.set(0, "a");
  // Slot 4 is in whole pixels and is kept in hundredths too: 10 becomes x100 1000.
  a.set(4, 10);
  ASSERT_EQ(layer_image(a), 0);
  EXPECT_EQ(l->x100, 1000);
  LayerImageArgs b;
  b.set(0, "a");
  // Slots 28 and 29 are in hundredths and round toward zero: 1099 gives x 10, and -250 gives y -2,
  // not -3.
  b.set(28, 1099);
  b.set(29, -250);
  ASSERT_EQ(layer_image(b), 0);
  EXPECT_EQ(l->x, 10);
  EXPECT_EQ(l->y, -2);
}

TEST_F(LayerImage, SharedLayersAndAlphaFromAMask) {
  ASSERT_EQ(image("a", "a4"), 0);
  LayerImageArgs s;
  s.set(0, "b");
  s.set(6, 2);
  s.set(47, "a");
  ASSERT_EQ(layer_image(s), 0);
  // Slot 47 makes "b" share the very Layer object of "a" instead of copying it, and the reference
  // count goes to 2.
  EXPECT_EQ(layer("W0/b"), layer("W0/a"));
  EXPECT_EQ(layer("W0/a")->ref_count, 2);

  ASSERT_EQ(image("m", "m4"), 0);
  LayerImageArgs m;
  m.set(0, "a");
  m.set(48, "m");
  ASSERT_EQ(layer_image(m), 0);
  Layer* l = layer("W0/a");
  EXPECT_EQ(l->has_alpha, 1);
  // m4's pixel i has blue i*10, and that blue becomes a's alpha: pixel 5 gets alpha 50.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(l->pixels->pixels[i * 4 + 3], uint8_t(i * 10));

  ASSERT_EQ(image("small", "m2"), 0);
  LayerImageArgs bad;
  bad.set(0, "a");
  bad.set(48, "small");
  // A 2 x 2 mask on a 4 x 4 layer is refused; the refusal raises the engine stop and records a
  // fatal first error.
  EXPECT_EQ(layer_image(bad), -1);
  EXPECT_TRUE(engine().stop_requested.load());
  EXPECT_FALSE(last_picture_message().empty());
  EXPECT_EQ(first_error_code(), 100310);  // the stop has its cause on record
  EXPECT_TRUE(first_error_fatal());
}

TEST_F(LayerImage, ResizeKeepsTheTopLeftOnOpaqueBlack) {
  LayerImageArgs a;
  a.set(0, "a");
  a.set(6, 1);
  a.set(46, "a4");
  // Slots 9 and 10 resize the 4 x 4 picture to 6 x 2. Only rows 0 and 1 survive, and columns 4 and
  // 5 are filled.
  a.set(9, 6);
  a.set(10, 2);
  ASSERT_EQ(layer_image(a), 0);
  Layer* l = layer("W0/a");
  ASSERT_EQ(l->width, 6);
  ASSERT_EQ(l->image.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Worked pixel: x 3, y 1 keeps blue (1*4+3)*10 = 70, giving 0xFF000046. x 4 and x 5 are
      // 0xFF000000.
      uint32_t want = x < 4 ? 0xFF000000u | uint32_t((y * 4 + x) * 10) : 0xFF000000u;
      EXPECT_EQ(load_u32(l->image.pixels + (y * 6 + x) * 4), want) << x << "," << y;
    }
  }
  LayerImageArgs one;
  one.set(0, "a");
  one.set(46, "a4");
  one.set(9, 6);
  // A width without a height is refused with 100243, the same code CreationErrors expects for a
  // negative group size.
  EXPECT_EQ(layer_image(one), -1);
  EXPECT_EQ(first_error_code(), 100243);
}

TEST_F(LayerImage, GroupsStartTransparentAndMovesDamageBothPlaces) {
  LayerImageArgs g;
  g.set(0, "g/");
  g.set(6, 1);
  g.set(9, 64);
  g.set(10, 48);
  ASSERT_EQ(layer_image(g), 0);
  Layer* gl = node_layer(node("W0/g", true));
  ASSERT_NE(gl, nullptr);
  ASSERT_EQ(gl->image.width, 64);
  // Every pixel's top byte is alpha, and each one must be 0.
  for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(load_u32(gl->image.pixels + i * 4) >> 24, 0u);

  ASSERT_EQ(image("g/c", "m2"), 0);
  // Frame state, the group's damage and the change flag are all cleared, so only the commands
  // below can set them.
  end_of_frame_reset();
  gl->dirty_rect = kEmptyRect;
  layers_changed = false;
  LayerImageArgs same;
  same.set(0, "g/c");
  same.set(3, 256);
  same.set(4, 0);
  ASSERT_EQ(layer_image(same), 0);
  // Alpha 256 and x 0 are the values the test expects the layer to already have, so the command
  // changes nothing.
  EXPECT_FALSE(layers_changed);  // nothing changed, nothing damaged

  LayerImageArgs move;
  move.set(0, "g/c");
  move.set(4, 30);
  ASSERT_EQ(layer_image(move), 0);
  EXPECT_TRUE(layers_changed);
  EXPECT_EQ(gl->dirty_rect.x1, 0);
  // m2 is 2 wide. Moving it from x 0 to x 30 damages columns 0-1 and 30-31, and the group's dirty
  // rectangle spans both: x1 0 to x2 31.
  EXPECT_EQ(gl->dirty_rect.x2, 31);
}

}  // namespace
}  // namespace zv
