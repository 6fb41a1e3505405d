// The stream voice: written sound plays once, in order; what the producer has not written yet
// plays as silence, never as the sound of an earlier lap; writes never reach unplayed sound.
#include <gtest/gtest.h>

#include <vector>

#include "sound/stream_voice.h"

namespace zv::sound {
namespace {

std::vector<float> mix(int frames) {
  std::vector<float> out(2 * static_cast<size_t>(frames));
  mix_voices(out.data(), frames, 1000);
  return out;
}

int loud_frames(const std::vector<float>& out) {
  int n = 0;
  for (size_t i = 0; i < out.size(); i += 2) n += out[i] > 0.4f ? 1 : 0;
  return n;
}

TEST(StreamVoice, PlaysWhatIsWrittenOnceAndSilenceWhenStarved) {
  StreamVoice s;
  ASSERT_TRUE(stream_voice_open(s, VoiceFormat{1, 1000, 16}, 100));  // 100 frames
  const std::vector<uint8_t> loud(2000, 0x40);                       // 0x4040: about 0.5
  EXPECT_EQ(stream_voice_room(s), 200u - s.guard);
  EXPECT_EQ(stream_voice_write(s, loud.data(), 100), 100u);  // 50 frames
  voice_play(s.voice);
  std::vector<float> out = mix(80);
  EXPECT_EQ(loud_frames(out), 50);
  for (int i = 0; i < 50; ++i) ASSERT_GT(out[2 * i], 0.4f) << i;
  // The producer fell behind: the mixer's next lap is silent, not an echo of the first.
  stream_voice_update(s);
  EXPECT_EQ(stream_voice_queued(s), 0u);
  EXPECT_EQ(loud_frames(mix(90)), 0);
  // Writing goes on at the cursor, and never past the room left before unplayed sound.
  stream_voice_update(s);
  EXPECT_EQ(stream_voice_write(s, loud.data(), 2000), 200u - s.guard);
  EXPECT_EQ(stream_voice_room(s), 0u);
  EXPECT_EQ(loud_frames(mix(30)), 30);
  stream_voice_update(s);
  EXPECT_EQ(stream_voice_room(s), 60u);
  stream_voice_close(s);
  EXPECT_FALSE(stream_voice_active(s));
}

}  // namespace
}  // namespace zv::sound
