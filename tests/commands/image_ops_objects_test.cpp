// IMAGE_PROCESS operations on whole objects through compiled scripts: exchanges, drawing onto B,
// the cross-fade's operands, crop to content, margins and region copies.
#include <filesystem>
#include <string>

#include "core/error_codes.h"
#include "object_script_fixture.h"

namespace zv {
namespace {

// Opens the layer image folder once for the whole suite, so each TearDown/SetUp pair inside a test
// still reads the same pictures (a4 and m4).
class ObjectOpsScript : public test::ObjectScriptTest {
 protected:
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_object_ops"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  static inline std::filesystem::path dir;
};

// Names of the children of W0 from bottom (drawn first) to top.
std::string drawing_order() {
  std::string out;
  ObjectNode* w0 = find_node(object_tree(TreeKind::Layers).root, "W0", FindMode::Exact, true);
  // Walks W0's children from first_child along next, putting a space after each name, so two
  // children give "b a ". If W0 is not found the result is empty.
  for (ObjectNode* c = w0 ? w0->first_child : nullptr; c; c = c->next) out += c->name + " ";
  return out;
}

TEST_F(ObjectOpsScript, ExchangeMakesEachPathFindTheOtherPicture) {
  // Each operation starts from a fresh fixture. On the first pass this TearDown/SetUp pair repeats
  // the fixture's own setup.
  for (const char* op : {"exchange", "exchange_all"}) {
    TearDown();
    SetUp();
    // Script variables are numbered from 1000 in declaration order: key_a is 1000, key_b 1001,
    // vis_a 1002 and w_a 1003.
    run_lines("int key_a = 0\nint key_b = 0\nint vis_a = 0\nint w_a = 0\n",
              "LAYER_IMAGE path=\"a\" order=1 file=\"a4\" visible=0\n"
              "LAYER_IMAGE path=\"b\" order=2 file=\"a4\" width=2 height=3\n"
              "IMAGE_PROCESS a=\"a\" b=\"b\" " +
                  std::string(op) +
                  "\n"
                  "LAYER_GET path=\"a\" order target=&key_a\n"
                  "LAYER_GET path=\"b\" order target=&key_b\n"
                  "LAYER_GET path=\"a\" visible target=&vis_a\n"
                  "LAYER_GET path=\"a\" width target=&w_a\n");
    expect_ok();
    ASSERT_NE(layer("W0/a"), nullptr);
    ASSERT_NE(layer("W0/b"), nullptr);
    // a was loaded 4 wide and b 2 wide, so a width of 2 here shows that the pictures, not just the
    // names, moved.
    EXPECT_EQ(layer("W0/a")->image.width, 2) << op;  // b's old picture
    EXPECT_EQ(layer("W0/b")->image.width, 4) << op;
    EXPECT_EQ(test::int_var(1003), 2) << op;
    // Drawing order follows the objects: what "a" now names is drawn above what "b" names.
    EXPECT_EQ(test::int_var(1000), 2) << op;
    EXPECT_EQ(test::int_var(1001), 1) << op;
    // b is listed first, so it is drawn first, which matches key_b reading order 1.
    EXPECT_EQ(drawing_order(), "b a ") << op;
    // The plain exchange leaves how a path is shown with the path; the full one moves it.
    EXPECT_EQ(test::int_var(1002), std::string(op) == "exchange" ? 0 : 1) << op;
  }
}

TEST_F(ObjectOpsScript, OperationsRefuseMissingOperandsAndRegions) {
  struct Case {
    const char* call;
    int code;
  } cases[] = {
      {"a=\"a\" exchange", kErrNeedsExchangeTarget},
      {"a=\"a\" b=\"b\" exchange x1=0", kErrRegionExchange},
      {"a=\"a\" draw", kErrNeedsDrawTarget},
      {"a=\"a\" b=\"b\" cross_fade v=128", kErrNeedsDrawTarget},  // C is needed too
      {"a=\"a\" diff_stamp", kErrNeedsDrawTarget},
      {"a=\"a\" copy", kErrNeedsCopyTarget},
      {"a=\"a\" crop v=16", kErrRange},
      {"a=\"a\" b=\"b\" draw_fade v=257", kErrRange},
  };
  // Each refusal gets a fresh fixture. a is always loaded 4 wide, so a width of 4 afterwards shows
  // the refused call left A alone.
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    run_lines("", "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\nIMAGE_PROCESS " +
                      std::string(c.call) + "\n");
    EXPECT_EQ(first_error_code(), c.code) << c.call;
    EXPECT_EQ(layer("W0/a")->image.width, 4) << c.call;
  }
}

TEST_F(ObjectOpsScript, DrawAndStampsLandOnBClipped) {
  // draw with x1=-2 y1=1 puts A's pixel (x, y) at (x-2, y+1) in B, and anything outside B's 3 x 3
  // is dropped. diff_stamp then writes the difference of a and c into c.
  run_lines("",
            "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\n"
            "LAYER_IMAGE path=\"b\" order=2 file=\"a4\" width=3 height=3\n"
            "LAYER_IMAGE path=\"c\" order=3 file=\"a4\"\n"
            "IMAGE_PROCESS a=\"a\" b=\"b\" draw x1=-2 y1=1\n"
            "IMAGE_PROCESS a=\"a\" b=\"c\" diff_stamp\n");
  expect_ok();
  const Layer* b = layer("W0/b");
  ASSERT_NE(b, nullptr);
  // B was loaded from the opaque a4, yet it reads has_alpha 1 after the draw.
  EXPECT_EQ(b->has_alpha, 1);
  // a's pixel (2, 0) (blue 20) lands at (0, 1); (3, 1) (blue 70) at (1, 2).
  EXPECT_EQ(pixel(b, 0, 1), 0xFF000014u);
  EXPECT_EQ(pixel(b, 1, 2), 0xFF000046u);
  // Identical pictures: every pixel of the difference is 0.
  EXPECT_EQ(pixel(layer("W0/c"), 2, 2), 0u);
}

TEST_F(ObjectOpsScript, CrossFadeMixesBAndCIntoTheOverlap) {
  // The region starts at a's (1, 1) and is as large as c, so only a's (1, 1) to (2, 2) change.
  // Blue 0x32 is 50, a4's pixel 5, which is (1, 1).
  run_lines("",
            "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\n"
            "LAYER_IMAGE path=\"b\" order=2 file=\"m4\"\n"
            "LAYER_IMAGE path=\"c\" order=3 file=\"a4\" width=2 height=2\n"
            "IMAGE_PROCESS a=\"a\" b=\"b\" c=\"c\" cross_fade v=999 x1=1 y1=1\n");
  expect_ok();
  const Layer* a = layer("W0/a");
  ASSERT_NE(a, nullptr);
  // v is clamped to 256, which gives c's pixels, over c's 2 x 2 only.
  EXPECT_EQ(pixel(a, 1, 1), 0xFF000000u);  // c's (0, 0)
  EXPECT_EQ(pixel(a, 2, 2), 0xFF000032u);  // c's (1, 1)
  EXPECT_EQ(pixel(a, 3, 3), 0xFF000096u);  // a's own
  // (0, 0) lies outside the region; a4's first pixel is blue 0.
  EXPECT_EQ(pixel(a, 0, 0), 0xFF000000u);
}

TEST_F(ObjectOpsScript, CropCutsToContentAndLeavesAPictureWithoutAny) {
  // margins x1=2 y2=3 make m 6 x 7. The crop with v=8 writes into "top" and keeps that size, and
  // the crop with v=15 w=0 on m removes exactly the added margins.
  run_lines("",
            "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\n"
            "IMAGE_PROCESS a=\"a\" crop v=15 w=255\n"
            "IMAGE_PROCESS a=\"a\" crop v=15 w=300\n"
            "LAYER_IMAGE path=\"m\" order=1 file=\"a4\"\n"
            "IMAGE_PROCESS a=\"m\" margins x1=2 y2=3\n"
            "IMAGE_PROCESS a=\"m\" b=\"top\" crop v=8 w=0\n"
            "IMAGE_PROCESS a=\"m\" crop v=15 w=0\n");
  expect_ok();
  EXPECT_EQ(layer("W0/a")->image.width, 4);
  EXPECT_EQ(layer("W0/a")->image.height, 4);
  const Layer* top = layer("W0/top");  // only the top edge moves: nothing to cut there
  EXPECT_EQ(top->image.width, 6);
  EXPECT_EQ(top->image.height, 7);
  const Layer* m = layer("W0/m");  // the margins are gone again
  EXPECT_EQ(m->image.width, 4);
  EXPECT_EQ(m->image.height, 4);
  // Back at 4 x 4, m's (1, 0) is again a4's pixel 1, blue 10 (0x0A).
  EXPECT_EQ(pixel(m, 1, 0), 0xFF00000Au);
}

TEST_F(ObjectOpsScript, MarginsGrowCutAndRefuseBadSizes) {
  // a grows 2 on the left and 1 on the right (4+2+1 = 7) and loses a row at the bottom (4-1 = 3).
  // a4's (1, 0) therefore moves to (3, 0).
  run_lines("",
            "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\n"
            "LAYER_IMAGE path=\"c\" order=2 file=\"a4\"\n"
            "IMAGE_PROCESS a=\"a\" margins x1=2 x2=1 y2=-1\n"
            "IMAGE_PROCESS a=\"c\" b=\"d\" margins x1=-1 y1=-1\n");
  expect_ok();
  const Layer* a = layer("W0/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->image.width, 7);
  EXPECT_EQ(a->image.height, 3);
  EXPECT_EQ(a->has_alpha, 1);
  EXPECT_EQ(pixel(a, 0, 0), kTransparentPixel);
  EXPECT_EQ(pixel(a, 3, 0), 0xFF00000Au);
  // Cutting one column and one row from c's left and top gives d a 3-wide picture with a4's (1, 1)
  // at (0, 0). Nothing was added, so has_alpha stays 0.
  const Layer* d = layer("W0/d");
  EXPECT_EQ(d->image.width, 3);
  EXPECT_EQ(d->has_alpha, 0);
  EXPECT_EQ(pixel(d, 0, 0), 0xFF000032u);  // a4's (1, 1)
  // x1=-4 would leave no width, and x1=8189 or y2=8189 would make a side 8193. Each bad value runs
  // in a fresh fixture.
  for (const char* bad : {"x1=-4", "x1=8189", "y2=8189", "x1=4294967296", "x2=-4294967296"}) {
    TearDown();
    SetUp();
    run_lines("", "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\nIMAGE_PROCESS a=\"a\" margins " +
                      std::string(bad) + "\nLAYER_IMAGE path=\"after\" order=1 file=\"a4\"\n");
    EXPECT_EQ(layer("W0/a")->image.width, 4) << bad;
    EXPECT_EQ(layer("W0/after"), nullptr) << bad << ": the thread's turn ends";
  }
}

TEST_F(ObjectOpsScript, RegionCopiesAreClippedToAAndB) {
  // The copy region 1..50 is clipped to b's 2 x 2, so only b's (1, 1) takes a's pixel.
  // copy_attributes starts at x=-3, is clipped to column 0, and begins at row 2.
  run_lines("",
            "LAYER_IMAGE path=\"a\" order=1 file=\"a4\" x=5 alpha=100\n"
            "LAYER_IMAGE path=\"b\" order=2 file=\"m4\" width=2 height=2\n"
            "LAYER_IMAGE path=\"c\" order=3 file=\"m4\" width=6 height=6\n"
            "IMAGE_PROCESS a=\"a\" b=\"b\" copy x1=1 y1=1 x2=50 y2=50\n"
            "IMAGE_PROCESS a=\"a\" b=\"c\" copy_attributes x1=-3 y1=2\n");
  expect_ok();
  const Layer* b = layer("W0/b");
  EXPECT_EQ(pixel(b, 1, 1), 0xFF000032u);  // a's (1, 1)
  EXPECT_EQ(pixel(b, 0, 1), 0xFF007728u);  // outside the region: b's own
  const Layer* c = layer("W0/c");
  // Blue 0x50 is 80, a4's pixel 8, which is (0, 2). A and C use the same coordinates.
  EXPECT_EQ(pixel(c, 0, 2), 0xFF000050u);  // a's (0, 2)
  EXPECT_EQ(pixel(c, 3, 3), 0xFF000096u);
  EXPECT_EQ(pixel(c, 0, 1), 0xFF007728u);  // above the region
  EXPECT_EQ(pixel(c, 4, 3), 0xFF000000u);  // beyond a's picture
  // copy_attributes also carries a's alpha 100 and x 5 over to c.
  EXPECT_EQ(c->alpha, 100);
  EXPECT_EQ(c->x, 5);
}

}  // namespace
}  // namespace zv
