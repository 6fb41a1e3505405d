// Byte fixtures checked by hand against the file layouts (not only against our own reader).
#include <gtest/gtest.h>

#include "common/hash.h"
#include "script/compiled_writers.h"
#include "test_support.h"

namespace zv::zvcom::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

TEST(FormatGolden, ScriptKeyIsTheCrcOfTheTitleBigEndian) {
  EXPECT_EQ(cf::script_key("123456789"), (cf::ScriptKey{0xCB, 0xF4, 0x39, 0x26}));
}

// int a = 1 / label SYSTEM_START / a = 300, title "123456789" (key CB F4 39 26).
TEST(FormatGolden, InstructionFileOfATinyProgram) {
  Compiled c = compile_text("int a = 1\nlabel SYSTEM_START\na = 300\n");
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const Bytes& f = c.out.at("zvt00000.zbn");
  const Bytes expected = {
      'Z', 'V', 'T', 'I', 1, 0, 0, 0,  // tag, version
      2, 0, 0, 0,                      // two instructions
      8, 0, 0, 0,                      // section A
      24, 0, 0, 0,                     // section B: two argument records
      11, 0, 0, 0,                     // section C: H record (6) + W record (5)
      8, 0, 0, 0,                      // section D
      0, 0, 0, 0,
      // A: LABEL_MARK (51) no args; LET (53) 2 args; each XOR key from section start
      51 ^ 0xCB, 0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26, 53 ^ 0xCB, 2 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26,
      // B: {id 0, spare 0, sel 1, op 0, len 6, off 0} {id 1, 0, sel 1, op 0, len 5, off 6}
      0 ^ 0xCB, 0 ^ 0xF4, 1 ^ 0x39, 0 ^ 0x26, 6 ^ 0xCB, 0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26, 0 ^ 0xCB,
      0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26, 1 ^ 0xCB, 0 ^ 0xF4, 1 ^ 0x39, 0 ^ 0x26, 5 ^ 0xCB, 0 ^ 0xF4,
      0 ^ 0x39, 0 ^ 0x26, 6 ^ 0xCB, 0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26,
      // C: 'H' len 3 {ref 0, 1000 = E8 03}; 'W' len 2 {300 = 2C 01}; key restarts at C
      'H' ^ 0xCB, 3 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26, 0xE8 ^ 0xCB, 0x03 ^ 0xF4, 'W' ^ 0x39, 2 ^ 0x26,
      0 ^ 0xCB, 0x2C ^ 0xF4, 0x01 ^ 0x39,
      // D: lines 2 and 3
      2 ^ 0xCB, 0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26, 3 ^ 0xCB, 0 ^ 0xF4, 0 ^ 0x39, 0 ^ 0x26};
  EXPECT_EQ(f, expected);
}

TEST(FormatGolden, LabelFileBucketsAndRecord) {
  Compiled c = compile_text("label abc\n");
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const Bytes& f = c.out.at("zvl.zbn");
  uint32_t h = murmur2("abc");
  ASSERT_EQ(f.size(), 1036u + 3 + 13);
  EXPECT_EQ(slice(f, 8, 4), (Bytes{1, 0, 0, 0}));
  // Buckets up to the label's top byte start at 0, every later one at 1.
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t want = b <= (h >> 24) ? 0 : 1;
    EXPECT_EQ(slice(f, 12 + 4 * b, 4), (Bytes{want, 0, 0, 0})) << b;
  }
  const Bytes rec = {3,
                     'a',
                     'b',
                     'c',
                     static_cast<uint8_t>(h),
                     static_cast<uint8_t>(h >> 8),
                     static_cast<uint8_t>(h >> 16),
                     static_cast<uint8_t>(h >> 24),
                     0,
                     0,
                     0,
                     0,  // instruction 0
                     0,
                     0,  // file 0
                     0,
                     0};  // depths
  EXPECT_EQ(slice(f, 1036, rec.size()), rec);
}

TEST(FormatGolden, VariableRecordsAndScriptSet) {
  Compiled c = compile_text("local class 2 int a[3][2] = -2\nreal r = 0.5\ntext t = \"x\"\n");
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const Bytes& v = c.out.at("zvv.zbn");
  // The user records come last, after the system variables.
  // scope 1, class 1, file 0, number 1002, type 3, no dimensions, u16 length 6, M record
  const Bytes text_rec = {1, 1, 0, 0, 0xEA, 0x03, 3, 0, 6, 0, 'M', 3, 0, '"', 'x', '"'};
  ASSERT_GE(v.size(), text_rec.size());
  EXPECT_EQ(slice(v, v.size() - text_rec.size(), text_rec.size()), text_rec);
  const Bytes real_rec = {1, 1, 0, 0, 0xE9, 0x03, 2, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
  EXPECT_EQ(slice(v, v.size() - text_rec.size() - real_rec.size(), real_rec.size()), real_rec);
  // scope 2, class 2, file 0, number 1000, type 1, 2 dimensions (3, 2), initial -2
  size_t at = v.size() - text_rec.size() - real_rec.size() - 24;
  const Bytes arr = {2, 2, 0, 0, 0xE8, 0x03, 1,    2,    3,    0,    0,    0,
                     2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(slice(v, at, 24), arr);
  EXPECT_EQ(c.out.at("zvt.zbn"),
            (Bytes{'Z', 'V', 'T', 'S', 0x2B, 0x02, 0, 0, 0xEA, 0x03, 0, 0, 0, 0, 0, 0}));
}

TEST(FormatGolden, ProjectConfiguration) {
  Project p;
  std::vector<std::string> d;
  ASSERT_TRUE(parse_project("p.zvp",
                            "title_id = t\nwidth = 1024\nheight = 16\ncaption = \"日本\"\n"
                            "image_order = webp png\nsound_order = wav\nthreaded_frames = 1\n"
                            "script = a.zvs\n",
                            p, d))
      << joined(d);
  Bytes f = cf::write_config(p.config);
  ASSERT_EQ(f.size(), 82u);
  EXPECT_EQ(slice(f, 16, 8), (Bytes{0x00, 0x04, 0, 0, 16, 0, 0, 0}));
  EXPECT_EQ(slice(f, 28, 12), (Bytes{6, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(slice(f, 40, 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(slice(f, 76, 6), (Bytes{4, 0, 0x93, 0xFA, 0x96, 0x7B}));  // 日本 in CP932
}

}  // namespace
}  // namespace zv::zvcom::test
