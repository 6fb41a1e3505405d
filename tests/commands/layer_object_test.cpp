// The layer object commands through compiled scripts: attribute and pixel reads, group queries,
// deletion (groups, shared layers, names reused), and image sheets shown entry by entry.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "display/windows.h"
#include "graphics/decode/image_sheet.h"
#include "graphics/decode/sheet_files.h"
#include "graphics/layers/layer_delete.h"
#include "object_script_fixture.h"
#include "test_files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class LayerObjects : public test::ObjectScriptTest {
 protected:
  static void SetUpTestSuite() {
    dir = test::open_layer_image_folder("zv_layer_objects");
    // These values are stored with the sheet. LAYER_SHEET_INFO later reads value4 as values[0]
    // (40) and value6 as values[2] (-60).
    const int32_t values[3] = {40, 50, -60};
    std::vector<SheetPart> parts(2);
    // Entry 0 is 16 x 8 and its alpha is 0 on the left half. Entry 1 is 8 x 16 and fully opaque.
    // The tests tell the two entries apart by width.
    parts[0].colour = test::make_jpeg(16, 8, 3, [](int, int) { return 0xFF0000u; });
    parts[0].alpha = test::make_jpeg(16, 8, 1, [](int x, int) { return x < 8 ? 0u : 255u; });
    parts[1].colour = test::make_jpeg(8, 16, 3, [](int, int) { return 0x0000FFu; });
    parts[1].alpha = test::make_jpeg(8, 16, 1, [](int, int) { return 255u; });
    test::put(dir / "two.zsh", write_image_sheet(parts, true, values));
    // A sheet with no entries: showing it must leave the layer's picture as it was.
    test::put(dir / "none.zsh", write_image_sheet({}, false, values));
    std::vector<uint8_t> bad = write_image_sheet(parts, true, values);
    bad[8 * 4 + 3] = 0x40;  // entry 0's offset far past the end
    test::put(dir / "bad.zsh", bad);
  }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  static inline fs::path dir;
};

TEST_F(LayerObjects, GetReadsAttributesAndPixelsInOrder) {
  struct Case {
    const char* query;
    int64_t want;
  } cases[] = {
      {"exists", 1},
      {"visible", 0},
      {"alpha", 200},
      {"x", 3},
      {"y", 4},
      {"order", 5},
      {"mask_level", 100},
      {"mask_softness", 7},
      {"blend_mode", 3},
      {"width", 4},
      {"height", 4},
      {"scale_x", 50},
      {"extra3", 9},
      {"user_value1", 11},
      {"user_value2", 12},
      {"visible alpha", 0},       // the first selector in the command's order decides
      {"x alpha", 200},           // alpha comes before x
      {"pixel=1 px=1 py=0", 10},  // blue 10, green 0, red 0
      {"pixel=1 px=3 py=3", 150},
      {"pixel=1 px=-1 py=0", -1},  // outside the picture
      {"pixel=1 px=4 py=0", -1},
      {"edge=1 px=1", 0},  // top row with content
      {"edge=1 px=4", 3},  // rightmost column
      {"edge=1 px=1 py=255", -1},
      {"edge=1 px=9", 0},  // no such mode
      {"window_colour=1 px=4 py=4", 10},
      {"window_colour=0 px=6 py=7", 150},  // window 0 counts as 1
      {"window_alpha=1 px=4 py=4", 255},
      {"window_test=1 px=4 py=4", 1},
      {"window_colour=1 px=2 py=4", -1},   // left of the object
      {"window_colour=1 px=99 py=4", -1},  // outside the window
      {"", 0},
  };
  // Each case gets its own variable r<k>, starting at -99 so that a target the command never
  // writes would show. r<k> becomes int variable 1000+k.
  std::string decl, lines =
                        "LAYER_IMAGE path=\"a\" number=1 file=\"a4\" order=5 x=3 y=4 alpha=200 "
                        "visible=0 blend_mode=3 mask_level=100 mask_softness=7 user_value1=11 "
                        "user_value2=12 scale_x=50 extra3=9\n";
  for (size_t k = 0; k < std::size(cases); ++k) {
    decl += "int r" + std::to_string(k) + " = -99\n";
    lines += "LAYER_GET path=\"a\" number=1 " + std::string(cases[k].query) + " target=&r" +
             std::to_string(k) + "\n";
  }
  // Declared after the cases, so these take the next numbers, shared across types: gone is after,
  // gone_real after+1, and the three texts after+2 to after+4.
  decl +=
      "int gone = -99\nreal gone_real = 5.5\ntext gone_text = \"x\"\ntext mask = \"x\"\ntext "
      "no_answer = \"x\"\n";
  lines +=
      "LAYER_GET path=\"b\" exists target=&gone\nLAYER_GET path=\"b\" x target=&gone_real\n"
      "LAYER_GET path=\"b\" mask_name target=&gone_text\n"
      "LAYER_GET path=\"a\" number=1 mask_name target=&mask\n"
      "LAYER_GET path=\"a\" number=1 target=&no_answer\n";
  // The object sits at x=3 y=4 in a 20 x 20 window. Window (4, 4) is therefore object pixel (1,
  // 0), blue 10, and window (6, 7) is (3, 3), blue 150.
  window_record(0).screen_width = 20;
  window_record(0).screen_height = 20;
  run_lines(decl, lines);
  // The window record is reset right after the run so later tests start from the default record.
  window_record(0) = WindowRecord{};
  expect_ok();
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(test::int_var(1000 + static_cast<int>(k)), cases[k].want) << cases[k].query;
  const int after = 1000 + static_cast<int>(std::size(cases));
  // Queries on the missing "b" clear each target to its type's zero.
  EXPECT_EQ(test::int_var(after), 0);
  EXPECT_EQ(test::real_var(after + 1), 0.0);
  EXPECT_EQ(test::text_var(after + 2), "");
  EXPECT_EQ(test::text_var(after + 3), "");
  EXPECT_EQ(test::text_var(after + 4), "");  // no selector: cleared by the variable's type
}

TEST_F(LayerObjects, GroupQueriesCountFromTheTopAndStayInBounds) {
  // g holds low (order 1), the group mid (order 2) and top (order 3). n counts from the top, so
  // n=1 is top, n=2 is mid and n=3 is low. n=4 and n=-3 are out of range.
  run_lines(
      "int count = 0\ntext top = \"\"\ntext past = \"x\"\nint flag = 0\nint past_flag = 0\n"
      "int found = 0\nint found_from = 0\nint none = 0\nint on_image = 0\n",
      "LAYER_IMAGE path=\"g/\" order=1 width=8 height=8\n"
      "LAYER_IMAGE path=\"g/low\" order=1 file=\"a4\" user_value1=7 user_value2=1\n"
      "LAYER_IMAGE path=\"g/mid/\" order=2 width=2 height=2\n"
      "LAYER_IMAGE path=\"g/top\" order=3 file=\"a4\" user_value1=7 user_value2=2\n"
      "LAYER_GET path=\"g/\" child_count target=&count\n"
      "LAYER_GET path=\"g/\" child_name n=1 target=&top\n"
      "LAYER_GET path=\"g/\" child_name n=4 target=&past\n"
      "LAYER_GET path=\"g/\" child_is_group n=2 target=&flag\n"
      "LAYER_GET path=\"g/\" child_is_group n=-3 target=&past_flag\n"
      "LAYER_GET path=\"g/\" find_child user_value1=7 target=&found\n"
      "LAYER_GET path=\"g/\" find_child user_value1=7 n=2 target=&found_from\n"
      "LAYER_GET path=\"g/\" find_child user_value1=7 user_value2=5 target=&none\n"
      "LAYER_GET path=\"g/top\" child_count target=&on_image\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 3);
  EXPECT_EQ(test::text_var(1001), "top");
  EXPECT_EQ(test::text_var(1002), "");
  EXPECT_EQ(test::int_var(1003), 1);
  EXPECT_EQ(test::int_var(1004), -1);
  EXPECT_EQ(test::int_var(1005), 1);
  // find_child with n=2 starts its search at mid and finds low at position 3. user_value1=7 alone
  // finds top first.
  EXPECT_EQ(test::int_var(1006), 3);
  EXPECT_EQ(test::int_var(1007), -1);
  EXPECT_EQ(test::int_var(1008), 0);  // not a group: no selector answers
}

TEST_F(LayerObjects, QueriesWithBadParametersAreRefused) {
  struct Case {
    const char* query;
    int code;
  } cases[] = {
      {"pixel=1 px=1", kErrPixelQuery},
      {"pixel=1 py=1", kErrPixelQuery},
      {"window_colour=4", kErrRange},
      {"window_alpha=-1", kErrRange},
  };
  // Each case runs in a fresh fixture. pixel needs both px and py, and window_colour=4 and
  // window_alpha=-1 fall outside the accepted window numbers.
  for (const Case& c : cases) {
    run_lines("int r = 0\n", "LAYER_IMAGE path=\"a\" order=1 file=\"a4\"\nLAYER_GET path=\"a\" " +
                                 std::string(c.query) + " target=&r\n");
    EXPECT_EQ(first_error_code(), c.code) << c.query;
    TearDown();
    SetUp();
  }
}

// Collects the path of each node the delete hook reports, in call order.
std::vector<std::string> g_told;
void remember(ObjectNode* node) {
  g_told.push_back(node_path(node));
}

TEST_F(LayerObjects, DeletingAGroupTakesItsDescendantsAndFreesTheName) {
  g_told.clear();
  // The hook is removed before the checks so that later tests record nothing.
  add_layer_delete_hook(remember);
  run_lines("int again = 0\nint shared_w = 0\n",
            "LAYER_IMAGE path=\"g/\" order=1 width=8 height=8\n"
            "LAYER_IMAGE path=\"g/sub/\" order=1 width=4 height=4\n"
            "LAYER_IMAGE path=\"g/sub/leaf\" order=1 file=\"a4\"\n"
            "LAYER_IMAGE path=\"g/pic\" order=2 file=\"a4\"\n"
            "LAYER_IMAGE path=\"copy\" order=3 share=\"g/pic\"\n"
            "LAYER_DELETE path=\"g/\"\n"
            "LAYER_DELETE path=\"never\"\n"
            "LAYER_IMAGE path=\"g/\" order=1 width=2 height=2\n"
            "LAYER_GET path=\"g/\" exists target=&again\n"
            "LAYER_GET path=\"copy\" width target=&shared_w\n");
  remove_layer_delete_hook(remember);
  expect_ok();
  EXPECT_EQ(node("W0/g/sub/leaf"), nullptr);
  EXPECT_EQ(node("W0/g/pic"), nullptr);
  EXPECT_EQ(node("W0/g/sub", true), nullptr);
  // Descendants are reported before their group, depth first: leaf and sub, then pic, then g.
  // LAYER_DELETE on "never" adds no entry and raises no error.
  EXPECT_EQ(g_told, (std::vector<std::string>{"W0/g/sub/leaf", "W0/g/sub", "W0/g/pic", "W0/g"}));
  EXPECT_EQ(test::int_var(1000), 1);
  // The node that shared a deleted node's layer keeps the picture.
  EXPECT_EQ(test::int_var(1001), 4);
  ASSERT_NE(layer("W0/copy"), nullptr);
  EXPECT_NE(layer("W0/copy")->image.pixels, nullptr);
  // After g/pic is deleted, copy is the only holder of the shared layer.
  EXPECT_EQ(layer("W0/copy")->ref_count, 1);
}

TEST_F(LayerObjects, SheetShowsOneEntryAtATime) {
  // Variables are numbered from 1000 in declaration order. has_alpha_wide (1006) holds entry 0's
  // width, not an alpha flag.
  run_lines(
      "int count = 0\nint v4 = 0\nint v6 = 0\nint w1 = 0\nint w99 = 0\nint after_free = 9\n"
      "int has_alpha_wide = 0\n",
      "LAYER_IMAGE path=\"s\" order=1 file=\"a4\"\n"
      "LAYER_SHEET path=\"s\" file=\"two.zsh\" entry=0\n"
      "LAYER_GET path=\"s\" width target=&has_alpha_wide\n"
      "LAYER_SHEET_INFO path=\"s\" count target=&count\n"
      "LAYER_SHEET_INFO path=\"s\" value4 target=&v4\n"
      "LAYER_SHEET_INFO path=\"s\" value6 target=&v6\n"
      "LAYER_SHEET path=\"s\" entry=1\n"
      "LAYER_GET path=\"s\" width target=&w1\n"
      "LAYER_SHEET path=\"s\" entry=-5\n"
      "LAYER_SHEET path=\"s\" entry=99\n"
      "LAYER_GET path=\"s\" width target=&w99\n"
      "LAYER_SHEET_FREE path=\"s\"\n"
      "LAYER_SHEET_FREE\n"
      "LAYER_SHEET path=\"s\" entry=0\n"
      "LAYER_SHEET_INFO path=\"s\" count target=&after_free\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 2);
  EXPECT_EQ(test::int_var(1001), 40);
  EXPECT_EQ(test::int_var(1002), -60);
  EXPECT_EQ(test::int_var(1003), 8);   // entry 1 is 8 wide
  // entry=99 shows the last entry, 8 wide, and it is the last entry shown before the free.
  EXPECT_EQ(test::int_var(1004), 8);   // 99 shows the last entry
  EXPECT_EQ(test::int_var(1005), 0);   // no sheet any more
  EXPECT_EQ(test::int_var(1006), 16);  // entry 0 is 16 wide
  // The showing of entry 0 after LAYER_SHEET_FREE changed nothing, so the layer still shows entry
  // 1 with that entry's alpha.
  Layer* l = layer("W0/s");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->has_alpha, 1);
  EXPECT_EQ(l->image.width, 8);  // freeing the sheet keeps the picture
  EXPECT_TRUE(l->auxiliary.empty());
}

TEST_F(LayerObjects, SheetFaultsAreCaught) {
  // An empty sheet shows nothing: the picture stays.
  run_lines("",
            "LAYER_IMAGE path=\"s\" order=1 file=\"a4\"\n"
            "LAYER_SHEET path=\"s\" file=\"none.zsh\" entry=0\n");
  expect_ok();
  ASSERT_NE(layer("W0/s"), nullptr);
  EXPECT_EQ(layer("W0/s")->image.width, 4);
  struct Case {
    const char* lines;
    int code;
  } cases[] = {
      {"LAYER_IMAGE path=\"s\" order=1 file=\"a4\"\nLAYER_SHEET path=\"s\" file=\"bad.zsh\" "
       "entry=0\n",
       kErrUnreadable},
      {"LAYER_IMAGE path=\"s\" order=1 file=\"a4\"\nLAYER_SHEET path=\"s\" file=\"nofile\"\n",
       kErrUnreadable},
      {"LAYER_SHEET path=\"nobody\" file=\"two.zsh\"\n", kErrShareSource},
      {"LAYER_SHEET_FREE path=\"nobody\"\n", kErrShareSource},
      {"LAYER_SHEET_INFO path=\"nobody\" count target=&r\n", kErrShareSource},
  };
  // Each broken case runs in a fresh fixture. bad.zsh carries an entry offset beyond the file, and
  // "nobody" names a layer that was never created.
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    run_lines("int r = 0\n", c.lines);
    EXPECT_EQ(first_error_code(), c.code) << c.lines;
  }
}

}  // namespace
}  // namespace zv
