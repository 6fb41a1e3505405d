/*
 * Tests the codec components that load_components fills in and components() returns: zlib
 * compression checked against two inflaters, snappy, PNG and lossless WebP round trips, and
 * components that stay unloaded. Each test calls load_components first and then uses the function
 * members of one component struct. Most calls pass the output capacity through a size pointer and
 * read back the length actually written. Failure cases check the codes the components return for
 * short buffers, damaged data and truncated input.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "storage/codecs.h"

namespace zv {
namespace {

// Deterministic bytes that mix i * 7 with i >> 5, so the data varies and is not just a short
// repeating run.
std::vector<uint8_t> sample(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  return v;
}

TEST(Codecs, ZlibBothInflatersAgreeOnResultsAndErrors) {
  load_components();
  const ZlibComponent& z = components().zlib;
  ASSERT_TRUE(z.loaded);
  std::vector<uint8_t> src = sample(70000);
  // The output buffer is sized by z.bound. packed_len goes in as the capacity and comes back as
  // the compressed length.
  std::vector<uint8_t> packed(z.bound(src.size()));
  size_t packed_len = packed.size();
  ASSERT_EQ(z.compress(packed.data(), &packed_len, src.data(), src.size(), 9), kZOk);
  packed.resize(packed_len);
  // Both inflaters go through the same checks and must give the same data and the same error
  // codes.
  for (auto inflate : {zlib_decompress_zlib, zlib_decompress_libdeflate}) {
    std::vector<uint8_t> out(src.size());
    size_t n = out.size();
    EXPECT_EQ(inflate(out.data(), &n, packed.data(), packed.size()), kZOk);
    EXPECT_EQ(n, src.size());
    EXPECT_EQ(out, src);
    // A capacity one byte short of the original must give kZBufError, not a silently shortened
    // output.
    n = src.size() - 1;
    EXPECT_EQ(inflate(out.data(), &n, packed.data(), packed.size()), kZBufError);
    std::vector<uint8_t> bad = packed;
    bad[packed.size() / 2] ^= 0xFF;
    // Flipping one byte in the middle and the last byte damages both the stream and its checksum,
    // so kZDataError is required whichever is checked first.
    bad[packed.size() - 1] ^= 0xFF;  // the checksum as well
    n = out.size();
    EXPECT_EQ(inflate(out.data(), &n, bad.data(), bad.size()), kZDataError);
    n = out.size();
    // Half of the stream with enough room for the output is a truncated input and must be reported
    // as a data error, not as a buffer error.
    EXPECT_EQ(inflate(out.data(), &n, packed.data(), packed.size() / 2), kZDataError);
  }
}

TEST(Codecs, SnappyRoundTrip) {
  load_components();
  const SnappyComponent& s = components().snappy;
  std::vector<uint8_t> src = sample(5000);
  std::vector<uint8_t> packed(s.compressed_length(src.size()));
  size_t n = packed.size();
  ASSERT_EQ(s.compress(src.data(), src.size(), packed.data(), &n), 0);
  std::vector<uint8_t> out(src.size());
  size_t m = out.size();
  ASSERT_EQ(s.uncompress(packed.data(), n, out.data(), &m), 0);
  EXPECT_EQ(m, src.size());
  EXPECT_EQ(out, src);
  // Ten bytes of output space cannot hold the 5000 decoded bytes, so uncompress must fail.
  m = 10;
  EXPECT_NE(s.uncompress(packed.data(), n, out.data(), &m), 0);
}

// BGRA pixels saved as PNG and decoded again.
std::vector<uint8_t> png_round_trip(const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h,
                                    bool alpha, int* opaque) {
  // Saves to a tmpfile, takes the encoded size from the position save leaves, then rewinds and
  // reads the file back. It decodes h rows with a stride of w * 4 bytes, so the result has the
  // same BGRA layout as the input.
  const PngComponent& p = components().png;
  FILE* f = tmpfile();
  EXPECT_TRUE(p.save(f, bgra.data(), w, h, alpha, 6));
  std::vector<uint8_t> file(static_cast<size_t>(ftell(f)));
  rewind(f);
  EXPECT_EQ(fread(file.data(), 1, file.size(), f), file.size());
  fclose(f);
  PngImage img;
  uint32_t rw = 0, rh = 0;
  EXPECT_EQ(p.begin(img, file.data(), file.size(), &rw, &rh, opaque), 0);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  EXPECT_EQ(p.decode(img, out.data(), h, w * 4), 0);
  p.end(img);
  return out;
}

TEST(Codecs, PngKeepsBgraAndReportsAlpha) {
  load_components();
  const uint32_t w = 7, h = 3;
  std::vector<uint8_t> px(w * h * 4);
  // The values vary every alpha byte, so saving with alpha must report opaque as 0 and keep every
  // byte.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + 11);
  int opaque = -1;
  EXPECT_EQ(png_round_trip(px, w, h, true, &opaque), px);
  EXPECT_EQ(opaque, 0);
  std::vector<uint8_t> solid = px;
  // Saved without alpha, the colour bytes survive and every decoded alpha byte becomes 0xFF.
  for (size_t i = 3; i < solid.size(); i += 4) solid[i] = 0xFF;
  EXPECT_EQ(png_round_trip(px, w, h, false, &opaque), solid);
  EXPECT_EQ(opaque, 1);
  PngImage img;
  uint32_t rw, rh;
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'};
  // begin must return nonzero for a short header buffer like this one rather than read past its
  // end.
  EXPECT_NE(components().png.begin(img, junk, sizeof junk, &rw, &rh, &opaque), 0);
}

TEST(Codecs, WebpLosslessRoundTrip) {
  load_components();
  const WebpComponent& c = components().webp;
  const int w = 9, h = 5;
  std::vector<uint8_t> px(w * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> out(1 << 20);
  size_t n = c.encode(px.data(), out.data(), out.size(), w, h, 6, -1);
  ASSERT_GT(n, 0u);
  int rw = 0, rh = 0;
  // The width reported by info must match the width that was encoded.
  ASSERT_TRUE(c.info(out.data(), n, &rw, &rh));
  EXPECT_EQ(rw, w);
  std::vector<uint8_t> back(px.size());
  ASSERT_TRUE(c.decode(out.data(), back.data(), n, w, h));
  EXPECT_EQ(back, px);
  // With only 10 bytes of output space, encode reports 0 bytes instead of writing a partial image.
  EXPECT_EQ(c.encode(px.data(), out.data(), 10, w, h, 6, -1), 0u);  // output too small
}

TEST(Codecs, UnavailableComponentsStayUnloadedAndHarmless) {
  load_components();
  const Components& c = components();
  EXPECT_FALSE(c.ohc.loaded);
  EXPECT_FALSE(c.touch.loaded);
  // The function members of unloaded components can still be called without crashing.
  c.ohc.op2(1, 2);
  c.ohc.op3();
  c.touch.register_window(nullptr);
}

}  // namespace
}  // namespace zv
