// Ogg Vorbis through libvorbisfile on memory: the decode equals oggdec's, positions are exact,
// and chained or foreign streams are refused with their codes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/ogg_stream.h"

namespace zv::sound {
namespace {

std::vector<uint8_t> slurp(const std::string& name) {
  std::ifstream in(std::string(ZV_FIXTURES) + "/sound/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> decode_all(OggDecoder* d) {
  std::vector<uint8_t> out;
  uint8_t buf[4096];
  for (long n; (n = ogg_read(d, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

TEST(OggStream, DecodesExactlyAsTheReferenceAndSeeksToAFrame) {
  std::vector<uint8_t> file = slurp("tone.ogg");
  std::vector<uint8_t> ref = slurp("tone.raw");
  OggDecoder* d = nullptr;
  ASSERT_EQ(ogg_open(file.data(), file.size(), d), 0);
  EXPECT_EQ(ogg_channels(d), 1);
  EXPECT_EQ(ogg_rate(d), 22050);
  EXPECT_EQ(ogg_length_ms(d), 500);
  EXPECT_EQ(decode_all(d), ref);
  // A seek lands on the very frame: what follows is the reference from there.
  ASSERT_EQ(ogg_seek_frame(d, 3001), 0);
  std::vector<uint8_t> rest = decode_all(d);
  EXPECT_EQ(rest, std::vector<uint8_t>(ref.begin() + 3001 * 2, ref.end()));
  ogg_close(d);
}

TEST(OggStream, RefusesChainedDamagedAndForeignStreams) {
  std::vector<uint8_t> chained = slurp("chained.ogg");
  std::vector<uint8_t> cut = slurp("tone.ogg");
  cut.resize(60);
  std::vector<uint8_t> wav = slurp("stereo8.wav");
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    int expected;
  } kCases[] = {{"chained", chained, kOggChained},
                {"cut inside the headers", cut, kOggNotOpen},
                {"a WAV file", wav, kOggNotOpen}};
  for (const auto& c : kCases) {
    OggDecoder* d = nullptr;
    EXPECT_EQ(ogg_open(c.bytes.data(), c.bytes.size(), d), c.expected) << c.name;
    EXPECT_EQ(d, nullptr) << c.name;
  }
}

}  // namespace
}  // namespace zv::sound
