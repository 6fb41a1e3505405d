/*
 * Checks the shared helpers on fixed inputs. These are the wrapping 64-bit arithmetic, the
 * real-to-integer conversion and the CRC-32 and MurmurHash2 values. Also covered are CP932 name
 * handling and conversion to and from UTF-8, printf-style formatting with its fallbacks and length
 * cut, and the byte reader's sticky failure. Each test stands alone with no fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "common/format.h"
#include "common/hash.h"
#include "common/wrap.h"

namespace zv {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Overflow wraps: kMax*2 is -2. Negating kMin and dividing kMin by -1 both give kMin, and the
// remainder is 0. Division by zero returns the optional third argument (99 here), and the
// remainder by zero returns 0. Division truncates toward zero, so -7/2 is -3 with remainder -1.
TEST(Wrap, ArithmeticWrapsAndDivisionIsDefined) {
  EXPECT_EQ(wrap_add(kMax, 1), kMin);
  EXPECT_EQ(wrap_sub(kMin, 1), kMax);
  EXPECT_EQ(wrap_mul(kMax, 2), -2);
  EXPECT_EQ(wrap_neg(kMin), kMin);
  EXPECT_EQ(wrap_div(kMin, -1), kMin);
  EXPECT_EQ(wrap_rem(kMin, -1), 0);
  EXPECT_EQ(wrap_div(7, 0, 99), 99);
  EXPECT_EQ(wrap_rem(7, 0), 0);
  EXPECT_EQ(wrap_div(-7, 2), -3);
  EXPECT_EQ(wrap_rem(-7, 2), -1);
}

// 9223372036854775808.0 is 2^63 and out of range, so it maps to kMin. 9223372036854774784.0 is the
// largest double below it and converts exactly. NaN and both infinities also give kMin.
TEST(Wrap, RealToIntTruncatesAndMapsBadValuesToMin) {
  struct Case {
    double in;
    int64_t out;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {0.0, 0},
               {9223372036854775808.0, kMin},
               {9223372036854774784.0, 9223372036854774784},
               {-9223372036854775808.0, kMin},
               {-1e300, kMin},
               {std::numeric_limits<double>::quiet_NaN(), kMin},
               {std::numeric_limits<double>::infinity(), kMin},
               {-std::numeric_limits<double>::infinity(), kMin}};
  for (const auto& c : cases) EXPECT_EQ(real_to_int64(c.in), c.out) << c.in;
}

TEST(Hash, PublishedCheckValues) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  // Passing a CRC as the starting value continues it, so two chunks give the same value as the
  // whole string.
  EXPECT_EQ(crc32(crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(murmur2("", 0), 0u);
  // Reference values of the original 32-bit MurmurHash2 with seed 0.
  EXPECT_EQ(murmur2("a"), 0x92685F5Eu);
  EXPECT_EQ(murmur2("abc"), 0x13577C9Bu);
}

// 表 is 0x95 0x5C and ソ is 0x83 0x5C: their second byte is a backslash.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

// Normalising lowercases the name and turns / into a backslash, while the 0x5C trail bytes stay as
// they are. Cutting at 3 bytes would split kSo, so the result is 2 bytes. A lead byte at the very
// end counts as one byte.
TEST(Cp932, SecondByteBackslashIsNeverASeparator) {
  std::string name = "DIR/" + kHyou + "A/" + kSo + "B.PNG";
  cp932_normalise_name(name);
  EXPECT_EQ(name, "dir\\" + kHyou + "a\\" + kSo + "b.png");
  EXPECT_EQ(cp932_char_count(kHyou + "x" + kSo), 3u);
  EXPECT_EQ(cp932_cut_length(kHyou + kSo, 3), 2u);
  EXPECT_EQ(cp932_cut_length("ab" + kSo, 3), 2u);
  EXPECT_EQ(cp932_char_len(std::string_view("\x95", 1), 0), 1u);  // lead byte at the end
}

TEST(Cp932, ConvertsBothWaysAndReplacesBadBytes) {
  EXPECT_EQ(cp932_to_utf8(kHyou + kSo), "表ソ");
  EXPECT_EQ(utf8_to_cp932("表ソ"), kHyou + kSo);
  // CP932, not plain Shift-JIS: 0x81 0x60 is the wave dash form Windows maps to U+FF5E.
  EXPECT_EQ(cp932_to_utf8("\x81\x60"), "～");
  std::string out;
  // The invalid byte 0xA0 becomes U+FFFD and the call returns false. An emoji with no CP932 form
  // becomes ?.
  EXPECT_FALSE(cp932_to_utf8(std::string_view("a\xA0z", 3), out));
  EXPECT_EQ(out, "a\xEF\xBF\xBDz");
  EXPECT_FALSE(utf8_to_cp932("a\xF0\x9F\x98\x80z", out));
  EXPECT_EQ(out, "a?z");
}

// A conversion with no matching argument, an unknown conversion, %n and a trailing % are all
// copied as text. %d prints a 32-bit value, so 2^32 prints 0.
TEST(Format, ConversionsAndLimits) {
  struct Case {
    const char* fmt;
    std::vector<FormatArg> args;
    std::string out;
  } cases[] = {
      {"%d/%u/%x", {-1, -1, 255}, "-1/4294967295/ff"},
      {"%I64d %lld", {kMin, kMax}, "-9223372036854775808 9223372036854775807"},
      {"%d", {int64_t{1} << 32}, "0"},  // %d prints a 32-bit value
      {"[%5s|%-3s|%.2s]", {"ab", "c", "xyz"}, "[   ab|c  |xy]"},
      {"%05.1f%%", {3.14159}, "003.1%"},
      {"%n%d", {5}, "%n5"},
      {"%d and %d", {7}, "7 and %d"},
      {"%s", {}, "%s"},
      {"%q", {1}, "%q"},
      {"end%", {}, "end%"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_text(c.fmt, c.args), c.out) << c.fmt;
}

TEST(Format, CutsOnCharacterBoundary) {
  std::string text = "a" + kHyou + kSo;
  // The 4-byte limit would split kSo after a 1+2 byte prefix, so the output stops at 3 bytes. buf
  // holds 3 characters plus the terminator, and the call returns 3.
  EXPECT_EQ(format_text("%s", {text}, 4), "a" + kHyou);
  char buf[4];
  EXPECT_EQ(format_bounded(buf, sizeof buf, "xyz123", {}), 3u);
  EXPECT_STREQ(buf, "xyz");
}

// Values are read little-endian and cstring stops at the NUL. Once a read runs past the end, ok()
// stays false and even seek(0) fails. A string with no NUL gives an empty result and a failure.
// seek past the 8 bytes fails, and bytes then returns null.
TEST(ByteReader, FailsOnOverReadAndStaysFailed) {
  const uint8_t data[] = {1, 0, 0, 0, 'h', 'i', 0, 7};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.cstring(), "hi");
  EXPECT_EQ(r.u8(), 7);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u16(), 0);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.seek(0));
  ByteReader r2(data + 4, 2);
  EXPECT_EQ(r2.cstring(), "");
  EXPECT_FALSE(r2.ok());
  ByteReader r3(data, sizeof data);
  EXPECT_FALSE(r3.seek(9));
  EXPECT_EQ(r3.bytes(1), nullptr);
}

}  // namespace
}  // namespace zv
