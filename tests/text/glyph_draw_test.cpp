// Drawing characters with the fake "L" glyph: coverage levels, the four orientations, gradients as
// they appear on screen, replace against blend, stretching, the cell's edges, and the outline
// and shadow stamps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "text/fake_font.h"
#include "text/glyphs.h"

namespace zv {
namespace {

struct Surface {
  int w, h;
  std::vector<uint8_t> px;
  // Four bytes per pixel, filled little-endian from fill so that pixel() reads fill back; byte 3,
  // the top byte, is the alpha that alphas() maps.
  Surface(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(w) * h * 4) {
    for (size_t i = 0; i < px.size(); i += 4)
      for (int k = 0; k < 4; ++k) px[i + k] = static_cast<uint8_t>(fill >> (8 * k));
  }
  TextSurface view() { return TextSurface{px.data(), w, h}; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
  uint32_t pixel(int x, int y) const {
    const uint8_t* p = at(x, y);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Alpha map of a region: F 255, P 144 (half a column of a block), '.' 0, digits otherwise.
  std::string alphas(int x0, int y0, int cw, int ch) const {
    std::string s;
    for (int y = y0; y < y0 + ch; ++y) {
      // Rows are joined by '/', so a 4 x 4 region reads as four groups of four characters.
      if (y > y0) s += '/';
      for (int x = x0; x < x0 + cw; ++x) {
        int a = at(x, y)[3];
        s += a == 255 ? 'F' : a == 144 ? 'P' : a == 0 ? '.' : '?';
      }
    }
    return s;
  }
};

class GlyphDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_fake_font();
    FontSlot& s = current_slot();
    // Size and height 4 give a 16-pixel fake cell with u = 4, so "L" covers screen column 0 fully,
    // column 1 half (8 of its 16 bits, alpha 144) and row 3 fully.
    s.size = s.height = 4;
    s.gradient = 0;
    s.colour1 = 0x102030;
  }
  void TearDown() override { test::use_freetype(); }
  int32_t draw(Surface& s, const char* text, int64_t x, int64_t y, int64_t effect = 0) {
    TextSurface v = s.view();
    bool inside = false;
    // Returns how far the pen moved: draw_text's end position minus the start x.
    return static_cast<int32_t>(draw_text(v, text, x, y, effect, inside) - x);
  }
};

TEST_F(GlyphDraw, OrientationsTurnTheCellAndKeepTheCoverageLevels) {
  // Each orientation step turns the cell a further quarter turn clockwise; at 1 the top row is the
  // upright left column read bottom to top, and the second row starts with the foot's F before the
  // half column's P's.
  const char* expected[] = {"FP../FP../FP../FFFF", "FFFF/FPPP/F.../F...", "FFFF/..PF/..PF/..PF",
                            "...F/...F/PPPF/FFFF"};
  for (int o = 0; o < 4; ++o) {
    Surface s(6, 6, 0x11223344);
    current_slot().orientation = static_cast<uint8_t>(o);
    draw(s, "L", 1, 1);
    EXPECT_EQ(s.alphas(1, 1, 4, 4), expected[o]) << "orientation " << o;
    EXPECT_EQ(s.pixel(0, 0), 0x11223344u) << "outside the cell";
    EXPECT_EQ(s.pixel(5, 5), 0x11223344u);
  }
}

TEST_F(GlyphDraw, ReplaceWritesTheWholeCellAndBlendMixesIntoIt) {
  Surface r(4, 4, 0xFF0000FF);
  draw(r, "L", 0, 0);
  EXPECT_EQ(r.pixel(0, 0), 0xFF102030u);
  // Replace writes colour and coverage into every pixel of the cell; 0x90 is the half column's
  // 144.
  EXPECT_EQ(r.pixel(1, 0), 0x90102030u);
  EXPECT_EQ(r.pixel(3, 0), 0x00102030u) << "no ink: transparent, in the gradient colour";

  current_slot().blend = 1;
  Surface b(4, 4, 0xFF0000FF);  // opaque blue under the glyph
  draw(b, "L", 0, 0);
  EXPECT_EQ(b.pixel(0, 0), 0xFF102030u);
  // a = 145: blue 255 + (0x30 - 255) * 145 / 256, red 0 + 0x10 * 145 / 256.
  EXPECT_EQ(b.pixel(1, 0), 0xFF000000u | (0x10 * 145 / 256) << 16 | (0x20 * 145 / 256) << 8 |
                               uint32_t(255 + (0x30 - 255) * 145 / 256));
  EXPECT_EQ(b.pixel(3, 0), 0xFF0000FFu) << "no ink: unchanged";

  Surface t(4, 4, 0);  // transparent under the glyph: the alpha is the coverage
  draw(t, "L", 0, 0);
  EXPECT_EQ(t.pixel(1, 0), 0x90102030u);
}

TEST_F(GlyphDraw, WithoutAntiAliasingBitsAreOpaqueInkOrBlack) {
  current_slot().antialias = 0;
  Surface r(4, 4, 0x80808080);
  draw(r, "L", 0, 0);
  EXPECT_EQ(r.pixel(0, 0), 0xFF102030u);
  // With anti-aliasing off the half-inked column 1 counts as no ink at row 0, while row 3 lies in
  // the foot and is ink.
  EXPECT_EQ(r.pixel(1, 0), 0xFF000000u) << "background bit in replace mode: opaque black";
  EXPECT_EQ(r.pixel(1, 3), 0xFF102030u);
  current_slot().blend = 1;
  Surface b(4, 4, 0x80808080);
  draw(b, "L", 0, 0);
  EXPECT_EQ(b.pixel(1, 0), 0x80808080u) << "background bit in blend mode: unchanged";
  EXPECT_EQ(b.pixel(2, 3), 0xFF102030u);
}

TEST_F(GlyphDraw, HeightStretchesRowsFromTheRasterisedSize) {
  current_slot().height = 8;  // glyph row i reads bitmap rows 2i .. 2i + 3
  Surface s(4, 8);
  draw(s, "L", 0, 0);
  // Row 5 reads rows 10..13: half bar, half foot; row 7 reads 14..17: two foot rows, two blank.
  EXPECT_EQ(s.at(0, 5)[3], 255);
  // Column 1 of row 5 gets 2 + 2 bar bits and 4 + 4 foot bits, 12 in all; columns 2 and 3 get only
  // foot bits, 8; each bit adds 18 to the alpha.
  EXPECT_EQ(s.at(1, 5)[3], 18 * 12);
  EXPECT_EQ(s.at(2, 5)[3], 18 * 8);
  EXPECT_EQ(s.at(3, 7)[3], 18 * 8);
  EXPECT_EQ(s.alphas(0, 0, 4, 1), "FP..");
}

TEST_F(GlyphDraw, GradientsKeepTheirScreenCornersInEveryOrientation) {
  // Screen corners (top-left, top-right, bottom-left, bottom-right): 1 colour 1, 2 colour 2,
  // m the midpoint.
  const char* corners[9] = {"1111", "1122", "2211", "1212", "2121", "1mm2", "m12m", "2mm1", "m21m"};
  // Gradient 0 is flat, 1 and 2 run down and up, 3 and 4 right and left, 5 to 8 diagonally; mid is
  // the per-channel halfway, truncated: red 0xF0 / 2 = 0x78, blue (0xF0 + 0x10) / 2 = 0x80.
  const uint32_t c1 = 0x0000F0, c2 = 0xF00010, mid = 0x780080;
  for (int g = 0; g <= 8; ++g) {
    for (int o = 0; o < 4; ++o) {
      Surface s(4, 4);
      FontSlot& slot = current_slot();
      slot.colour1 = c1;
      slot.colour2 = c2;
      slot.gradient = static_cast<uint8_t>(g);
      slot.orientation = static_cast<uint8_t>(o);
      // A space has no ink, but replace mode still writes the gradient colour into every pixel, so
      // the corners show it; the corners are screen positions whatever the orientation.
      draw(s, " ", 0, 0);
      const int at[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
      for (int k = 0; k < 4; ++k) {
        char c = corners[g][k];
        uint32_t want = c == '1' ? c1 : c == '2' ? c2 : mid;
        EXPECT_EQ(s.pixel(at[k][0], at[k][1]) & 0xFFFFFF, want)
            << "gradient " << g << " orientation " << o << " corner " << k;
      }
      // colour2 of -1 turns the gradient off: every corner is colour 1 whatever gradient is set.
      slot.colour2 = -1;
      Surface one(4, 4);
      draw(one, " ", 0, 0);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(one.pixel(at[k][0], at[k][1]) & 0xFFFFFF, c1);
    }
  }
}

TEST_F(GlyphDraw, GradientRowsInterpolateWithTruncation) {
  FontSlot& slot = current_slot();
  slot.size = slot.height = 3;  // rows 0, 1, 2: colour 1, halfway, colour 2
  slot.colour1 = 0x000000;
  slot.colour2 = 0x0000FF;
  slot.gradient = 1;
  Surface s(3, 3);
  draw(s, " ", 0, 0);
  // Row 1 of rows 0..2: 0 + (255 - 0) * 1 / 2 = 127.
  EXPECT_EQ(s.pixel(1, 1) & 0xFF, 0xFFu * 1 / 2);
  // Gradient 3 runs left to right, so column 1 is the halfway point.
  slot.gradient = 3;
  slot.colour1 = 0x0000FF;
  slot.colour2 = 0x000000;
  Surface h(3, 3);
  draw(h, " ", 0, 0);
  EXPECT_EQ(h.pixel(1, 2) & 0xFF, 0xFFu - 0xFFu / 2) << "255 + (0 - 255) * 1 / 2 toward zero";
}

TEST_F(GlyphDraw, CellsLeavingTheSurfaceAreSkippedButStillAdvance) {
  struct Case {
    int orientation, size, height;
    int64_t x, y;
    bool drawn;
  };
  // On the 8 x 8 surface a 4 x 4 cell at (4, 4) just fits and one pixel further does not;
  // orientations past 3, a zero size or a zero height draw nothing.
  const Case cases[] = {
      {0, 4, 4, 4, 4, true},   {0, 4, 4, 5, 4, false},
      {0, 4, 4, 4, 5, false},  {0, 4, 4, -1, 0, false},
      {0, 4, 4, 0, -1, false}, {1, 4, 2, 6, 4, true},  // turned: 2 wide, 4 tall
      {1, 4, 2, 4, 5, false},  // the upright cell would fit; the turned one does not
      {3, 4, 2, 6, 5, false},  {4, 4, 4, 0, 0, false},
      {8, 4, 4, 0, 0, false},  {0, 0, 4, 0, 0, false},
      {0, 4, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Surface s(8, 8, 0x01020304);
    FontSlot& slot = current_slot();
    slot.orientation = static_cast<uint8_t>(c.orientation);
    slot.size = c.size;
    slot.height = c.height;
    TextSurface v = s.view();
    bool inside = false;
    int32_t advance = draw_char(v, 'L', c.x, c.y, 0, inside);
    EXPECT_EQ(inside, c.drawn) << c.orientation << " at " << c.x << "," << c.y;
    // Skipped or not, the pen still moves; with size 0 that advance is 0.
    EXPECT_EQ(advance, c.size / 2) << "fixed pitch: half the size for a single byte";
    if (!c.drawn) {
      // The fill's alpha byte is 1, mapped to '?', so every pixel still reading '?' shows nothing
      // was written.
      EXPECT_EQ(s.alphas(0, 0, 8, 8).find_first_not_of("?/"), std::string::npos);
    }
  }
}

TEST_F(GlyphDraw, TheStringGoesOnPastASkippedCharacter) {
  Surface s(8, 4);
  // The first "L" at x = -1 is skipped and the second, at x = 1, drawn; two advances of 2 make 4.
  EXPECT_EQ(draw(s, "LL", -1, 0), 4);  // two half-width advances
  EXPECT_EQ(s.alphas(0, 0, 1, 1), ".");
  EXPECT_EQ(s.alphas(1, 0, 4, 4), "FP../FP../FP../FFFF");
}

TEST_F(GlyphDraw, OutlineStampsNineTimesAndShadowThree) {
  current_slot().blend = 1;
  Surface o(7, 7);
  // Effect 1 stamps the one-pixel "." at every offset from -1 to 1 around (2, 2), filling a 3 x 3
  // block.
  draw(o, ".", 2, 2, 1);
  EXPECT_EQ(o.alphas(0, 0, 7, 7), "......./.FFF.../.FFF.../.FFF.../......./......./.......");
  Surface sh(9, 9);
  // Effect 12 stamps three times: two pixels right, two down, and both.
  draw(sh, ".", 2, 2, 12);
  EXPECT_EQ(sh.alphas(0, 0, 9, 6), "........./........./....F..../........./..F.F..../.........");
}

TEST_F(GlyphDraw, ProportionalAdvanceFollowsTheInk) {
  test::use_fake_font(kPitchProportional);
  FontSlot& s = current_slot();
  s.size = s.height = 20;  // u = 20 bitmap pixels
  EXPECT_EQ(measure_char(' ', 20, 20, false, true).advance, 4);
  GlyphMeasure dot = measure_char('.', 20, 20, false, true);
  EXPECT_EQ(dot.advance, 19 / 4 + 4);  // rightmost ink column 19
  EXPECT_EQ(dot.height, 20);           // ink from the top: S / 4 + 4, capped
  // The foot reaches bitmap column 79, and 79 / 4 + 4 = 23 is cut to the size of 20.
  EXPECT_EQ(measure_char('L', 20, 20, false, true).advance, 20);
  EXPECT_EQ(measure_char('.', 20, 20, false, false).advance, 4 + 4) << "one-bit: ink to column 4";
}

TEST_F(GlyphDraw, NoFontDrawsNothingAndAdvancesNothing) {
  // An empty font list: draw_text moves no pen, touches no pixel and reports no error.
  font_list().clear();
  Surface s(8, 8, 0x01020304);
  EXPECT_EQ(draw(s, "LL", 0, 0), 0);
  EXPECT_EQ(s.pixel(0, 0), 0x01020304u);
  EXPECT_EQ(first_error_code(), 0);
}

TEST(GlyphBitmap, SideGrowsWithTheSize) {
  EXPECT_EQ(glyph_bitmap_side(7), 64);
  EXPECT_EQ(glyph_bitmap_side(20), 128);
  EXPECT_EQ(glyph_bitmap_side(256), 1088);
}

}  // namespace
}  // namespace zv
