/*
 * Tests the pixel buffer routines: allocation size and zeroing, growth that keeps old bytes,
 * refused sizes and how they are reported, transparent-pixel normalising, tone maps, saturation
 * and tone over clipped rectangles. The fixture clears the error state before and after each test
 * and frees its buffer in TearDown. Allocation and reporting are checked apart: alloc_pixels
 * returns a status and records no error, and report_pixel_alloc records the error.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "graphics/pixels/pixel_buffer.h"
#include "graphics/pixels/pixel_report.h"

namespace zv {
namespace {

class PixelBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_error_state(); }
  void TearDown() override {
    // TearDown still runs after a failed ASSERT, so the buffer is freed even when a test stops
    // early.
    free_pixels(buf);
    reset_error_state();
  }
  PixelBuffer buf;
};

TEST_F(PixelBufferTest, AllocatesOneSpareRowAndFourBytesZeroed) {
  ASSERT_TRUE(alloc_pixels(buf, 3, 2));
  EXPECT_EQ(buf.width, 3);
  EXPECT_EQ(buf.height, 2);
  // Worked size for 3 x 2: rows take 3*4*2 = 24 bytes, one spare row adds 3*4 = 12, and 4 more
  // bytes make 40.
  EXPECT_EQ(buf.bytes, 3u * 4 * 2 + 3 * 4 + 4);
  for (size_t i = 0; i < buf.bytes; ++i) ASSERT_EQ(buf.pixels[i], 0) << i;
  EXPECT_EQ(first_error_code(), 0);
}

TEST_F(PixelBufferTest, GrowingKeepsContentAndZeroesTheRest) {
  ASSERT_TRUE(alloc_pixels(buf, 2, 1));
  // Fills the first allocation with 0xAB so kept bytes can be told apart from new zeroed ones; a 2
  // x 1 buffer is 8 + 8 + 4 = 20 bytes, so bytes 0..19 must stay 0xAB after growing.
  std::memset(buf.pixels, 0xAB, buf.bytes);
  const size_t old = buf.bytes;
  ASSERT_TRUE(alloc_pixels(buf, 4, 4));
  for (size_t i = 0; i < old; ++i) ASSERT_EQ(buf.pixels[i], 0xAB);
  for (size_t i = old; i < buf.bytes; ++i) ASSERT_EQ(buf.pixels[i], 0) << i;
}

TEST_F(PixelBufferTest, RefusedSizesSayWhyAndOnlyTheCallerReports) {
  // A width of 8192 is accepted, so the 8193 case below tests the width just past that limit.
  ASSERT_TRUE(alloc_pixels(buf, 8192, 1));
  free_pixels(buf);
  struct Case {
    const char* what;
    int64_t width, height;
    PixelStatus status;
    int code;
  } cases[] = {
      {"8193 wide", 8193, 5, PixelStatus::kTooLarge, kErrPictureSize},
      {"negative height", 10, -1, PixelStatus::kTooLarge, kErrPictureSize},
      {"memory missing (told by the caller)", 3, 4, PixelStatus::kNoMemory, kErrReadMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_error_state();
    // alloc_pixels is not driven to a no-memory failure here, so that case only checks the report;
    // the other cases must fail with a null buffer and no error recorded until report_pixel_alloc
    // runs.
    if (c.status != PixelStatus::kNoMemory) {
      EXPECT_EQ(alloc_pixels(buf, c.width, c.height).status, c.status);
      EXPECT_EQ(buf.pixels, nullptr);
      EXPECT_EQ(first_error_code(), 0);
    }
    report_pixel_alloc(c.status, "a.png", c.width, c.height);
    EXPECT_EQ(first_error_code(), c.code);
    EXPECT_TRUE(first_error_fatal());
  }
}

TEST_F(PixelBufferTest, EmptyBufferIsAllowed) {
  ASSERT_TRUE(alloc_pixels(buf, 0, 0));
  // Even 0 x 0 has 0 row bytes, no spare-row bytes and the 4 extra, so 4 bytes in all.
  EXPECT_EQ(buf.bytes, 4u);
}

TEST(PixelAllocSize, OverflowAndLimitsAreRefused) {
  size_t n = 0;
  EXPECT_TRUE(pixel_alloc_size(8192, 100, UINT64_MAX, &n));
  // 8192*4*100 = 3,276,800, plus a spare row of 32,768 and 4 bytes, gives 3,309,572.
  EXPECT_EQ(n, 8192u * 4 * 100 + 8192 * 4 + 4);
  EXPECT_FALSE(pixel_alloc_size(-1, 1, UINT64_MAX, &n));
  EXPECT_FALSE(pixel_alloc_size(1, -1, UINT64_MAX, &n));
  // A height of 2^40 is refused even with no address-space limit.
  EXPECT_FALSE(pixel_alloc_size(1, int64_t{1} << 40, UINT64_MAX, &n));
  // A 32-bit address space: 8192 x 131072 needs 4 GiB + a row.
  EXPECT_FALSE(pixel_alloc_size(8192, 131072, UINT32_MAX, &n));
  // 32768*131070 = 4,294,901,760, plus 32,768 and 4, gives 4,294,934,532, just under UINT32_MAX
  // (4,294,967,295).
  EXPECT_TRUE(pixel_alloc_size(8192, 131070, UINT32_MAX, &n));
}

TEST(PixelNormalize, TransparentPixelsBecomeMidGrey) {
  // Only the top byte decides: 0x01FF0000 has a top byte of 1 and stays, while a zero top byte
  // turns the pixel into kTransparentPixel whatever its colour.
  uint32_t px[3] = {0x00FF0000, 0x01FF0000, 0x00000000};
  normalize_transparent_row(reinterpret_cast<uint8_t*>(px), sizeof px);
  EXPECT_EQ(px[0], kTransparentPixel);
  EXPECT_EQ(px[1], 0x01FF0000u);
  EXPECT_EQ(px[2], kTransparentPixel);
  // A row of several blocks, the last one partial: only the transparent pixels change.
  std::vector<uint32_t> row(600, 0x80123456u);
  // Index 300 falls inside the row and 599 is the last pixel, so both the full blocks and the
  // partial last block are checked.
  for (size_t i : {size_t{300}, size_t{599}}) row[i] = 0x00123456u;
  normalize_transparent_row(reinterpret_cast<uint8_t*>(row.data()), row.size() * 4);
  for (size_t i = 0; i < row.size(); ++i)
    EXPECT_EQ(row[i], i == 300 || i == 599 ? kTransparentPixel : 0x80123456u) << i;
}

TEST(PixelTone, NeutralToneAndSaturationLeaveEveryPixelAsItWas) {
  std::vector<uint8_t> src(256 * 256 * 4), dst(src.size());
  // A multiplicative hash gives varied bytes in every channel, so the identity check covers many
  // values.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  ToneMap map;
  // 0x808080 puts 0x80 in each colour byte; that tone map, and a saturation of 128, must both copy
  // src unchanged.
  build_tone_map(map, 0x808080);
  tone_row(dst.data(), src.data(), map, src.size());
  EXPECT_EQ(dst, src);
  saturation_row(dst.data(), src.data(), 128, src.size());
  EXPECT_EQ(dst, src);
}

TEST(PixelTone, ExtremesBlackenOrBrightenAndKeepAlpha) {
  ToneMap black, white;
  build_tone_map(black, 0x000000);
  build_tone_map(white, 0xFFFFFF);
  for (int x = 0; x < 256; ++x) {
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(black.channel[c][x], 0);
      // White is only required to reach 253, so the map may fall slightly short of 255.
      ASSERT_GE(white.channel[c][x], 253);
    }
  }
  // Red uses bits 16..23 and byte 2.
  ToneMap red;
  // 0x008080 has zero in bits 16..23, so channel 2 (red) maps 200 to 0, while channel 0 takes its
  // 0x80 from the low byte and keeps 200.
  build_tone_map(red, 0x008080);
  EXPECT_EQ(red.channel[2][200], 0);
  EXPECT_EQ(red.channel[0][200], 200);
  const uint8_t src[4] = {10, 20, 30, 77};
  uint8_t dst[4];
  tone_row(dst, src, black, 4);
  // Byte 3 (alpha) passes through even the all-black map.
  EXPECT_EQ(dst[3], 77);
}

TEST(PixelSaturation, ZeroGivesGreyAndNoByteLeavesRange) {
  const uint8_t src[4] = {30, 60, 90, 5};
  uint8_t dst[4];
  saturation_row(dst, src, 0, 4);
  // Saturation 0 sets all three colour bytes to 60, the mean of 30, 60 and 90, and leaves alpha at
  // 5.
  EXPECT_EQ(dst[0], 60);
  EXPECT_EQ(dst[1], 60);
  EXPECT_EQ(dst[2], 60);
  EXPECT_EQ(dst[3], 5);
  // Full boost over colour pixels: order of the channels (the hue) is kept.
  for (int g : {129, 200, 256}) {
    for (int r = 0; r < 256; r += 15) {
      for (int gr = 0; gr < 256; gr += 17) {
        for (int b = 0; b < 256; b += 51) {
          const uint8_t p[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(gr),
                                static_cast<uint8_t>(r), 255};
          uint8_t q[4];
          saturation_row(q, p, g, 4);
          for (int c = 0; c < 2; ++c) {
            if (p[c] < p[c + 1]) {
              ASSERT_LE(q[c], q[c + 1]);
            }
            if (p[c] > p[c + 1]) {
              ASSERT_GE(q[c], q[c + 1]);
            }
          }
        }
      }
    }
  }
}

TEST(PixelRects, ToneIsClippedToBothBuffers) {
  PixelBuffer a, b;
  ASSERT_TRUE(alloc_pixels(a, 4, 4));
  ASSERT_TRUE(alloc_pixels(b, 3, 5));
  std::memset(b.pixels, 100, b.bytes);
  // The rectangle starts at x = -5 and is 100 wide, so it is clipped to columns 0..2 (b is 3 wide)
  // of row 1 only; the neutral tone copies b's 100 there, and column 3 and row 0 stay 0.
  apply_tone(a, b, PixelRect{-5, 1, 100, 1}, 0x808080);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel_row(a, 1)[x * 4], x < 3 ? 100 : 0) << x;
  EXPECT_EQ(pixel_row(a, 0)[0], 0);
  free_pixels(a);
  free_pixels(b);
}

}  // namespace
}  // namespace zv
