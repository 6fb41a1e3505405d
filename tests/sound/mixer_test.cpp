// The level laws (volume, pan, rate) and the mixer: exact samples at the device's own rate,
// linear interpolation between frames, gains and pan per channel, 8-bit silence.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/sound.h"
#include "sound/voice.h"

namespace zv::sound {
namespace {

// Volume maps as 40 × log10(v / 256) in hundredths of a decibel, so 128 gives -1204 and 1 gives
// -9632; 0 and below sit at the floor of -10000. Pan is centred at 256, reaches ±10000 at 0 and
// 512, and reads 0 outside that range. Rate 256 keeps the base frequency, 0 halves it, 512 gives
// 1.5 times, and 700 falls back to the base.
TEST(Levels, VolumePanAndRateLaws) {
  const struct {
    int volume, hundredths;
  } kVolumes[] = {{256, 0}, {128, -1204}, {64, -2408}, {1, -9632}, {0, -10000}, {-5, -10000}};
  for (const auto& v : kVolumes)
    EXPECT_EQ(volume_to_hundredths(v.volume), v.hundredths) << v.volume;
  const struct {
    int pan, hundredths;
  } kPans[] = {{256, 0}, {128, -1204}, {384, 1204}, {0, -10000}, {512, 10000}, {600, 0}, {-1, 0}};
  for (const auto& p : kPans) EXPECT_EQ(pan_to_hundredths(p.pan), p.hundredths) << p.pan;
  EXPECT_EQ(rate_to_frequency(256, 44100), 44100);
  EXPECT_EQ(rate_to_frequency(0, 44100), 22050);
  EXPECT_EQ(rate_to_frequency(512, 44100), 66150);
  EXPECT_EQ(rate_to_frequency(700, 44100), 44100);
  // level_gain turns hundredths into an amplitude, 10^(h / 2000), so -1204 is about 0.25 and the
  // floor gives exactly 0.
  EXPECT_FLOAT_EQ(level_gain(-1204), static_cast<float>(std::pow(10.0, -0.602)));
  EXPECT_EQ(level_gain(-10000), 0.0f);
}

class Mixer : public ::testing::Test {
 protected:
  void TearDown() override { release_all_voices(); }
  // A 16-bit mono voice whose frame i holds `value(i)`.
  template <typename F>
  int voice16(int frames, int rate, F value) {
    // The voice holds frames × 2 bytes, and each sample is written low byte first.
    int v = voice_create({1, rate, 16}, static_cast<uint32_t>(frames * 2));
    VoiceRegions r;
    EXPECT_TRUE(voice_lock(v, 0, static_cast<uint32_t>(frames * 2), r));
    for (int i = 0; i < frames; ++i) {
      auto s = static_cast<uint16_t>(static_cast<int16_t>(value(i)));
      r.first[2 * i] = static_cast<uint8_t>(s);
      r.first[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    voice_unlock(v);
    return v;
  }
  std::vector<float> mix(int frames, int rate) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    mix_voices(out.data(), frames, rate);
    return out;
  }
};

// Samples come out as value / 32768 on both channels. 150 frames wrap the 100-frame buffer, so
// output frame 100 repeats frame 0. A stopped voice adds nothing and keeps its cursor.
TEST_F(Mixer, SameRateGivesTheSamplesAndLoopsTheBuffer) {
  int v = voice16(100, 8000, [](int i) { return i * 100; });
  voice_play(v);
  std::vector<float> out = mix(150, 8000);
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(out[2 * i], (i % 100) * 100 / 32768.0f) << i;
    ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;
  }
  EXPECT_EQ(voice_cursor(v), 100u);  // 150 frames into a loop of 100: frame 50, byte 100
  voice_stop(v);
  EXPECT_EQ(mix(10, 8000), std::vector<float>(20, 0.0f));
  EXPECT_EQ(voice_cursor(v), 100u);
}

// At 4000 Hz mixed at 8000 the cursor moves half a frame per output frame, so output i is
// interpolated to (i / 2) × 256 = i × 128.
TEST_F(Mixer, HalfTheFrequencyInterpolatesBetweenFrames) {
  int v = voice16(64, 8000, [](int i) { return i * 256; });
  voice_set_frequency(v, 4000);
  voice_play(v);
  std::vector<float> out = mix(8, 8000);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[2 * i] * 32768.0f, i * 128.0f) << i;
}

// 16384 is 0.5 of full scale, and -1204 is a gain of 0.25. A positive pan takes level off the left
// and a negative pan off the right. Volume and pan multiply, so 0.25 × 0.25 = 0.0625.
TEST_F(Mixer, VolumeAndPanScaleEachChannel) {
  const struct {
    int volume, pan;
    float left, right;
  } kCases[] = {{0, 0, 1.0f, 1.0f},      {-1204, 0, 0.25f, 0.25f},      {0, 1204, 0.25f, 1.0f},
                {0, -1204, 1.0f, 0.25f}, {-1204, 1204, 0.0625f, 0.25f}, {-10000, 0, 0.0f, 0.0f},
                {0, 10000, 0.0f, 1.0f}};
  int v = voice16(16, 8000, [](int) { return 16384; });
  voice_play(v);
  for (const auto& c : kCases) {
    voice_set_volume(v, c.volume);
    voice_set_pan(v, c.pan);
    std::vector<float> out = mix(4, 8000);
    EXPECT_NEAR(out[0], 0.5f * c.left, 1e-4) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], 0.5f * c.right, 1e-4) << c.volume << " " << c.pan;
  }
}

// The 8-bit voice starts at its midpoint 0x80 and adds 0, leaving the other voice's 8192 / 32768 =
// 0.25 in both channels. Three channels or 24 bits are refused with -1.
TEST_F(Mixer, EightBitSilenceIsSilentAndVoicesAdd) {
  int quiet = voice_create({2, 8000, 8}, 64);  // created as 8-bit silence: 0x80
  int loud = voice16(32, 8000, [](int) { return 8192; });
  voice_play(quiet);
  voice_play(loud);
  std::vector<float> out = mix(8, 8000);
  for (float s : out) EXPECT_EQ(s, 0.25f);
  EXPECT_EQ(voice_create({3, 8000, 16}, 600), -1);
  EXPECT_EQ(voice_create({1, 8000, 24}, 600), -1);
}

}  // namespace
}  // namespace zv::sound
