// The installed fonts (fonts-ipafont), checked by rules and tolerances: the list and its
// aliases, the advance rules, the ink box against FreeType's own rendering, and the glyph cache
// returning what a fresh rasterisation gives without allocating once warm.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <string>
#include <vector>

#include "support/allocation_count.h"
#include "text/font_list.h"
#include "text/glyph_cache.h"
#include "text/glyphs.h"
#include "text/rasterizer.h"

namespace zv {
namespace {

// Family names kept as CP932 byte strings, the form find_font takes them in; SetUp needs the first
// one found, and the tests compare the entries the three resolve to.
const char kMsGothic[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
const char kMsPGothic[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
const char kIpaGothic[] = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";
// A two-byte character code as measure_char and GlyphKey take it; the ink-box test pairs it with
// code point 0x3042 for the FreeType side.
constexpr uint16_t kHiraganaA = 0x82A0;

class InstalledFonts : public ::testing::Test {
 protected:
  // Fonts start once for the suite, while SetUp resets the slots before each test so a font set
  // through current_slot() does not carry into the next test.
  static void SetUpTestSuite() { start_fonts(); }
  void SetUp() override {
    ASSERT_GE(find_font(kMsGothic), 0) << "fonts-ipafont-gothic is installed by scripts/setup";
    reset_font_slots();
  }
};

TEST_F(InstalledFonts, ListAndAliases) {
  int ipa = find_font(kIpaGothic);
  ASSERT_GE(ipa, 0) << "the Japanese family name in CP932";
  const FontEntry& e = font_list()[ipa];
  EXPECT_EQ(e.non_japanese, 0);
  EXPECT_EQ(e.pitch, kPitchFixed);
  // The alias must share the regular face file with the CP932 family and be what default_font()
  // picks.
  int alias = find_font(kMsGothic);
  EXPECT_EQ(font_list()[alias].regular.file, e.regular.file);
  EXPECT_EQ(default_font(), alias);
  EXPECT_EQ(font_list()[find_font(kMsPGothic)].pitch, kPitchProportional);
  // find_font returns an index, so each name finding its own position shows that no two entries
  // share a name.
  for (size_t i = 0; i < font_list().size(); ++i)
    EXPECT_EQ(find_font(font_list()[i].name), static_cast<int>(i)) << "one entry per family";
}

TEST_F(InstalledFonts, AdvanceRules) {
  current_slot().font = find_font(kMsGothic);
  // At fixed pitch a two-byte code advances the full size (20) and a single byte half of it (10);
  // the height follows the third argument, not the size.
  EXPECT_EQ(measure_char(kHiraganaA, 20, 20, false, true).advance, 20);
  EXPECT_EQ(measure_char('A', 20, 20, false, true).advance, 10);
  EXPECT_EQ(measure_char('A', 20, 30, false, true).height, 30);
  current_slot().font = find_font(kMsPGothic);
  EXPECT_EQ(measure_char(' ', 20, 20, false, true).advance, 4);
  GlyphMeasure i = measure_char('i', 20, 20, false, true);
  GlyphMeasure w = measure_char('W', 20, 20, false, true);
  EXPECT_LT(i.advance, w.advance);
  EXPECT_LE(w.advance, 20);
}

struct InkBox {
  // Starts inverted so the first add() sets all four edges; a box that gets no ink keeps these
  // values.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  void add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// FreeType's own anti-aliased rendering of the character at the cell height, placed the same way.
InkBox freetype_box(const FontEntry& font, int cell, uint32_t code_point) {
  FT_Library lib;
  FT_Face face;
  InkBox box;
  if (FT_Init_FreeType(&lib)) return box;
  if (FT_New_Face(lib, font.regular.file.c_str(), font.regular.index, &face) == 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    long asc = os2->usWinAscent, desc = os2->usWinDescent;
    // Scales so usWinAscent plus usWinDescent fills the cell: the 26.6 size is cell * units_per_EM
    // * 64 / (asc + desc) at 72 dpi, one point per pixel; with asc + desc equal to units_per_EM
    // and cell 24 that is 24 * 64.
    FT_Set_Char_Size(face, 0, int64_t{cell} * face->units_per_EM * 64 / (asc + desc), 72, 72);
    FT_Load_Char(face, code_point, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Baseline row, rounded to nearest: for cell 24, asc 880 and desc 120 it is (24 * 880 + 500) /
    // 1000 = 21.
    int base = static_cast<int>((int64_t{cell} * asc + (asc + desc) / 2) / (asc + desc));
    // A pixel counts as ink at coverage 128 or more, about half.
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x)
        if (bm.buffer[y * bm.pitch + x] >= 128)
          box.add(face->glyph->bitmap_left + static_cast<int>(x),
                  base - face->glyph->bitmap_top + static_cast<int>(y));
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return box;
}

TEST_F(InstalledFonts, InkBoxMatchesFreeTypeWithinAPixel) {
  const int size = 24;
  int font = find_font(kMsGothic);
  const struct {
    uint16_t code;
    uint32_t cp;
  } chars[] = {{'A', 'A'}, {'g', 'g'}, {kHiraganaA, 0x3042}, {0x8A4F, 0x6F22}};  // A g あ 漢
  for (const auto& c : chars) {
    // The glyph is asked for at four times the size, so each screen pixel is a 4 x 4 block of
    // bits, and x / 4, y / 4 below bring a bit back to its screen pixel.
    GlyphKey k{font, 4 * size, glyph_bitmap_side(size), c.code, 0};
    const CachedGlyph* g = find_glyph(k);
    ASSERT_NE(g, nullptr);
    InkBox ours;
    for (int y = 0; y < g->rows; ++y)
      for (int x = 0; x < g->side; ++x)
        if (g->bits[y * g->stride + x / 8] & (0x80 >> (x % 8))) ours.add(x / 4, y / 4);
    InkBox ref = freetype_box(font_list()[font], size, c.cp);
    EXPECT_NEAR(ours.left, ref.left, 1) << c.cp;
    EXPECT_NEAR(ours.right, ref.right, 1) << c.cp;
    EXPECT_NEAR(ours.top, ref.top, 1) << c.cp;
    EXPECT_NEAR(ours.bottom, ref.bottom, 1) << c.cp;
  }
}

TEST_F(InstalledFonts, CacheGivesWhatAFreshRasterisationGivesWithoutAllocatingOnceWarm) {
  clear_glyph_cache();
  int font = find_font(kMsGothic);
  const uint16_t codes[] = {'A', 'y', ' ', kHiraganaA, 0x8A4F};
  for (int bold = 0; bold < 2; ++bold) {
    for (uint16_t code : codes) {
      GlyphKey k{font, 80, glyph_bitmap_side(20), code, static_cast<uint8_t>(bold)};
      const CachedGlyph* g = find_glyph(k);
      ASSERT_NE(g, nullptr);
      // A fresh render with the same key values, into a side x side bitmap with side / 8 bytes per
      // row.
      std::vector<uint8_t> fresh(size_t(k.side) * k.side / 8);
      GlyphBits b{fresh.data(), k.side, k.side / 8};
      ASSERT_TRUE(rasterizer().render(font_list()[font], 80, bold != 0, code, b));
      std::vector<uint8_t> cached(g->bits, g->bits + size_t(g->rows) * g->stride);
      // The cached glyph may keep fewer rows than the side; padding with zero bytes lets trailing
      // blank rows compare equal.
      cached.resize(fresh.size(), 0);
      EXPECT_EQ(cached, fresh) << code << " bold " << bold;
    }
  }
  std::vector<uint8_t> px(200 * 40 * 4);
  TextSurface s{px.data(), 200, 40};
  const char text[] = "Hello \x82\xa0\x8a\x4f ABC";
  bool inside = false;
  // The first draw fills the cache; the second must then neither allocate nor miss, and inside
  // reports that the text fell on the 200 x 40 surface.
  draw_text(s, text, 0, 0, 2, inside);
  GlyphCacheStats warm = glyph_cache_stats();
  uint64_t before = bench::allocations_so_far();
  draw_text(s, text, 0, 0, 2, inside);
  EXPECT_EQ(bench::allocations_so_far(), before);
  EXPECT_EQ(glyph_cache_stats().misses, warm.misses);
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace zv
