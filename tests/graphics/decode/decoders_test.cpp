// Every decoder against pixels another decoder produced, and against tables of malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "graphics/decode/decode_fixture.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/picture_files.h"
#include "storage/codecs.h"

namespace zv {
namespace {

using test::make_bmp;
using test::read_fixture;

// Each test decodes into one Picture, which TearDown frees; decode passes the bytes under the
// fixed name "t.pic".
class Decoders : public test::DecodeTest {
 protected:
  void TearDown() override {
    picture_free(pic);
    engine().stop_requested.store(false);
  }
  int decode(const std::vector<uint8_t>& bytes, uint8_t kind) {
    return decode_picture_now(bytes.data(), bytes.size(), kind, pic, "t.pic");
  }
  // Copies width * height * 4 bytes, four per pixel; casting to size_t first makes the product
  // wide before the multiplication.
  std::vector<uint8_t> pixels() const {
    return {pic.pixels, pic.pixels + static_cast<size_t>(pic.width) * pic.height * 4};
  }
  Picture pic;
};

// One fixture file with its expected size and alpha flag; its expected pixels are in the file of
// the same name with ".bgra" added.
struct Reference {
  const char* file;
  uint8_t kind;
  int width, height;
  uint8_t has_alpha;
};

constexpr Reference kReferences[] = {
    {"bmp1.bmp", kKindBmp, 13, 7, 0},
    {"bmp4.bmp", kKindBmp, 13, 7, 0},
    {"bmp8.bmp", kKindBmp, 13, 7, 0},
    {"bmp24.bmp", kKindBmp, 13, 7, 0},
    {"gif_transparent.gif", kKindGif, 13, 7, 1},
    {"gif_interlaced.gif", kKindGif, 26, 21, 0},
    {"gif_local.gif", kKindGif, 13, 7, 0},
    {"png_palette_trns.png", kKindPng, 13, 7, 1},
    {"png_grey.png", kKindPng, 13, 7, 0},
    {"png_grey_alpha.png", kKindPng, 13, 7, 1},
    {"png_rgba.png", kKindPng, 13, 7, 1},
    {"png_rgb16.png", kKindPng, 13, 7, 0},
    {"png_palette1.png", kKindPng, 13, 7, 0},
    {"png_palette2.png", kKindPng, 13, 7, 0},
    {"png_palette4.png", kKindPng, 13, 7, 0},
    {"png_palette4_trns.png", kKindPng, 13, 7, 1},
    {"png_bw.png", kKindPng, 13, 7, 0},
    {"png_rgb.png", kKindPng, 13, 7, 0},
    {"png_rgb_trns.png", kKindPng, 13, 7, 1},
    {"png_grey_trns.png", kKindPng, 13, 7, 1},
    {"jpeg_420.jpg", kKindJpg, 39, 21, 0},
    {"jpeg_grey.jpg", kKindJpg, 39, 21, 0},
};

TEST_F(Decoders, MatchTheReferenceDecoder) {
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.file);
    std::vector<uint8_t> file = read_fixture(r.file);
    std::vector<uint8_t> want = read_fixture(std::string(r.file) + ".bgra");
    ASSERT_FALSE(file.empty());
    // Each file must decode with no report, to the stated size and alpha flag, and to exactly the
    // bytes in its .bgra file.
    ASSERT_EQ(decode(file, r.kind), 0);
    EXPECT_EQ(pic.width, r.width);
    EXPECT_EQ(pic.height, r.height);
    EXPECT_EQ(pic.has_alpha, r.has_alpha);
    EXPECT_EQ(pixels(), want);
    EXPECT_EQ(first_error_code(), 0);
  }
}

TEST_F(Decoders, Bmp32KeepsItsAlphaAndTransparentPixelsAreNormalised) {
  std::vector<uint8_t> px;
  // Fifteen pixels for a 5 x 3 image, four bytes each, with the fourth byte i * 17 acting as
  // alpha; only pixel 0 gets alpha 0.
  for (int i = 0; i < 15; ++i) {
    uint8_t b[4] = {uint8_t(i * 9), uint8_t(200 - i), uint8_t(i * 3), uint8_t(i * 17)};
    px.insert(px.end(), b, b + 4);
  }
  ASSERT_EQ(decode(make_bmp(5, 3, 32, px), kKindBmp), 0);
  EXPECT_EQ(pic.has_alpha, 1);
  std::vector<uint8_t> want = px;
  // Pixel 0, whose bytes are {0, 200, 0, 0}, has its three colour bytes set to 0x80; every other
  // pixel keeps its bytes unchanged.
  want[0] = want[1] = want[2] = 0x80;  // pixel 0 has alpha 0
  EXPECT_EQ(pixels(), want);
}

TEST_F(Decoders, BmpColourCountIsCappedAtTheBitDepth) {
  // A 1-bit file that claims 1000 colours uses its first two only.
  std::vector<uint8_t> idx = {0, 1, 1, 0};
  ASSERT_EQ(decode(make_bmp(2, 2, 1, idx, {0x112233, 0x445566}, 1000), kKindBmp), 0);
  // Pixel 1 holds index 1, so it takes the second table colour, 0x445566, with full alpha added.
  EXPECT_EQ(load_u32(pic.pixels + 4), 0xFF445566u);
}

TEST_F(Decoders, EmptyPictureAndStandIns) {
  // A Picture that was never decoded counts as empty, yet it holds one readable 1 x 1 grey pixel
  // with alpha 0.
  ASSERT_TRUE(picture_empty(pic));
  EXPECT_EQ(pic.width, 1);
  EXPECT_EQ(load_u32(pic.pixels), 0x00808080u);
  EXPECT_EQ(pic.has_alpha, 0);
  // Animation files are not read: any bytes give a blank 2 x 2 picture, as a success.
  std::vector<uint8_t> blank;
  for (int i = 0; i < 4; ++i) blank.insert(blank.end(), {0x80, 0x80, 0x80, 0});
  // Both an empty input and a BMP's bytes are tried, and neither sets an error code or a picture
  // message.
  for (const std::vector<uint8_t>& psb : {std::vector<uint8_t>{}, read_fixture("bmp24.bmp")}) {
    ASSERT_EQ(decode(psb, kKindPsb), 0);
    EXPECT_EQ(pic.width, 2);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.has_alpha, 0);
    EXPECT_EQ(pixels(), blank);
    EXPECT_EQ(first_error_code(), 0);
    EXPECT_EQ(last_picture_message(), "");
  }
  // An unknown kind is the one case here that fails, returning -1 with kErrPictureKind.
  EXPECT_EQ(decode({}, kKindOther), -1);
  EXPECT_EQ(first_error_code(), kErrPictureKind);
}

// Bits of LZW codes, least significant first, as GIF packs them.
std::vector<uint8_t> pack_codes(std::initializer_list<std::pair<int, int>> codes) {
  std::vector<uint8_t> out;
  // acc holds the bits not yet written and n says how many there are; each new code goes in above
  // them.
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, bits] : codes) {
    acc |= static_cast<uint32_t>(code) << n;
    n += bits;
    // Whole bytes leave from the low end. With {4,3},{0,3},{1,3}, acc = 4 | 0 << 3 | 1 << 6 = 0x44
    // and n = 9, so 0x44 is written and one zero bit remains.
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  // A last, partly filled byte is written with zero high bits.
  if (n) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

// A 2 x 2 GIF with a two-colour table and the given LZW minimum size and data.
std::vector<uint8_t> make_gif(int min_size, const std::vector<uint8_t>& lzw, int screen_w = 2,
                              int screen_h = 2, bool trailer = true) {
  // Header fields are little-endian; flag 0x80 says a global table follows, of two entries because
  // the size bits are 0.
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screen_w), uint8_t(screen_w >> 8),
                            uint8_t(screen_h), uint8_t(screen_h >> 8), 0x80, 0, 0,
                            // table: black, white
                            0, 0, 0, 255, 255, 255,
                            // graphic control: index 1 transparent
                            0x21, 0xF9, 4, 1, 0, 0, 1, 0,
                            // descriptor at 0,0 size 2x2, no local table
                            0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, uint8_t(min_size)};
  // The LZW data goes into one sub-block, so it must be at most 255 bytes, and a zero-length block
  // ends it.
  f.push_back(static_cast<uint8_t>(lzw.size()));
  f.insert(f.end(), lzw.begin(), lzw.end());
  f.push_back(0);
  // Leaving out 0x3B, the GIF trailer, gives the "no trailer" case below.
  if (trailer) f.push_back(0x3B);
  return f;
}

// With minimum size 2, clear is 4 and end is 5. Clear, 0, 1, 1 are read at 3 bits and add entries
// 6 and 7. The next free entry is then 8, so the final 0 and end take 4 bits. The pixels come out
// as 0, 1, 1, 0.
const std::vector<uint8_t> kGoodLzw = pack_codes({{4, 3}, {0, 3}, {1, 3}, {1, 3}, {0, 4}, {5, 4}});

TEST_F(Decoders, GifTransparentIndexGivesAlphaZeroExactlyThere) {
  ASSERT_EQ(decode(make_gif(2, kGoodLzw), kKindGif), 0);
  EXPECT_EQ(pic.has_alpha, 1);
  // Index 0 is black with full alpha; index 1, the transparent one, reads as grey with alpha 0
  // instead of its white table colour.
  EXPECT_EQ(load_u32(pic.pixels), 0xFF000000u);
  EXPECT_EQ(load_u32(pic.pixels + 4), 0x00808080u);
  EXPECT_EQ(load_u32(pic.pixels + 8), 0x00808080u);
  EXPECT_EQ(load_u32(pic.pixels + 12), 0xFF000000u);
}

TEST_F(Decoders, GifFrameSmallerThanTheScreenSitsOnTransparency) {
  // A 3 x 4 screen with the 2 x 2 frame in its top-left corner; rows start 3 * 4 = 12 bytes apart.
  ASSERT_EQ(decode(make_gif(2, kGoodLzw, 3, 4), kKindGif), 0);
  EXPECT_EQ(pic.width, 3);
  EXPECT_EQ(pic.has_alpha, 1);
  EXPECT_EQ(load_u32(pic.pixels + 8), 0x00808080u);          // column 2 is outside the frame
  EXPECT_EQ(load_u32(pic.pixels + 3 * 4 * 3), 0x00808080u);  // row 3 too
  EXPECT_EQ(load_u32(pic.pixels + 3 * 4 + 4), 0xFF000000u);  // frame pixel (1, 1)
}

// One refused input, with the report code expected and, when message is not empty, the expected
// start of the picture message.
struct Bad {
  const char* what;
  std::vector<uint8_t> bytes;
  uint8_t kind;
  int error;  // the report expected, 0 for none
  std::string message = {};
};

// Writes v over the four bytes starting at offset at, in store_u32's byte order; at + 4 must lie
// within f.
std::vector<uint8_t> with_u32(std::vector<uint8_t> f, size_t at, uint32_t v) {
  store_u32(f.data() + at, v);
  return f;
}
// Shortens f to n bytes and never lengthens it.
std::vector<uint8_t> cut(std::vector<uint8_t> f, size_t n) {
  f.resize(n < f.size() ? n : f.size());
  return f;
}

std::vector<Bad> bmp_cases() {
  // A valid 4 x 4 24-bit file, which each case changes or cuts in one place: offset 10 is the
  // pixel data offset, 18 the width, 22 the height and 28 the bit depth, as in a BMP header.
  std::vector<uint8_t> px(4 * 4 * 4, 7);
  std::vector<uint8_t> ok = make_bmp(4, 4, 24, px);
  std::vector<uint8_t> idx(16, 1);
  std::vector<uint32_t> table(256, 0x10203);
  return {
      {"empty", {}, kKindBmp, kErrNotBmp},
      {"no BM", with_u32(ok, 0, 0x0000'5842), kKindBmp, kErrNotBmp},
      {"header cut", cut(ok, 30), kKindBmp, kErrPictureDamaged},
      {"offset below 11", with_u32(ok, 10, 10), kKindBmp, kErrBmpOffset},
      {"offset far away", with_u32(ok, 10, 0xFFFFFFF0u), kKindBmp, kErrBmpOffset},
      {"rows cut", cut(ok, ok.size() - 1), kKindBmp, kErrPictureDamaged},
      {"width 8193", with_u32(ok, 18, 8193), kKindBmp, kErrPictureSize},
      {"height 8193", with_u32(ok, 22, 8193), kKindBmp, kErrPictureSize},
      {"width 0", with_u32(ok, 18, 0), kKindBmp, kErrPictureDamaged},
      {"width negative", with_u32(ok, 18, 0xFFFFFFFBu), kKindBmp, kErrPictureDamaged},
      {"top-down", with_u32(ok, 22, 0xFFFFFFFCu), kKindBmp, kErrBmpTopDown},
      {"16-bit", make_bmp(4, 4, 16, std::vector<uint8_t>(64)), kKindBmp, kErrBmpDepth},
      {"depth 0", with_u32(ok, 28, 0), kKindBmp, kErrBmpDepth},
      {"depth 7", with_u32(ok, 28, 7), kKindBmp, kErrBmpDepth},
      {"depth 64", with_u32(ok, 28, 64), kKindBmp, kErrBmpDepth},
      {"8-bit compressed", make_bmp(4, 4, 8, idx, table, 0, 1), kKindBmp, kErrBmpFormat},
      {"4-bit compressed", make_bmp(4, 4, 4, idx, {1, 2}, 0, 2), kKindBmp, kErrBmpCompression},
      {"colour table past the end", cut(make_bmp(1, 1, 8, {0}, {1, 2}, 0), 60), kKindBmp,
       kErrPictureDamaged},
  };
}

std::vector<Bad> gif_cases() {
  // ok is the good GIF. wide sets screen-width bytes 6 and 7 to 0x2001 = 8193, which is refused as
  // too large. odd_block replaces the trailer with 0x99.
  std::vector<uint8_t> ok = make_gif(2, kGoodLzw);
  std::vector<uint8_t> wide = ok;
  wide[6] = 0x01;
  wide[7] = 0x20;  // 8193
  std::vector<uint8_t> odd_block = ok;
  odd_block.back() = 0x99;
  // "screen 0" zeroes both width and height with one 32-bit write. Codes 7 and 6, right after
  // clear, name entries not yet made, because the next free entry is 6.
  return {
      {"empty", {}, kKindGif, kErrPictureDamaged},
      {"signature only (6 bytes)", cut(ok, 6), kKindGif, kErrPictureDamaged},
      {"screen 8193", wide, kKindGif, kErrPictureSize},
      {"screen 0", with_u32(ok, 6, 0), kKindGif, kErrPictureDamaged},
      {"table cut", cut(ok, 16), kKindGif, kErrPictureDamaged},
      {"frame cut", cut(ok, ok.size() - 4), kKindGif, kErrPictureDamaged},
      {"no trailer", make_gif(2, kGoodLzw, 2, 2, false), kKindGif, kErrPictureDamaged},
      {"unknown block", odd_block, kKindGif, kErrPictureDamaged},
      {"minimum code size 0", make_gif(0, kGoodLzw), kKindGif, kErrPictureDamaged},
      {"minimum code size 1", make_gif(1, kGoodLzw), kKindGif, kErrPictureDamaged},
      {"minimum code size 9", make_gif(9, kGoodLzw), kKindGif, kErrPictureDamaged},
      {"minimum code size 12", make_gif(12, kGoodLzw), kKindGif, kErrPictureDamaged},
      {"code past the next free", make_gif(2, pack_codes({{4, 3}, {7, 3}})), kKindGif,
       kErrPictureDamaged},
      {"first code names a new entry", make_gif(2, pack_codes({{4, 3}, {6, 3}})), kKindGif,
       kErrPictureDamaged},
  };
}

// A PNG header chunk with the given width, CRC fixed.
std::vector<uint8_t> png_with_width(std::vector<uint8_t> f, uint32_t width) {
  // Bytes 16 to 19 are the big-endian IHDR width; the CRC covers the chunk type and its 13 data
  // bytes, 12 to 28, and is stored big-endian at 29.
  f[16] = uint8_t(width >> 24);
  f[17] = uint8_t(width >> 16);
  f[18] = uint8_t(width >> 8);
  f[19] = uint8_t(width);
  uint32_t crc = crc32(0, f.data() + 12, 17);
  for (int i = 0; i < 4; ++i) f[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return f;
}

std::vector<Bad> codec_cases() {
  std::vector<uint8_t> png = read_fixture("png_rgba.png");
  std::vector<uint8_t> jpeg = read_fixture("jpeg_grey.jpg");
  std::vector<uint8_t> wide_jpeg = jpeg;
  // Finds the FF C0 frame header; after its two length bytes and one precision byte, the height
  // sits at i + 5 and the width at i + 7, so 0x2328 gives 9000.
  for (size_t i = 0; i + 8 < wide_jpeg.size(); ++i) {
    if (wide_jpeg[i] == 0xFF && wide_jpeg[i + 1] == 0xC0) {
      wide_jpeg[i + 7] = 0x23;  // width 9000
      wide_jpeg[i + 8] = 0x28;
      break;
    }
  }
  size_t sos = 0;  // where the first scan starts: everything before it is header
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  // A RIFF file tagged WEBP that holds a VP8 chunk of meaningless bytes; not_webp changes the P of
  // WEBP to X.
  std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'E', 'B', 'P',
                               'V', 'P', '8', ' ', 1,  2, 3, 4, 5,   6,   7,   8};
  std::vector<uint8_t> not_webp = riff;
  not_webp[11] = 'X';
  std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                              3,   0,   0,   1,   0, 0, 0, 2, 0, 0, 8, 0, 3};
  // PNG failures and size failures give report codes; JPEG failures and WebP tag failures give
  // only a message, checked by how it starts.
  return {
      {"png empty", {}, kKindPng, kErrPngDecode},
      {"png signature", with_u32(png, 0, 0), kKindPng, kErrPngDecode},
      {"png cut", cut(png, png.size() - 30), kKindPng, kErrPngDecode},
      {"png width 9000", png_with_width(png, 9000), kKindPng, kErrPictureSize},
      {"jpeg empty", {}, kKindJpg, 0, "JPEG"},
      {"jpeg garbage", std::vector<uint8_t>(100, 0x55), kKindJpg, 0, "JPEG"},
      {"jpeg header cut", cut(jpeg, 60), kKindJpg, 0, "JPEG"},
      {"jpeg without a scan", cut(jpeg, sos), kKindJpg, 0, "JPEG"},
      {"jpeg width 9000", wide_jpeg, kKindJpg, kErrPictureSize},
      {"webp empty", {}, kKindWebp, 0, "File Check Error."},
      {"webp wrong tag", not_webp, kKindWebp, 0, "File Check Error."},
      {"webp damaged", riff, kKindWebp, kErrPictureDamaged},
      {"webp tags only", cut(riff, 12), kKindWebp, kErrPictureDamaged},
      {"psd short", cut(psd, 4), kKindPsd, kErrPsdRefused},
      {"psd", psd, kKindPsd, kErrPsdRefused},
  };
}

void expect_refused(Decoders& t, Picture& pic, const std::vector<Bad>& cases,
                    int (Decoders::*decode)(const std::vector<uint8_t>&, uint8_t)) {
  // The error state, message and stop flag are reset for each case so that each report is checked
  // alone, and the picture is freed after each decode.
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    reset_error_state();
    clear_picture_message();
    engine().stop_requested.store(false);
    // Every case must fail with a non-zero return, whichever way it reports.
    EXPECT_NE((t.*decode)(c.bytes, c.kind), 0);
    EXPECT_EQ(first_error_code(), c.error);
    // A numbered failure stops the run; one told by a message lets the game go on.
    EXPECT_EQ(engine().stop_requested.load(), c.error != 0);
    if (!c.message.empty()) {
      // rfind at position 0 matches only at the start, so this checks a prefix.
      EXPECT_EQ(last_picture_message().rfind(c.message, 0), 0u);
    }
    picture_free(pic);
  }
}

// Makes the protected decode and pic public, so the free function expect_refused can reach them
// through a member pointer.
class Malformed : public Decoders {
 public:
  using Decoders::decode;
  using Decoders::pic;
};

TEST_F(Malformed, BmpFilesAreRefused) {
  expect_refused(*this, pic, bmp_cases(), &Malformed::decode);
}
TEST_F(Malformed, GifFilesAreRefused) {
  expect_refused(*this, pic, gif_cases(), &Malformed::decode);
}
TEST_F(Malformed, CodecFilesAreRefused) {
  expect_refused(*this, pic, codec_cases(), &Malformed::decode);
}

}  // namespace
}  // namespace zv
