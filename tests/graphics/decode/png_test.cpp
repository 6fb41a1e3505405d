// The engine's PNG reader against the PNG library on the same bytes: the same pixels, alpha flags
// and failure for every colour type, depth, interlace and filter, for transparency in each form
// and for damaged files. Pillow-written files are checked in decoders_test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/decode/decode_fixture.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/png_rows.h"
#include "graphics/decode/png_writer.h"

namespace zv {
namespace {

using test::make_png;
using test::png_chunk;
using test::PngLayout;
using test::PngParts;

// Every check decodes the same bytes with decode_png and with the library-backed
// decode_png_libpng, and requires the same failure kind and, on success, identical output.
class PngReader : public test::DecodeTest {
 protected:
  // Decodes with both readers; true when both succeeded.
  bool same_as_library(const std::vector<uint8_t>& file, const std::string& what) {
    SCOPED_TRACE(what);
    Picture mine, ref;
    const DecodeResult a = decode_png(file.data(), file.size(), mine);
    const DecodeResult b = decode_png_libpng(file.data(), file.size(), ref);
    EXPECT_EQ(a.failure, b.failure);
    bool both = a.ok() && b.ok();
    if (both) {
      EXPECT_EQ(mine.width, ref.width);
      EXPECT_EQ(mine.height, ref.height);
      EXPECT_EQ(mine.has_alpha, ref.has_alpha);
      EXPECT_EQ(mine.opaque, ref.opaque);
      // BGRA output has 4 bytes per pixel. The memcmp runs only when both sizes match, so it never
      // reads past the smaller picture.
      const size_t n = static_cast<size_t>(ref.width) * static_cast<size_t>(ref.height) * 4;
      EXPECT_TRUE(mine.width == ref.width && mine.height == ref.height &&
                  std::memcmp(mine.pixels, ref.pixels, n) == 0);
    }
    // Both pictures are freed whether or not their decodes succeeded.
    picture_free(mine);
    picture_free(ref);
    return both;
  }
};

// A PNG colour type with its allowed bit depths; unused slots in depths stay 0.
struct Format {
  uint8_t colour;
  uint8_t depths[5];
};
// The depths the PNG standard allows: grey 1-16, truecolour 8/16, indexed 1-8, and grey+alpha and
// RGBA at 8/16.
constexpr Format kFormats[] = {
    {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}},
};

std::string describe(const PngLayout& s) {
  return "colour " + std::to_string(s.colour) + " depth " + std::to_string(s.depth) + " " +
         std::to_string(s.width) + "x" + std::to_string(s.height) + " interlace " +
         std::to_string(s.interlace) + " filter " + std::to_string(s.filter);
}

TEST_F(PngReader, EveryColourTypeDepthInterlaceAndFilter) {
  // Sizes where Adam7 passes are empty (1 x 1, 5 x 3) and where every pass has pixels; each
  // filter alone on every row (so the first row of each pass uses it too), and all mixed.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {5, 3}, {13, 7}, {37, 19}};
  for (const Format& f : kFormats) {
    for (uint8_t depth : f.depths) {
      // Skips the zero padding in the shorter depth lists.
      if (!depth) continue;
      for (uint8_t interlace = 0; interlace < 2; ++interlace) {
        for (auto [w, h] : sizes) {
          for (int filter = -1; filter <= 4; ++filter) {
            // Filter -1 mixes filters, and runs at every size. Single filters 0-4 run only at
            // width 37, where every Adam7 pass has pixels.
            if (filter >= 0 && w != 37) continue;
            PngLayout s{w, h, depth, f.colour, interlace, filter, w * 31 + depth};
            EXPECT_TRUE(same_as_library(make_png(s), describe(s)));
          }
        }
      }
    }
  }
}

// Interlaced 8-bit RGBA, 37 x 19, with the compressed data cut into pieces of 1, 7 and 100 bytes.
TEST_F(PngReader, ImageDataSplitOverManyChunks) {
  for (size_t piece : {1, 7, 100}) {
    PngLayout s{37, 19, 8, 6, 1};
    EXPECT_TRUE(same_as_library(make_png(s, {}, piece), "piece " + std::to_string(piece)));
  }
}

std::vector<uint8_t> trns(std::vector<uint8_t> d) {
  return png_chunk("tRNS", d);
}

TEST_F(PngReader, TransparencyInEachForm) {
  struct Case {
    const char* what;
    PngLayout layout;
    std::vector<uint8_t> extra;
    bool alpha;
  };
  // The last byte of a chunk lies in its CRC, so flipping one bit there damages only the checksum.
  std::vector<uint8_t> bad_crc = trns({0, 0});
  bad_crc.back() ^= 1;
  // The layout's last field is the palette size, as the PLTE removal below (6 entries, 18 bytes)
  // shows. A grey key of {1, 0} is 256 at depth 8 and is masked to the 8-bit key 0.
  const Case cases[] = {
      {"grey key", {13, 7, 8, 0}, trns({0, 0}), true},
      {"grey key above the depth is masked", {13, 7, 8, 0}, trns({1, 0}), true},
      {"grey 2-bit key", {13, 7, 2, 0}, trns({0, 0x0C}), true},
      {"grey 16-bit key compares all 16 bits", {13, 7, 16, 0}, trns({0, 0}), true},
      {"rgb key", {13, 7, 8, 2}, trns({0, 0, 0, 0, 0, 0}), true},
      {"rgb 16-bit key", {13, 7, 16, 2, 1}, trns({0, 0, 0, 0, 0, 0}), true},
      {"palette alphas, fewer than entries", {13, 7, 4, 3}, trns({0, 80, 160}), true},
      {"palette alphas for every entry", {13, 7, 2, 3}, trns({10, 20, 30, 40}), true},
      {"palette alphas beyond the entries: skipped",
       {13, 7, 2, 3, 0, -1, 1, 2},
       trns({1, 2, 3}),
       false},
      {"empty palette alphas: skipped", {13, 7, 8, 3}, trns({}), false},
      {"grey key of the wrong length: skipped", {13, 7, 8, 0}, trns({0}), false},
      {"key on a picture with alpha: skipped", {13, 7, 8, 6}, trns({0, 0}), true},
      {"damaged tRNS: skipped", {13, 7, 8, 0}, bad_crc, false},
  };
  // Each case must first agree with the library, then decode again to check the alpha flag the
  // case expects.
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = make_png(c.layout, c.extra);
    ASSERT_TRUE(same_as_library(file, c.what)) << c.what;
    Picture pic;
    ASSERT_TRUE(decode_png(file.data(), file.size(), pic).ok());
    EXPECT_EQ(pic.has_alpha, c.alpha ? 1 : 0) << c.what;
    picture_free(pic);
  }
}

TEST_F(PngReader, TransparencyOutOfOrder) {
  // A second tRNS is ignored; a palette picture's tRNS before its PLTE is ignored; a colour
  // picture's suggested palette after its tRNS leaves no room for alpha, and both refuse it.
  PngLayout pal{13, 7, 8, 3, 0, -1, 3, 4};
  PngParts p;
  p.header = test::png_header(pal);
  p.before = trns({0, 0});
  const std::vector<uint8_t> plte = test::png_palette(4);
  p.before.insert(p.before.end(), plte.begin(), plte.end());
  p.zdata = test::zlib_bytes(test::png_filtered_rows(pal, nullptr));
  EXPECT_TRUE(same_as_library(test::png_file(p), "tRNS before PLTE"));

  std::vector<uint8_t> twice = trns({0, 0});
  const std::vector<uint8_t> second = trns({0, 9});
  twice.insert(twice.end(), second.begin(), second.end());
  EXPECT_TRUE(same_as_library(make_png({13, 7, 8, 0}, twice), "two tRNS"));

  std::vector<uint8_t> key_then_palette = trns({0, 0, 0, 0, 0, 0});
  key_then_palette.insert(key_then_palette.end(), plte.begin(), plte.end());
  // Both readers fail here; same_as_library returns false but has still required that the failure
  // kinds match.
  EXPECT_FALSE(same_as_library(make_png({13, 7, 8, 2}, key_then_palette), "tRNS before PLTE"));
}

// Takes the file by value, so shared originals stay intact for other cases.
std::vector<uint8_t> cut(std::vector<uint8_t> f, size_t n) {
  f.resize(n);
  return f;
}

std::vector<uint8_t> with_byte(std::vector<uint8_t> f, size_t at, uint8_t v) {
  f[at] = v;
  return f;
}

// The offset of the first chunk of a type (its length field), or the file's size.
size_t find_chunk(const std::vector<uint8_t>& f, const char* type) {
  // Chunks start after the 8-byte signature. Each takes 12 bytes for length, type and CRC, plus
  // its big-endian data length; the walk stops when fewer than 8 bytes remain.
  for (size_t at = 8; at + 8 <= f.size();) {
    if (std::memcmp(&f[at + 4], type, 4) == 0) return at;
    at += 12 + (size_t{f[at]} << 24 | size_t{f[at + 1]} << 16 | size_t{f[at + 2]} << 8 | f[at + 3]);
  }
  return f.size();
}

std::vector<uint8_t> with_crc_broken(std::vector<uint8_t> f, const char* type) {
  const size_t at = find_chunk(f, type);
  // Reads only the low 16 bits of the chunk length.
  const size_t n = size_t{f[at + 2]} << 8 | f[at + 3];
  // at + 8 + n is the CRC's first byte: 4 length bytes and 4 type bytes, then n data bytes.
  f[at + 8 + n] ^= 0x40;
  return f;
}

// A file with the header chunk's fields changed (CRC recomputed).
std::vector<uint8_t> with_header(PngLayout s, uint32_t width, uint8_t depth, uint8_t colour,
                                 uint8_t method, uint8_t filter, uint8_t interlace) {
  PngParts p;
  p.header = test::png_header(s);
  p.header[0] = static_cast<uint8_t>(width >> 24);
  p.header[1] = static_cast<uint8_t>(width >> 16);
  p.header[2] = static_cast<uint8_t>(width >> 8);
  p.header[3] = static_cast<uint8_t>(width);
  p.header[8] = depth;
  p.header[9] = colour;
  p.header[10] = method;
  p.header[11] = filter;
  p.header[12] = interlace;
  p.zdata = test::zlib_bytes(test::png_filtered_rows(s, nullptr));
  return test::png_file(p);
}

// Each case states whether both readers decode the file; with a matching outcome the failure kinds
// must also agree.
TEST_F(PngReader, DamagedFilesAsTheLibraryTakesThem) {
  const PngLayout rgb{13, 7, 8, 2};
  const PngLayout pal{13, 7, 8, 3, 0, -1, 9, 6};
  const std::vector<uint8_t> good = make_png(rgb);
  const std::vector<uint8_t> text = png_chunk("tEXt", {'a', 0, 'b'});
  std::vector<uint8_t> filtered = test::png_filtered_rows(rgb, nullptr);
  PngParts p;
  p.header = test::png_header(rgb);

  auto with_zdata = [&](std::vector<uint8_t> z, std::vector<uint8_t> before = {},
                        std::vector<uint8_t> after = {}) {
    PngParts q = p;
    q.zdata = std::move(z);
    q.before = std::move(before);
    q.after = std::move(after);
    return test::png_file(q);
  };
  // The bad streams, in order: 40 zero bytes beyond the rows; three bytes after the zlib end;
  // filter byte 5 on the first row, when only 0-4 exist; and ten bytes too few.
  std::vector<uint8_t> longer = filtered;
  longer.insert(longer.end(), 40, 0);
  std::vector<uint8_t> trailing = test::zlib_bytes(filtered);
  trailing.insert(trailing.end(), {1, 2, 3});
  std::vector<uint8_t> bad_filter = filtered;
  bad_filter[0] = 5;
  const std::vector<uint8_t> short_stream =
      test::zlib_bytes(std::vector<uint8_t>(filtered.begin(), filtered.end() - 10));
  const size_t idat = find_chunk(good, "IDAT");
  const size_t iend = find_chunk(good, "IEND");
  const std::vector<uint8_t> ok_pal = make_png(pal);
  std::vector<uint8_t> no_plte = ok_pal;
  const size_t plte_at = find_chunk(no_plte, "PLTE");
  // Removes the whole PLTE chunk: 12 bytes of framing and 6 entries of 3 bytes.
  no_plte.erase(no_plte.begin() + static_cast<ptrdiff_t>(plte_at),
                no_plte.begin() + static_cast<ptrdiff_t>(plte_at + 12 + 6 * 3));
  // Split image data with another chunk between the pieces.
  PngParts split = p;
  split.zdata = test::zlib_bytes(filtered);
  // Half plus one, so the data splits into two IDAT chunks. The second starts 12 + piece bytes
  // after the first, and the tEXt goes there.
  split.idat_piece = split.zdata.size() / 2 + 1;
  std::vector<uint8_t> interrupted = test::png_file(split);
  const size_t second = find_chunk(interrupted, "IDAT") + 12 + split.idat_piece;
  interrupted.insert(interrupted.begin() + static_cast<ptrdiff_t>(second), text.begin(),
                     text.end());
  std::vector<uint8_t> spare_idat = good;  // a further IDAT after the stream ended, damaged
  const std::vector<uint8_t> spare = png_chunk("IDAT", {1, 2, 3});
  spare_idat.insert(spare_idat.begin() + static_cast<ptrdiff_t>(iend), spare.begin(), spare.end());
  // The spare chunk's 3 data bytes sit at offsets 8-10 and its CRC at 11-14, so byte 12 damages
  // the CRC.
  spare_idat[iend + 12] ^= 1;

  PngParts few = p;  // three colours, indexes up to 255
  few.header = test::png_header({13, 7, 8, 3});
  few.before = test::png_palette(3);
  few.zdata = test::zlib_bytes(test::png_filtered_rows({13, 7, 8, 3}, nullptr));
  const std::vector<uint8_t> beyond = test::png_file(few);

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool decodes;
  };
  const Case cases[] = {
      {"signature", with_byte(good, 1, 'Q'), false},
      {"header CRC", with_crc_broken(good, "IHDR"), false},
      {"image data CRC", with_crc_broken(good, "IDAT"), false},
      {"palette CRC", with_crc_broken(ok_pal, "PLTE"), false},
      {"ancillary chunk CRC", with_crc_broken(make_png(rgb, text), "tEXt"), true},
      {"unknown ancillary chunk", make_png(rgb, png_chunk("zzZz", {1})), true},
      {"unknown critical chunk", make_png(rgb, png_chunk("ZZZZ", {1})), false},
      {"chunk name with a digit", make_png(rgb, png_chunk("zz1z", {1})), false},
      {"IEND before the data", make_png(rgb, png_chunk("IEND", {})), false},
      {"second IHDR", make_png(rgb, png_chunk("IHDR", test::png_header(rgb))), false},
      {"palette picture without PLTE", no_plte, false},
      {"empty PLTE in a colour picture", make_png(rgb, png_chunk("PLTE", {})), false},
      {"PLTE of 4 bytes in a colour picture", make_png(rgb, png_chunk("PLTE", {1, 2, 3, 4})), true},
      {"PLTE in a grey picture", make_png({13, 7, 8, 0}, test::png_palette(3)), true},
      {"palette longer than the depth allows", make_png({13, 7, 1, 3, 0, -1, 1, 5}), true},
      {"indexes beyond the palette", beyond, true},
      {"cut inside the image data", cut(good, idat + 20), false},
      {"cut after the image data", cut(good, iend), true},
      {"unknown filter type", with_zdata(test::zlib_bytes(bad_filter)), false},
      {"stream shorter than the image", with_zdata(short_stream), false},
      {"stream longer than the image", with_zdata(test::zlib_bytes(longer)), true},
      {"bytes after the stream", with_zdata(trailing), true},
      {"no image data", with_zdata({}), false},
      {"image data interrupted by a chunk", interrupted, false},
      {"damaged IDAT after the stream's end", spare_idat, true},
      {"width 0", with_header(rgb, 0, 8, 2, 0, 0, 0), false},
      {"width above the library's limit", with_header(rgb, 2000000, 8, 2, 0, 0, 0), false},
      {"depth 3", with_header(rgb, 13, 3, 2, 0, 0, 0), false},
      {"16-bit palette", with_header(rgb, 13, 16, 3, 0, 0, 0), false},
      {"colour type 5", with_header(rgb, 13, 8, 5, 0, 0, 0), false},
      {"compression method 1", with_header(rgb, 13, 8, 2, 1, 0, 0), false},
      {"filter method 64", with_header(rgb, 13, 8, 2, 0, 64, 0), false},
      {"interlace method 2", with_header(rgb, 13, 8, 2, 0, 0, 2), false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_as_library(c.file, c.what), c.decodes) << c.what;

  // Too large for the engine, and said so (not a damaged file).
  Picture pic;
  // Width 9000 is accepted by the library but refused by the engine as too large, and the picture
  // is left without pixels.
  const std::vector<uint8_t> wide = with_header(rgb, 9000, 8, 2, 0, 0, 0);
  EXPECT_EQ(decode_png(wide.data(), wide.size(), pic).failure, DecodeFailure::kTooLarge);
  EXPECT_EQ(pic.pixels, nullptr);
}

TEST(PngRows, VectorFormMatchesThePortableOne) {
  const PngRowOps* fast = png_row_ops_avx2();
  // Returns null where AVX2 is not available, and the test is skipped.
  if (!fast) GTEST_SKIP() << "no AVX2";
  const PngRowOps& slow = png_row_ops_portable();
  // A fixed seed gives the same rows on every run.
  std::mt19937 rng(7);
  for (size_t bpp = 1; bpp <= 8; ++bpp) {
    for (size_t n : {bpp, bpp * 5, bpp * 333}) {
      for (uint8_t filter = 0; filter <= 4; ++filter) {
        for (bool first : {false, true}) {
          // Each row is followed by spare bytes, as in the reader's buffer.
          std::vector<uint8_t> prev(n + 8), a(n + 8);
          for (uint8_t& v : prev) v = static_cast<uint8_t>(rng());
          for (uint8_t& v : a) v = static_cast<uint8_t>(rng());
          std::vector<uint8_t> b = a;
          // A null previous row stands for the first row of an image, which has no row above it.
          slow.unfilter(filter, a.data(), first ? nullptr : prev.data(), n, bpp);
          fast->unfilter(filter, b.data(), first ? nullptr : prev.data(), n, bpp);
          EXPECT_EQ(a, b) << "bpp " << bpp << " n " << n << " filter " << int(filter);
        }
      }
    }
  }
  for (size_t n : {1, 7, 8, 9, 10, 17, 1280}) {
    // Sized at 4 bytes per pixel, enough for both the 3-byte and the 4-byte source forms.
    std::vector<uint8_t> src(n * 4);
    for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> a(n * 4), b(n * 4);
    slow.rgb_to_bgra(src.data(), a.data(), n);
    fast->rgb_to_bgra(src.data(), b.data(), n);
    EXPECT_EQ(a, b) << "rgb " << n;
    slow.rgba_to_bgra(src.data(), a.data(), n);
    fast->rgba_to_bgra(src.data(), b.data(), n);
    EXPECT_EQ(a, b) << "rgba " << n;
  }
}

}  // namespace
}  // namespace zv
