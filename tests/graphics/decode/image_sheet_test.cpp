// The image sheet reader: a hand-built two-entry sheet with alpha planes decodes entry by entry;
// damaged tables are refused before any entry is touched; entries sharing bytes decode alike.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "graphics/decode/image_sheet.h"
#include "sheet_files.h"

namespace zv {
namespace {

constexpr int32_t kValues[3] = {7, -8, 9};

std::vector<uint8_t> red_blue(int w, int h) {
  return test::make_jpeg(w, h, 3, [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; });
}
std::vector<uint8_t> half_clear(int w, int h) {
  return test::make_jpeg(w, h, 1, [](int x, int) { return x < 8 ? 0u : 255u; });
}
std::vector<uint8_t> green(int w, int h) {
  return test::make_jpeg(w, h, 3, [](int, int) { return 0x00FF00u; });
}

std::vector<uint8_t> two_entry_sheet() {
  std::vector<SheetPart> parts(2);
  parts[0].colour = red_blue(16, 8);
  parts[0].alpha = half_clear(16, 8);
  parts[1].colour = green(8, 16);
  parts[1].alpha = test::make_jpeg(8, 16, 1, [](int, int y) { return y < 8 ? 255u : 0u; });
  return write_image_sheet(parts, true, kValues);
}

bool near(int a, int b) {
  return a - b <= 3 && b - a <= 3;
}

TEST(ImageSheet, TwoEntriesWithAlphaDecodeOneByOne) {
  const std::vector<uint8_t> sheet = two_entry_sheet();
  SheetInfo info;
  ASSERT_EQ(check_image_sheet(sheet.data(), sheet.size(), info), SheetFault::kNone);
  EXPECT_EQ(info.count, 2);
  EXPECT_TRUE(info.alpha);
  EXPECT_EQ(info.values[0], 7);
  EXPECT_EQ(info.values[1], -8);
  EXPECT_EQ(info.values[2], 9);

  Picture pic;
  ASSERT_EQ(decode_sheet_entry(sheet.data(), sheet.size(), info, 0, pic), SheetDecode::kOk);
  ASSERT_EQ(pic.width, 16);
  ASSERT_EQ(pic.height, 8);
  EXPECT_EQ(pic.has_alpha, 1);
  const uint8_t* left = pic.pixels;  // alpha 0: normalised to transparent grey
  const uint8_t* right = pic.pixels + 12 * 4;
  EXPECT_TRUE(near(left[3], 0));
  EXPECT_TRUE(near(right[0], 255) && near(right[1], 0) && near(right[2], 0) && near(right[3], 255));
  picture_free(pic);

  ASSERT_EQ(decode_sheet_entry(sheet.data(), sheet.size(), info, 1, pic), SheetDecode::kOk);
  ASSERT_EQ(pic.width, 8);
  ASSERT_EQ(pic.height, 16);
  const uint8_t* top = pic.pixels;
  EXPECT_TRUE(near(top[1], 255) && near(top[3], 255));
  EXPECT_TRUE(near(pic.pixels[(15 * 8) * 4 + 3], 0));
  picture_free(pic);
}

// Sheets whose tables lie: each is refused by the check, under the sanitizers.
TEST(ImageSheet, DamagedTablesAreRefused) {
  const std::vector<uint8_t> good = two_entry_sheet();
  auto with_word = [&](size_t index, uint32_t v) {
    std::vector<uint8_t> s = good;
    store_u32(s.data() + index * 4, v);
    return s;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    SheetFault want;
  } cases[] = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 31),
       SheetFault::kTooShort},
      {"negative count", with_word(2, 0xFFFFFFFFu), SheetFault::kBadCount},
      {"tables past the end", with_word(2, 0x7FFFFFFFu), SheetFault::kBadCount},
      {"tables one word short", std::vector<uint8_t>(good.begin(), good.begin() + 32 + 23),
       SheetFault::kBadCount},
      {"negative offset", with_word(8, 0xFFFFFFF0u), SheetFault::kEntryOutside},
      {"offset past the end", with_word(9, static_cast<uint32_t>(good.size())),
       SheetFault::kEntryOutside},
      // Offset + size wraps in 32 bits: only 64-bit sums catch it.
      {"sizes that wrap", with_word(10, 0x7FFFFFFFu), SheetFault::kEntryOutside},
      {"negative alpha size", with_word(13, 0x80000000u), SheetFault::kEntryOutside},
  };
  for (const Case& c : cases) {
    SheetInfo info;
    EXPECT_EQ(check_image_sheet(c.bytes.data(), c.bytes.size(), info), c.want) << c.what;
  }
  // Without the alpha flag the alpha sizes are not read at all.
  std::vector<uint8_t> no_alpha = with_word(3, 0);
  store_u32(no_alpha.data() + 13 * 4, 0x80000000u);
  SheetInfo info;
  EXPECT_EQ(check_image_sheet(no_alpha.data(), no_alpha.size(), info), SheetFault::kNone);
  EXPECT_FALSE(info.alpha);
  // An empty sheet is valid and has nothing to show.
  const std::vector<uint8_t> empty = write_image_sheet({}, false, kValues);
  EXPECT_EQ(check_image_sheet(empty.data(), empty.size(), info), SheetFault::kNone);
  EXPECT_EQ(info.count, 0);
}

TEST(ImageSheet, EntriesSharingBytesDecodeAlikeEveryTime) {
  std::vector<SheetPart> parts(1);
  parts[0].colour = green(8, 8);
  std::vector<uint8_t> sheet = write_image_sheet(parts, false, kValues);
  // Entry 1 points at entry 0's bytes: a reader that unscrambled in place would break one.
  sheet.insert(sheet.begin() + 32 + 12, 12, 0);  // room for a second entry in the tables
  store_u32(sheet.data() + 2 * 4, 2);
  const uint32_t offset = load_u32(sheet.data() + 8 * 4) + 12;
  const uint32_t size = load_u32(sheet.data() + 9 * 4);
  for (int k = 0; k < 2; ++k) {
    store_u32(sheet.data() + (8 + k) * 4, offset);
    store_u32(sheet.data() + (10 + k) * 4, size);
    store_u32(sheet.data() + (12 + k) * 4, 0);
  }
  SheetInfo info;
  ASSERT_EQ(check_image_sheet(sheet.data(), sheet.size(), info), SheetFault::kNone);
  const std::vector<uint8_t> before = sheet;
  for (int round = 0; round < 2; ++round) {
    for (int32_t i = 0; i < 2; ++i) {
      Picture pic;
      ASSERT_EQ(decode_sheet_entry(sheet.data(), sheet.size(), info, i, pic), SheetDecode::kOk);
      EXPECT_TRUE(near(pic.pixels[1], 255));
      picture_free(pic);
    }
  }
  EXPECT_EQ(sheet, before) << "the file bytes stay as read";
}

TEST(ImageSheet, AnAlphaPlaneOfAnotherSizeIsRefused) {
  std::vector<SheetPart> parts(1);
  parts[0].colour = green(16, 8);
  parts[0].alpha = half_clear(8, 8);
  const std::vector<uint8_t> sheet = write_image_sheet(parts, true, kValues);
  SheetInfo info;
  ASSERT_EQ(check_image_sheet(sheet.data(), sheet.size(), info), SheetFault::kNone);
  Picture pic;
  EXPECT_EQ(decode_sheet_entry(sheet.data(), sheet.size(), info, 0, pic),
            SheetDecode::kAlphaMismatch);
  EXPECT_EQ(pic.pixels, nullptr);
  // A damaged colour part fails the same way, leaving nothing behind.
  std::vector<uint8_t> broken = sheet;
  broken[load_u32(sheet.data() + 8 * 4) + 3] ^= 0xFF;
  EXPECT_EQ(decode_sheet_entry(broken.data(), broken.size(), info, 0, pic),
            SheetDecode::kColourFailed);
  EXPECT_EQ(pic.pixels, nullptr);
}

}  // namespace
}  // namespace zv
