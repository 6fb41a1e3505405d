// IMAGE_PROCESS colour filters, flips, mosaic, scatter, fills and the alpha fade through compiled
// scripts: where the result goes (B, or A cropped to the region, or A in place), the has_alpha
// rules, the value ranges and the operations that refuse a region.
#include <cstring>
#include <string>
#include <vector>

#include "commands/text_commands.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/layer.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

// A 3 x 2 picture with half-transparent, black, white and coloured pixels (0xAARRGGBB).
const std::vector<uint32_t> kSample = {0x80102030, 0xFF000000, 0x40FFFFFF,
                                       0xFF804020, 0x00808080, 0xFFC8641E};

uint8_t g_start_has_alpha = 0;

Layer* layer_at(const std::string& name) {
  return node_layer(find_node(object_tree(TreeKind::Layers).root, "W0/" + name));
}

// Binds IMAGE_PROCESS and puts the sample picture in "pic".
void start_engine() {
  install_layer_payloads();
  register_image_process_command();
  ObjectNode* n =
      create_node(object_tree(TreeKind::Layers).root, "W0/pic", false, 1, TreeKind::Layers);
  Layer* l = create_layer(n);
  ASSERT_TRUE(alloc_pixels(l->image, 3, 2));
  std::memcpy(l->image.pixels, kSample.data(), kSample.size() * 4);
  l->width = l->image_width = 3;
  l->height = l->image_height = 2;
  l->has_alpha = g_start_has_alpha;
  layer_picture_changed(*l);
}

struct Shape {
  int width, height;
  uint8_t has_alpha;
  std::vector<uint32_t> pixels;
};

Shape shape_of(const Layer& l) {
  Shape s{l.image_width, l.image_height, l.has_alpha, {}};
  s.pixels.resize(static_cast<size_t>(l.image.width) * l.image.height);
  std::memcpy(s.pixels.data(), l.image.pixels, s.pixels.size() * 4);
  return s;
}

class FilterScript : public test::SourceRunTest {
 protected:
  void SetUp() override { test::set_extra_commands(start_engine); }
  void run_line(const std::string& line, uint8_t has_alpha = 0) {
    g_start_has_alpha = has_alpha;
    run("label SYSTEM_START\n" + line + "\nEND_PROGRAM\n");
  }
  void expect_shape(const char* which, const std::string& line, const Shape& want) {
    Layer* l = layer_at(which);
    ASSERT_NE(l, nullptr) << line;
    const Shape got = shape_of(*l);
    EXPECT_EQ(got.width, want.width) << which << ": " << line;
    EXPECT_EQ(got.height, want.height) << which << ": " << line;
    EXPECT_EQ(l->image.width, want.width) << which << ": " << line;
    EXPECT_EQ(got.has_alpha, want.has_alpha) << which << ": " << line;
    EXPECT_EQ(got.pixels, want.pixels) << which << ": " << line;
  }
};

TEST_F(FilterScript, WhereResultsGoAndTheirAlphaFlag) {
  const Shape unchanged{3, 2, 0, kSample};
  struct Case {
    std::string line;
    uint8_t a_has_alpha;
    Shape a;
    bool b_given;
    Shape b;
  };
  const std::vector<Case> cases = {
      {"IMAGE_PROCESS a=\"pic\" tone v=0x808080", 0, unchanged, false, {}},
      // Without B a region smaller than the picture crops A to it.
      {"IMAGE_PROCESS a=\"pic\" brightness v=200 x1=1 y1=0 x2=2 y2=0",
       0,
       {2, 1, 0, {0xFF484848, 0x40FFFFFF}},
       false,
       {}},
      // With B the region's result is B's picture and B takes A's flag; A stays.
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" negative x1=1 y1=1",
       1,
       {3, 2, 1, kSample},
       true,
       {2, 1, 1, {0x007F7F7F, 0xFF379BE1}}},
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" flip x2=0",
       0,
       unchanged,
       true,
       {1, 2, 0, {0xFF804020, 0x80102030}}},
      {"IMAGE_PROCESS a=\"pic\" mirror",
       0,
       {3, 2, 0, {0x40FFFFFF, 0xFF000000, 0x80102030, 0xFFC8641E, 0x00808080, 0xFF804020}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" mosaic v=2",
       0,
       {3, 2, 0, {0x80102030, 0xFF7F7F7F, 0x407F7F7F, 0xFF804020, 0x00A4724F, 0xFFA4724F}},
       false,
       {}},
      // Distortions crop like the colour filters: row 0 shifted by 1 sin 90 = 1.
      {"IMAGE_PROCESS a=\"pic\" wave_h v=1 w=90 y2=0",
       0,
       {3, 1, 0, {0xFF000000, 0x40FFFFFF, 0x40FFFFFF}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" swirl v=0 x1=1",
       0,
       {2, 2, 0, {0xFF000000, 0x40FFFFFF, 0x00808080, 0xFFC8641E}},
       false,
       {}},
      // The threshold works in place on A; with B on a copy of the whole picture.
      {"IMAGE_PROCESS a=\"pic\" threshold v=100 y1=1",
       0,
       {3, 2, 0, {0x80102030, 0xFF000000, 0x40FFFFFF, 0xFF000000, 0x00FFFFFF, 0xFFFFFFFF}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" threshold v=100 x1=2",
       1,
       {3, 2, 1, kSample},
       true,
       {3, 2, 1, {0x80102030, 0xFF000000, 0x40FFFFFF, 0xFF804020, 0x00808080, 0xFFFFFFFF}}},
      // Fills: in place, opaque over the whole picture keeps the flag, anything else sets it.
      {"IMAGE_PROCESS a=\"pic\" fill_colour v=0x12345678 x2=0",
       0,
       {3, 2, 0, {0xFF345678, 0xFF000000, 0x40FFFFFF, 0xFF345678, 0x00808080, 0xFFC8641E}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" fill_alpha v=255",
       0,
       {3, 2, 0, {0xFF102030, 0xFF000000, 0xFFFFFFFF, 0xFF804020, 0xFF808080, 0xFFC8641E}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" fill_alpha v=255 x1=1",
       0,
       {3, 2, 1, {0x80102030, 0xFF000000, 0xFFFFFFFF, 0xFF804020, 0xFF808080, 0xFFC8641E}},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" fill_value v=0xFF010203",
       0,
       {3, 2, 0, std::vector<uint32_t>(6, 0xFF010203)},
       false,
       {}},
      {"IMAGE_PROCESS a=\"pic\" fill_value v=0xFE010203",
       0,
       {3, 2, 1, std::vector<uint32_t>(6, 0xFE010203)},
       false,
       {}},
      // With B: the whole picture's size; a selector value above 1 makes B count alpha.
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" fill_colour v=0x010203 y2=0",
       0,
       unchanged,
       true,
       {3, 2, 0, {0xFF010203, 0xFF010203, 0xFF010203, 0xFF804020, 0x00808080, 0xFFC8641E}}},
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" fill_colour=2 v=0x010203 y2=0",
       0,
       unchanged,
       true,
       {3, 2, 1, {0xFF010203, 0xFF010203, 0xFF010203, 0xFF804020, 0x00808080, 0xFFC8641E}}},
      // The alpha fade in place sets the flag: columns 0..2 weigh 255, 128, 0.
      {"IMAGE_PROCESS a=\"pic\" alpha_fade v=0 w=2",
       0,
       {3, 2, 1, {0x80102030, 0x80000000, 0x00FFFFFF, 0xFF804020, 0x00808080, 0x00C8641E}},
       false,
       {}},
      // With B it takes the region, counting columns in A.
      {"IMAGE_PROCESS a=\"pic\" b=\"out\" alpha_fade v=2 w=0 x1=1 y1=1",
       0,
       unchanged,
       true,
       {2, 1, 1, {0x00808080, 0xFFC8641E}}},
  };
  for (const Case& c : cases) {
    run_line(c.line, c.a_has_alpha);
    expect_ok();
    expect_shape("pic", c.line, c.a);
    if (c.b_given) expect_shape("out", c.line, c.b);
    TearDown();
  }
}

TEST_F(FilterScript, RefusalsLeaveThePictureAlone) {
  struct Case {
    std::string line;
    int error;
  };
  const Case cases[] = {
      {"IMAGE_PROCESS a=\"pic\" saturation v=257", 101000},
      {"IMAGE_PROCESS a=\"pic\" tone v=0x1000000", 101000},
      {"IMAGE_PROCESS a=\"pic\" brightness v=-1", 101000},
      {"IMAGE_PROCESS a=\"pic\" flip v=2", 101000},
      {"IMAGE_PROCESS a=\"pic\" mosaic v=2 x1=1", 101283},
      {"IMAGE_PROCESS a=\"pic\" scatter v=4 y2=1", 101284},
      {"IMAGE_PROCESS a=\"pic\" negative x1=2 x2=1", 101000},
  };
  for (const Case& c : cases) {
    run_line(c.line);
    EXPECT_EQ(first_error_code(), c.error) << c.line;
    expect_shape("pic", c.line, Shape{3, 2, 0, kSample});
    TearDown();
  }
}

// The scatter without a region keeps the picture's size and each pixel's alpha.
TEST_F(FilterScript, ScatterShufflesColoursOnly) {
  run_line("IMAGE_PROCESS a=\"pic\" scatter v=6");
  expect_ok();
  const Shape s = shape_of(*layer_at("pic"));
  ASSERT_EQ(s.pixels.size(), kSample.size());
  for (size_t i = 0; i < kSample.size(); ++i) EXPECT_EQ(s.pixels[i] >> 24, kSample[i] >> 24);
}

}  // namespace
}  // namespace zv
