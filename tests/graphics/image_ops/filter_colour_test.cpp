// The colour filters on a 3 x 2 picture, each result worked out by hand from the filter's rule;
// every case runs into a second picture and in place.
#include <gtest/gtest.h>

#include "filter_pictures.h"
#include "graphics/image_ops/filter_colour.h"

namespace zv {
namespace {

using test::kSample;
using test::Pic;

// Each case runs twice: once from kSample into a separate picture, then in place on kSample.
TEST(FilterColour, TableOfFiltersIntoACopyAndInPlace) {
  struct Case {
    const char* name;
    ColourFilter filter;
    int64_t value;
    std::vector<uint32_t> expected;
  };
  // The expected words were worked out per channel, with alpha kept. Brightness adds value - 128
  // and clamps, so 200 turns 0x10 into 0x58 and 0xC8 into 0xFF. Negative gives 255 - x. Saturation
  // 0 gives the channel mean rounded down, (128 + 64 + 32) / 3 = 74 = 0x4A. Threshold gives white
  // where r + g + b reaches 3 * value, so 0x808080 (sum 384) passes at 100 but not at 256.
  const Case cases[] = {
      {"tone 0x808080 is the identity", ColourFilter::kTone, 0x808080, kSample},
      {"saturation 0 is grey",
       ColourFilter::kSaturation,
       0,
       {0x80202020, 0xFF000000, 0x40FFFFFF, 0xFF4A4A4A, 0x00808080, 0xFF6E6E6E}},
      {"sepia",
       ColourFilter::kSepia,
       0,
       {0x802E1C00, 0xFF110000, 0x40FFFED2, 0xFF614F23, 0x00917F53, 0xFF8B794D}},
      {"brightness +72",
       ColourFilter::kBrightness,
       200,
       {0x80586878, 0xFF484848, 0x40FFFFFF, 0xFFC88868, 0x00C8C8C8, 0xFFFFAC66}},
      {"brightness -128",
       ColourFilter::kBrightness,
       0,
       {0x80000000, 0xFF000000, 0x407F7F7F, 0xFF000000, 0x00000000, 0xFF480000}},
      {"threshold 100 (sum 300)",
       ColourFilter::kThreshold,
       100,
       {0x80000000, 0xFF000000, 0x40FFFFFF, 0xFF000000, 0x00FFFFFF, 0xFFFFFFFF}},
      {"threshold 0 is all white",
       ColourFilter::kThreshold,
       0,
       {0x80FFFFFF, 0xFFFFFFFF, 0x40FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF}},
      {"threshold 256 is all black",
       ColourFilter::kThreshold,
       256,
       {0x80000000, 0xFF000000, 0x40000000, 0xFF000000, 0x00000000, 0xFF000000}},
      {"negative",
       ColourFilter::kNegative,
       1,
       {0x80EFDFCF, 0xFFFFFFFF, 0x40000000, 0xFF7FBFDF, 0x007F7F7F, 0xFF379BE1}},
  };
  for (const Case& c : cases) {
    // Fresh pictures for every case, so the in-place run starts again from kSample and not from an
    // earlier result.
    Pic src(3, 2, kSample), out(3, 2);
    filter_colour(out.view(), src.view(), c.filter, c.value);
    EXPECT_EQ(out.words(), c.expected) << c.name;
    EXPECT_EQ(src.words(), kSample) << c.name << ": the source is only read";
    // With one view as both source and destination, the result must still equal the copy's.
    filter_colour(src.view(), src.view(), c.filter, c.value);
    EXPECT_EQ(src.words(), c.expected) << c.name << " in place";
  }
}

// A region of the picture filtered into a picture of the region's size.
TEST(FilterColour, RegionIntoItsOwnPicture) {
  Pic src(3, 2, kSample), out(2, 1);
  // The view covers columns 1 to 2 of row 1, bounds included, which matches the 2 x 1 output.
  // 0x00808080 inverts to 0x007F7F7F and keeps its zero alpha.
  filter_colour(out.view(), src.view(1, 1, 2, 1), ColourFilter::kNegative, 1);
  EXPECT_EQ(out.words(), (std::vector<uint32_t>{0x007F7F7F, 0xFF379BE1}));
}

}  // namespace
}  // namespace zv
