// The layer image command as compiled scripts use it: operators and their bounds, refused canvas
// sizes, shared layers, masks copied into alpha, canvas resizing, and the damage a change records.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/layer_commands.h"
#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "script/zvs_run.h"
#include "storage/codecs.h"
#include "storage/loader.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test gets the layer commands registered again in SetUp. The layer-image folder is static
// and is opened once for the whole suite. The helpers put the given lines after a SYSTEM_START
// label and add END_PROGRAM, so every case runs as a whole program.
class LayerImageScript : public test::SourceRunTest {
 protected:
  // Opened once for the suite and closed in TearDownTestSuite, so every test and case in the suite
  // reads the same folder.
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_layer_image_script"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    install_layer_payloads();
    test::set_extra_commands(register_layer_commands);
  }
  // Runs the lines as the script's start, then ends the program.
  void run_lines(const std::string& lines, int frames = 1) {
    run("label SYSTEM_START\n" + lines + "END_PROGRAM\n", frames);
  }
  void start_lines(const std::string& lines) {
    // Only loads the program and runs no frames; the caller drives the frames, as
    // DamageFollowsChangesOnly does with its own per-frame resets.
    ASSERT_EQ(test::start_source(program_, "label SYSTEM_START\n" + lines + "END_PROGRAM\n"), 0);
  }
  // Looks the path up exactly from the root of the Layers tree. The group flag is passed on, so a
  // group such as W0/g is found only with it set. Returns null when nothing matches.
  static ObjectNode* node(const char* path, bool group = false) {
    return find_node(object_tree(TreeKind::Layers).root, path, FindMode::Exact, group);
  }
  static Layer* layer(const char* path) { return node_layer(node(path)); }
  static inline fs::path dir;
};

// A bounded argument is checked on its low 32 bits, and the command gets the value that passed.
TEST_F(LayerImageScript, BoundedArgumentsTakeTheirLow32Bits) {
  // 4294967301 is 2^32 + 5, so its low 32 bits are 5. That value passes alpha's bound check, and
  // it is the value the layer keeps.
  run("int big = 4294967301\nlabel SYSTEM_START\nLAYER_IMAGE path=\"a\" number=1 file=\"a4\" "
      "alpha=big\n"
      "END_PROGRAM\n");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  ASSERT_NE(layer("W0/a.1"), nullptr);
  EXPECT_EQ(layer("W0/a.1")->alpha, 5);
}

// Worked bounds from the cases. Alpha stays in 0..256: 200+100 and 200*2 give 256, and 200-250
// gives 0. Dividing by 0 leaves the value unchanged, and 200/3 truncates to 66. blend_mode 40
// stops at 18. tone stays in 0..0xFFFFFF. The order key stops at 1 when 5-10 would go below it.
// x100 follows x times 100, and setting x100=1099 truncates x to 10.
TEST_F(LayerImageScript, OperatorsStopAtTheirBounds) {
  using Get = std::function<int64_t(const Layer&)>;
  const Get alpha = [](const Layer& l) { return l.alpha; };
  const Get blend = [](const Layer& l) { return l.blend_mode; };
  const Get tone = [](const Layer& l) { return l.tone; };
  const Get x = [](const Layer& l) { return l.x; };
  const Get x100 = [](const Layer& l) { return l.x100; };
  // Ignores its argument and reads the tree node's order_key, because the order lives on the node
  // and not on the Layer.
  const Get key = [](const Layer&) { return node("W0/a.1")->order_key; };
  struct Case {
    const char* lines;
    Get get;
    int64_t want;
  } cases[] = {
      {"alpha=200\nLAYER_IMAGE path=\"a\" number=1 alpha+=100", alpha, 256},
      {"alpha=200\nLAYER_IMAGE path=\"a\" number=1 alpha-=250", alpha, 0},
      {"alpha=200\nLAYER_IMAGE path=\"a\" number=1 alpha*=2", alpha, 256},
      {"alpha=200\nLAYER_IMAGE path=\"a\" number=1 alpha/=0", alpha, 200},
      {"alpha=200\nLAYER_IMAGE path=\"a\" number=1 alpha/=3", alpha, 66},
      {"blend_mode=40", blend, 18},
      {"blend_mode=5\nLAYER_IMAGE path=\"a\" number=1 blend_mode-=9", blend, 0},
      {"tone=0x1FFFFFF", tone, 0xFFFFFF},
      {"tone=0xFFFF00\nLAYER_IMAGE path=\"a\" number=1 tone+=0x1000", tone, 0xFFFFFF},
      {"tone=5\nLAYER_IMAGE path=\"a\" number=1 tone-=9", tone, 0},
      {"order=5\nLAYER_IMAGE path=\"a\" number=1 order-=10", key, 1},
      {"x=7\nLAYER_IMAGE path=\"a\" number=1 x*=-3", x, -21},
      {"x=7\nLAYER_IMAGE path=\"a\" number=1 x*=-3", x100, -2100},
      {"x100=1099", x, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The first LAYER_IMAGE creates a.1 from a4 together with the case's first arguments. Any
    // later line in the case applies its operator to the values that now exist.
    run_lines(std::string("LAYER_IMAGE path=\"a\" number=1 file=\"a4\" ") + c.lines + "\n");
    EXPECT_EQ(first_error_code(), 0) << first_error_text();
    ASSERT_NE(layer("W0/a.1"), nullptr);
    EXPECT_EQ(c.get(*layer("W0/a.1")), c.want);
    // Clears the engine so that the next case creates a.1 again from scratch.
    test::reset_all();
  }
}

// Sizes come through the argument decoder's range check before the command sees them; a negative
// one never makes a canvas.
TEST_F(LayerImageScript, NegativeCanvasSizesAreRefused) {
  // Both cases use w = -4. The first uses it as the width of a new group. The second uses it as
  // the height when resizing the existing 4-wide layer a.
  const char* cases[] = {
      "LAYER_IMAGE path=\"g/\" order=1 width=w height=4\n",
      "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\nLAYER_IMAGE path=\"a\" file=\"a4\" width=4 "
      "height=w\n",
  };
  for (const char* lines : cases) {
    SCOPED_TRACE(lines);
    run("int w = -4\nlabel SYSTEM_START\n" + std::string(lines) + "END_PROGRAM\n");
    EXPECT_EQ(first_error_code(), 101000);
    EXPECT_EQ(node("W0/g", true), nullptr);
    // Only the second case creates a. Its image keeps width 4, so the refused resize leaves the
    // canvas as it was.
    if (Layer* l = layer("W0/a")) {
      EXPECT_EQ(l->image.width, 4);
    }
    test::reset_all();
  }
}

TEST_F(LayerImageScript, SharedLayersAndMasksCopiedIntoAlpha) {
  // b.2 shares a.1, so both paths resolve to one Layer with ref_count 2, and x=9 given through b
  // moves a. The mask m.3 is then copied into a's alpha channel.
  run_lines(
      "LAYER_IMAGE path=\"a\" number=1 file=\"a4\"\n"
      "LAYER_IMAGE path=\"b\" number=2 share=\"a.1\"\n"
      "LAYER_IMAGE path=\"b\" number=2 x=9\n"
      "LAYER_IMAGE path=\"m\" number=3 file=\"m4\"\n"
      "LAYER_IMAGE path=\"a\" number=1 alpha_mask=\"m.3\"\n");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  Layer* a = layer("W0/a.1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(layer("W0/b.2"), a);
  EXPECT_EQ(a->ref_count, 2);
  EXPECT_EQ(a->x, 9);  // changed through the other name
  EXPECT_EQ(a->has_alpha, 1);
  // There are 4 bytes per pixel, and 16 pixels are checked. Byte 3 takes the mask value i*10,
  // while byte 1 must still be 0.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(a->pixels->pixels[i * 4 + 3], uint8_t(i * 10)) << i;  // the mask's blue
    EXPECT_EQ(a->pixels->pixels[i * 4 + 1], 0) << i;                // colours kept
  }
  test::reset_all();

  // In the second run m2's size differs from a4's, so the copy is refused. The program is stopped,
  // and has_alpha stays 0.
  run_lines(
      "LAYER_IMAGE path=\"a\" number=1 file=\"a4\"\n"
      "LAYER_IMAGE path=\"m\" number=3 file=\"m2\"\n"
      "LAYER_IMAGE path=\"a\" number=1 alpha_mask=\"m.3\"\n");
  EXPECT_TRUE(stop_requested());  // a mask of another size stops the program
  EXPECT_EQ(layer("W0/a.1")->has_alpha, 0);
}

TEST_F(LayerImageScript, CanvasResizeKeepsTheTopLeftOnOpaqueBlack) {
  // Resizing a4 to 6x2 keeps only its first two rows. Columns 4 and 5 become 0xFF000000. A kept
  // pixel holds (y*4+x)*10 in its low byte, so (1,1) reads 0xFF000000 | 50.
  run_lines("LAYER_IMAGE path=\"a\" number=1 file=\"a4\" width=6 height=2\n");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  Layer* l = layer("W0/a.1");
  ASSERT_NE(l, nullptr);
  // The layer's own width follows the new canvas width along with the image.
  ASSERT_EQ(l->width, 6);
  ASSERT_EQ(l->image.width, 6);
  ASSERT_EQ(l->image.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      uint32_t want = x < 4 ? 0xFF000000u | uint32_t((y * 4 + x) * 10) : 0xFF000000u;
      EXPECT_EQ(load_u32(l->image.pixels + (y * 6 + x) * 4), want) << x << "," << y;
    }
  }
}

// Frame by frame: the first frame builds a group with a child, the second gives only values the
// child already has, the third moves it.
TEST_F(LayerImageScript, DamageFollowsChangesOnly) {
  start_lines(
      "LAYER_IMAGE path=\"g/\" order=1 width=64 height=48\n"
      "LAYER_IMAGE path=\"g/c\" order=1 file=\"m2\" x=4\n"
      "wait 1\n"
      "LAYER_IMAGE path=\"g/c\" alpha=256 x=4 visible=1 tone=0x808080 blend_mode=0\n"
      "wait 1\n"
      "LAYER_IMAGE path=\"g/c\" x=30\n"
      "wait 1\n");
  Layer* group = nullptr;
  // Before each frame this clears the per-frame state: the end-of-frame reset, the group's dirty
  // rect and layers_changed. Afterwards they show only what that frame changed. group is null on
  // the first call, because the group exists only once frame 1 has run.
  auto next_frame = [&] {
    end_of_frame_reset();
    if (group) group->dirty_rect = kEmptyRect;
    layers_changed = false;
    test::run_frames(1);
  };
  next_frame();
  ASSERT_EQ(first_error_code(), 0) << first_error_text();
  group = node_layer(node("W0/g", true));
  ASSERT_NE(group, nullptr);
  ASSERT_NE(layer("W0/g/c"), nullptr);
  // Frame 2 repeats values the child already has, so no change is recorded and the group's dirty
  // rect stays empty.
  next_frame();
  EXPECT_FALSE(layers_changed);
  EXPECT_TRUE(rect_empty(group->dirty_rect));
  // Frame 3 moves x from 4 to 30. The recorded damage runs from the old left edge, 4, to 31.
  next_frame();
  EXPECT_TRUE(layers_changed);
  EXPECT_EQ(layer("W0/g/c")->x, 30);
  EXPECT_EQ(group->dirty_rect.x1, 4);   // where it was
  EXPECT_EQ(group->dirty_rect.x2, 31);  // where it is now
}

}  // namespace
}  // namespace zv
