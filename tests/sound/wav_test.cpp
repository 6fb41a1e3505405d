// The RIFF walk on damaged files (run under ASan, so an over-read fails the test), and every
// WAV coding the converter takes, against sox's decode of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/wav.h"

namespace zv::sound {
namespace {

std::vector<uint8_t> slurp(const std::string& name) {
  std::ifstream in(std::string(ZV_FIXTURES) + "/sound/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends x little-endian, low byte first: 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// Appends x little-endian, low byte first, as the fields of a RIFF header need.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Writes the four-byte id, then size_field, then the body. The size field is taken apart from the
// body's length so a case can claim a size the body does not have. No pad byte is added for odd
// sizes; callers push it themselves, as the LIST chunk below does.
void chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body,
           uint32_t size_field) {
  v.insert(v.end(), id, id + 4);
  put32(v, size_field);
  v.insert(v.end(), body.begin(), body.end());
}
// Builds a 16-byte format body in field order: tag, channels, rate, byte rate, block align, bits.
// The byte rate is computed as rate * align, so 8000 Hz with align 2 gives 16000.
std::vector<uint8_t> fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align,
                              uint16_t bits) {
  std::vector<uint8_t> b;
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * align);
  put16(b, align);
  put16(b, bits);
  return b;
}

// A RIFF file around the given chunks; riff_size 0 means the true size.
std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks, uint32_t riff_size = 0,
                          const char* form = "WAVE") {
  // The RIFF size counts the four-byte form tag plus the chunks, not the eight bytes of "RIFF" and
  // the size field. A file with 32 bytes of chunks gets 36.
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  put32(v, riff_size ? riff_size : static_cast<uint32_t>(4 + chunks.size()));
  v.insert(v.end(), form, form + 4);
  v.insert(v.end(), chunks.begin(), chunks.end());
  return v;
}

// A well-formed format (tag 1, mono, 8000 Hz, align 2, 16 bits) followed by data_bytes zero bytes.
// The default of 8 bytes holds four whole blocks.
std::vector<uint8_t> good_chunks(uint32_t data_bytes = 8) {
  std::vector<uint8_t> c;
  chunk(c, "fmt ", fmt_body(1, 1, 8000, 2, 16), 16);
  chunk(c, "data", std::vector<uint8_t>(data_bytes, 0), data_bytes);
  return c;
}

// One damaged file: a name printed on failure, the exact bytes, and the error code parse_wav must
// return.
struct Malformed {
  const char* name;
  std::vector<uint8_t> bytes;
  int expected;
};

std::vector<Malformed> malformed_cases() {
  std::vector<Malformed> cases;
  cases.push_back({"empty", {}, kWavNotOpen});
  // Ten bytes stop inside the form tag, before the twelve-byte RIFF header is complete.
  cases.push_back({"header cut", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, kWavNotOpen});
  cases.push_back({"not riff", riff(good_chunks()), kWavNotRiff});
  // The file is built well-formed and only then loses the first letter of "RIFF", so the id is the
  // only fault.
  cases.back().bytes[0] = 'X';
  cases.push_back({"not wave", riff(good_chunks(), 0, "AVI "), kWavNotWave});
  {
    std::vector<uint8_t> c;
    chunk(c, "data", std::vector<uint8_t>(8, 0), 8);
    cases.push_back({"no fmt", riff(c), kWavNoFormat});
  }
  {
    std::vector<uint8_t> c;
    auto body = fmt_body(1, 1, 8000, 2, 16);
    // Cutting the body to 14 bytes drops the bits field. The size field also says 14, so the chunk
    // is consistent but shorter than a full format body.
    body.resize(14);
    chunk(c, "fmt ", body, 14);
    chunk(c, "data", std::vector<uint8_t>(8, 0), 8);
    cases.push_back({"fmt of 14 bytes", riff(c), kWavNoFormat});
  }
  // Each tuple zeroes exactly one of channels, rate and block align. All three must be refused as
  // a bad format, not left to divide by zero later.
  for (auto [ch, rate, align] : {std::tuple{0, 8000, 2}, {1, 0, 2}, {1, 8000, 0}}) {
    std::vector<uint8_t> c;
    chunk(c, "fmt ",
          fmt_body(1, static_cast<uint16_t>(ch), static_cast<uint32_t>(rate),
                   static_cast<uint16_t>(align), 16),
          16);
    chunk(c, "data", std::vector<uint8_t>(8, 0), 8);
    cases.push_back({"zero channels, rate or block", riff(c), kWavNoFormat});
  }
  {
    std::vector<uint8_t> c;
    chunk(c, "fmt ", fmt_body(1, 1, 8000, 2, 16), 16);
    cases.push_back({"no data", riff(c), kWavNoData});
  }
  // One data byte is less than the two-byte block align, so the data holds no whole block.
  cases.push_back({"data below one block", riff(good_chunks(1)), kWavNoData});
  {
    std::vector<uint8_t> c;
    chunk(c, "fmt ", fmt_body(1, 1, 8000, 2, 16), 16);
    // The size field claims far more than the 8 bytes that follow, and the walk must not read past
    // the end of the buffer.
    chunk(c, "data", std::vector<uint8_t>(8, 0), 0x7FFFFFF0);
    cases.push_back({"data past the file", riff(c), kWavNoData});
  }
  {
    std::vector<uint8_t> c;
    // A format size close to 2^32 with nothing after it. Adding it to the current offset must
    // neither wrap around nor be read as a valid chunk.
    chunk(c, "fmt ", fmt_body(1, 1, 8000, 2, 16), 0xFFFFFFF0);
    cases.push_back({"fmt size near 4 GiB", riff(c), kWavNoFormat});
  }
  {
    std::vector<uint8_t> c = good_chunks();
    // The last 3 of the 8 data bytes are removed while the data size field still says 8. The RIFF
    // size of 0x1000 also overstates the file.
    c.resize(c.size() - 3);
    cases.push_back({"data cut short", riff(c, 0x1000), kWavNoData});
  }
  return cases;
}

TEST(WavWalk, MalformedFilesGiveTheirErrorCodes) {
  for (const Malformed& m : malformed_cases()) {
    // A copy of exactly the file's size, so that ASan sees any read past it.
    std::vector<uint8_t> exact(m.bytes);
    exact.shrink_to_fit();
    WavInfo info;
    // An empty case passes a null pointer with a length of zero, so parse_wav must reject it
    // before touching the buffer.
    EXPECT_EQ(parse_wav(exact.empty() ? nullptr : exact.data(), exact.size(), info), m.expected)
        << m.name;
  }
}

TEST(WavWalk, FindsChunksPastOthersAndPadding) {
  std::vector<uint8_t> c;
  chunk(c, "LIST", {1, 2, 3}, 3);
  c.push_back(0);  // odd chunks are padded to an even size
  chunk(c, "fmt ", fmt_body(1, 2, 22050, 4, 16), 16);
  chunk(c, "data", std::vector<uint8_t>(10, 0), 10);  // 2 bytes past the last whole block
  // The LIST chunk comes first and has an odd size, so the walk must skip it, its pad byte
  // included, to reach the format chunk.
  std::vector<uint8_t> file = riff(c, 0x7FFFFFFF);    // a RIFF size past the file is tolerated
  WavInfo info;
  ASSERT_EQ(parse_wav(file.data(), file.size(), info), 0);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.rate, 22050u);
  // Ten data bytes with a block align of 4 round down to 8, the two whole stereo blocks.
  EXPECT_EQ(info.data_size, 8u);
  // The offset is 12 for the RIFF header, plus 12 for the LIST chunk (8 of header, 3 of body, 1
  // pad), plus 24 for the format chunk (8 + 16), plus 8 for the data chunk's own header: 56 in
  // all.
  EXPECT_EQ(info.data_offset, 12u + 12 + 24 + 8);
  EXPECT_TRUE(wav_plays_in_place(info));
}

// Each coding decodes to what sox makes of it, give or take rounding.
TEST(WavConvert, EveryCodingMatchesTheReferenceDecode) {
  const struct {
    const char* name;
    int channels;
    int tolerance;
  } kFiles[] = {{"ima_adpcm", 1, 2}, {"ms_adpcm", 1, 2}, {"alaw", 1, 0},  {"ulaw", 1, 0},
                {"float32", 2, 1},   {"pcm24", 1, 1},    {"pcm32", 1, 1}, {"quad16", 2, 0}};
  for (const auto& f : kFiles) {
    std::vector<uint8_t> file = slurp(std::string(f.name) + ".wav");
    std::vector<uint8_t> ref = slurp(std::string(f.name) + ".raw");
    WavInfo info;
    ASSERT_EQ(parse_wav(file.data(), file.size(), info), 0) << f.name;
    // None of the listed codings can be played straight from the file; each has to pass through
    // convert_wav.
    EXPECT_FALSE(wav_plays_in_place(info)) << f.name;
    std::vector<uint8_t> pcm;
    int channels = 0;
    ASSERT_EQ(convert_wav(file.data(), file.size(), info, pcm, channels), 0) << f.name;
    EXPECT_EQ(channels, f.channels) << f.name;
    // ADPCM blocks may be padded differently; the tone itself must agree.
    size_t n = std::min(pcm.size(), ref.size()) / 2;
    // At least 800 bytes per channel must be compared, so that a short or empty conversion cannot
    // pass just by comparing nothing.
    EXPECT_GE(n * 2, 800u * static_cast<size_t>(f.channels)) << f.name;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
      // Both buffers hold signed 16-bit little-endian samples. worst keeps the largest difference,
      // which is checked against the per-coding tolerance from kFiles.
      int a = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
      int b = static_cast<int16_t>(ref[2 * i] | ref[2 * i + 1] << 8);
      worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_LE(worst, f.tolerance) << f.name;
  }
}

TEST(WavConvert, EightBitStereoPlaysInPlace) {
  std::vector<uint8_t> file = slurp("stereo8.wav");
  WavInfo info;
  ASSERT_EQ(parse_wav(file.data(), file.size(), info), 0);
  EXPECT_TRUE(wav_plays_in_place(info));
  EXPECT_EQ(info.bits, 8);
  // The 8-bit stereo fixture is used unconverted, and data_size reports its full 800 bytes.
  EXPECT_EQ(info.data_size, 800u);
}

TEST(WavConvert, ACodecTheConverterDoesNotKnowIsRefused) {
  std::vector<uint8_t> c;
  chunk(c, "fmt ", fmt_body(0x55, 1, 8000, 1, 0), 16);  // MPEG layer 3
  chunk(c, "data", std::vector<uint8_t>(64, 0x11), 64);
  std::vector<uint8_t> file = riff(c);
  WavInfo info;
  // parse_wav accepts a format tag it cannot decode; the refusal comes only from convert_wav.
  ASSERT_EQ(parse_wav(file.data(), file.size(), info), 0);
  std::vector<uint8_t> pcm;
  int channels = 0;
  EXPECT_EQ(convert_wav(file.data(), file.size(), info, pcm, channels), kWavUnsupported);
}

}  // namespace
}  // namespace zv::sound
