// The sound records driven through the commands on the headless clock, heard through the
// --audio-out capture at the files' own rate, so every sample can be checked: a counter WAV
// (frame i holds i) shows any skip or repeat, a constant WAV shows the gains.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "sound/sound.h"
#include "sound/sound_command.h"
#include "storage/loader.h"

namespace zv::sound {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 8000;

void write_wav16(const fs::path& path, int frames, int (*value)(int)) {
  std::vector<uint8_t> v;
  auto put = [&](uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  put(36 + frames * 2, 4);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  put(static_cast<uint32_t>(frames * 2), 4);
  for (int i = 0; i < frames; ++i) put(static_cast<uint16_t>(static_cast<int16_t>(value(i))), 2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
}

struct Arg {
  int id;
  int64_t value;
};

class SoundEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("zv_sound_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_wav16(dir / "counter.wav", kRate, [](int i) { return i; });
    write_wav16(dir / "dc.wav", kRate, [](int) { return 16384; });
    set_error_presenter([](int, const std::string&) {});
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  void SetUp() override {
    reset_error_state();
    engine().stop_requested = false;
    set_resource_root(dir.string());
    platform::headless_reset();
    platform::set_clocked_audio_rate(kRate);
    ASSERT_EQ(create_object_roots(), 0);
    SoundStartOptions o;
    o.headless = true;
    o.audio_out = (dir / "out.wav").string();
    ASSERT_EQ(start_sound_system(o), 0);
  }
  void TearDown() override {
    if (sound_enabled()) stop_sound_system();
    destroy_object_trees();
    set_resource_root({});
    platform::set_clocked_audio_rate(48000);
  }

  static int8_t sound(const std::string& path, std::initializer_list<Arg> args,
                      const std::string& file = {}) {
    SoundArgs a;
    a.given[0] = true;
    a.path = path;
    if (!file.empty()) {
      a.given[2] = true;
      a.file = file;
    }
    for (const Arg& x : args) {
      a.given[x.id] = true;
      a.value[x.id] = x.value;
    }
    return sound_command(a, "SOUND");
  }
  static SoundAnswer get(const std::string& path, int selector) {
    bool given[kSoundGetSelectors] = {};
    given[selector] = true;
    std::vector<SoundAnswer> out;
    EXPECT_TRUE(sound_get(path, given, out));
    return out.empty() ? SoundAnswer{} : out.back();
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) platform::headless_backend().frame_done();
  }
  static uint32_t now() { return platform::ticks(); }

  // Ends the run and reads the capture's channel (0 left, 1 right) as 16-bit samples.
  static std::vector<int> captured(int channel = 0) {
    if (sound_enabled()) {
      EXPECT_TRUE(stop_sound_system());
    }
    std::ifstream in(dir / "out.wav", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::vector<int> samples;
    for (size_t i = 44 + 2 * static_cast<size_t>(channel); i + 1 < bytes.size(); i += 4)
      samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
  }

  static fs::path dir;
};
fs::path SoundEngine::dir;

std::vector<int> counting(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// Start positions and loop sections: the exact frames heard, then silence and an idle sound.
TEST_F(SoundEngine, LoopPassesAndStartPositionsPlayExactFrames) {
  const struct {
    const char* name;
    std::vector<Arg> args;
    std::vector<std::vector<int>> pieces;  // then silence
  } kCases[] = {
      {"once", {{9, 1}}, {counting(0, 8000)}},
      {"two passes of 250..750 ms",
       {{7, 250}, {8, 750}, {9, 2}},
       {counting(0, 6000), counting(2000, 6000)}},
      {"from 500 ms, loop start at or past the loop end",
       {{6, 500}, {7, 900}, {8, 600}, {9, 2}},
       {counting(4000, 4800), counting(0, 4800)}},
  };
  for (const auto& c : kCases) {
    if (&c != &kCases[0]) SetUp();
    ASSERT_EQ(sound("c", {}, "counter"), 0);
    for (const Arg& a : c.args) ASSERT_EQ(sound("c", {a}), 0);
    ASSERT_EQ(sound("c", {{3, 1}}), 0);
    frames(150);
    EXPECT_EQ(get("c", 3).value, 0) << c.name << ": still playing";
    EXPECT_EQ(get("c", 14).value, c.args.back().value) << c.name << ": passes";
    std::vector<int> out = captured();
    std::vector<int> expected;
    for (const auto& p : c.pieces) expected.insert(expected.end(), p.begin(), p.end());
    ASSERT_GE(out.size(), expected.size() + 100) << c.name;
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + static_cast<long>(expected.size())),
              expected)
        << c.name;
    for (size_t i = expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << c.name << i;
    TearDown();
  }
}

TEST_F(SoundEngine, ANegativeStartPlaysSilenceFirst) {
  ASSERT_EQ(sound("c", {{9, 1}}, "counter"), 0);
  ASSERT_EQ(sound("c", {{6, -250}, {3, 1}}), 0);
  frames(20);
  std::vector<int> out = captured();
  ASSERT_GE(out.size(), 2100u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(std::vector<int>(out.begin() + 2000, out.begin() + 2100), counting(0, 100));
}

// Paused twice (by the script and by the activity pause), the sound goes on at the very frame
// where it stopped: no frame is skipped or heard twice.
TEST_F(SoundEngine, PauseAndResumeNeitherSkipNorRepeat) {
  ASSERT_EQ(sound("c", {}, "counter"), 0);
  ASSERT_EQ(sound("c", {{3, 1}}), 0);
  frames(20);
  ASSERT_EQ(sound("c", {{4, 1}}), 0);
  EXPECT_EQ(get("c", 4).value, 1);
  EXPECT_EQ(get("c", 15).value, now() * 1000 / 1000);  // the position where it stopped, in ms
  frames(10);
  ASSERT_EQ(sound("c", {{4, 0}}), 0);
  frames(13);
  set_sound_activity_pause(true);
  frames(7);
  set_sound_activity_pause(false);
  frames(20);
  std::vector<int> out = captured();
  std::vector<int> heard;
  for (int s : out) {
    if (s != 0) heard.push_back(s);
  }
  ASSERT_GT(heard.size(), 5000u);
  EXPECT_EQ(heard, counting(1, 1 + static_cast<int>(heard.size())));
  EXPECT_GT(out.size() - heard.size(), 17u * 8 * 14);  // 17 frames of pause were silent
}

// Ogg Vorbis goes on at the very sample where it was paused: the decoder stays open and is
// positioned at that sample, so the output is oggdec's decode with a gap of silence.
TEST_F(SoundEngine, OggResumesAtTheSampleWhereItPaused) {
  stop_sound_system();
  platform::set_clocked_audio_rate(22050);
  fs::copy_file(fs::path(ZV_FIXTURES) / "sound" / "tone.ogg", dir / "tone.ogg",
                fs::copy_options::overwrite_existing);
  SoundStartOptions o;
  o.headless = true;
  o.audio_out = (dir / "out.wav").string();
  ASSERT_EQ(start_sound_system(o), 0);
  ASSERT_EQ(sound("t", {{9, 1}}, "tone.ogg"), 0);
  ASSERT_EQ(sound("t", {{3, 1}}), 0);
  frames(12);
  const size_t paused_at = now() * 22050 / 1000;
  ASSERT_EQ(sound("t", {{4, 1}}), 0);
  frames(7);
  const size_t resumed_at = now() * 22050 / 1000;
  ASSERT_EQ(sound("t", {{4, 0}}), 0);
  frames(12);
  std::vector<int> out = captured();
  std::ifstream in(fs::path(ZV_FIXTURES) / "sound" / "tone.raw", std::ios::binary);
  std::vector<uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int> ref;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    ref.push_back(static_cast<int16_t>(raw[i] | raw[i + 1] << 8));
  const size_t after = 4000;
  ASSERT_GE(out.size(), resumed_at + after);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + static_cast<long>(paused_at)),
            std::vector<int>(ref.begin(), ref.begin() + static_cast<long>(paused_at)));
  for (size_t i = paused_at; i < resumed_at; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(std::vector<int>(out.begin() + static_cast<long>(resumed_at),
                             out.begin() + static_cast<long>(resumed_at + after)),
            std::vector<int>(ref.begin() + static_cast<long>(paused_at),
                             ref.begin() + static_cast<long>(paused_at + after)));
}

// Volume 0..256 is heard as (v / 256)^2 of the full level: the hundredths-of-a-decibel law.
TEST_F(SoundEngine, FadeInFollowsItsEnvelope) {
  ASSERT_EQ(sound("d", {{9, 0}}, "dc"), 0);
  ASSERT_EQ(sound("d", {{10, 256}, {3, 1}, {5, 1000}}), 0);
  for (int step = 0; step < 6; ++step) {
    frames(9);
    int64_t expected = static_cast<int64_t>(now()) * (256 * 1024 / 1000) / 1024;
    EXPECT_EQ(get("d", 5).value, expected) << now();
    EXPECT_EQ(get("d", 3).value, 1);
  }
  frames(30);
  EXPECT_EQ(get("d", 5).value, 256);
  std::vector<int> out = captured();
  // The frames up to 167 ms are mixed after the turn at 167 ms (volume 42), at 16384 × (42/256)^2.
  EXPECT_NEAR(out[150 * 8 + 10], 16384.0 * (42.0 / 256) * (42.0 / 256), 2);
  EXPECT_EQ(out.back(), 16384);
}

TEST_F(SoundEngine, StopWithAFadeEndsIdleAndSilent) {
  ASSERT_EQ(sound("d", {}, "dc"), 0);
  ASSERT_EQ(sound("d", {{3, 1}}), 0);
  frames(3);
  EXPECT_EQ(get("d", 5).value, 256);
  uint32_t start = now();
  ASSERT_EQ(sound("d", {{3, 0}, {5, 500}}), 0);
  frames(15);
  EXPECT_NEAR(get("d", 5).value, 256 - (now() - start) * 256 / 500, 1);
  EXPECT_EQ(get("d", 3).value, 1);
  frames(16);
  EXPECT_EQ(get("d", 3).value, 0);
  EXPECT_EQ(get("d", 1).value, 1);  // the file stays assigned: a play loads it again
  std::vector<int> out = captured();
  for (size_t i = out.size() - 120; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
}

// Groups scale every sound below them; pan puts the sound on one side.
TEST_F(SoundEngine, GroupVolumeAudibleAndPan) {
  ASSERT_EQ(sound("g/", {{10, 128}}), 0);
  ASSERT_EQ(sound("g/d", {}, "dc"), 0);
  ASSERT_EQ(sound("g/d", {{11, 384}, {3, 1}}), 0);
  frames(3);
  EXPECT_EQ(effective_volume(find_node(object_tree(TreeKind::Sounds).root, "S0/g/d")), 128);
  EXPECT_EQ(get("g/d", 20).value, 16384);  // the level at the cursor, before any gain
  EXPECT_EQ(get("g/d", 21).value, 16384);  // mono: the same sample
  ASSERT_EQ(sound("g/", {{1, 0}}), 0);
  frames(3);
  std::vector<int> left = captured(0), right = captured(1);
  // Volume 128 is a quarter; pan 384 takes a quarter more off the left.
  EXPECT_NEAR(left[40 * 8], 1024, 1);
  EXPECT_NEAR(right[40 * 8], 4096, 1);
  EXPECT_EQ(left.back(), 0);  // the group muted
  EXPECT_EQ(right.back(), 0);
}

TEST_F(SoundEngine, CommandEdgesAndDelete) {
  // A new sound name without a file creates nothing; a file given to a new group is refused.
  ASSERT_EQ(sound("none", {{10, 3}}), 0);
  EXPECT_EQ(get("none", 5).kind, SoundAnswer::Clear);
  EXPECT_EQ(sound("grp/", {}, "dc"), -1);
  EXPECT_EQ(first_error_code(), kErrSoundGroupFile);
  reset_error_state();
  engine().stop_requested = false;
  // A missing file is not an error: the object stays without a file.
  ASSERT_EQ(sound("m", {{3, 1}}, "missing"), 0);
  EXPECT_EQ(get("m", 1).value, 0);
  EXPECT_EQ(get("m", 9).value, 0);
  EXPECT_EQ(get("m", 15).kind, SoundAnswer::Clear);
  EXPECT_EQ(first_error_code(), 0);
  // A file read back: its name, format, length and stream.
  ASSERT_EQ(sound("g/", {{10, 256}}), 0);
  ASSERT_EQ(sound("g/s", {{3, 1}}, "counter"), 0);
  EXPECT_EQ(get("g/s", 8).text, "counter.wav");
  EXPECT_EQ(get("g/s", 9).value, kFormatWav);
  EXPECT_EQ(get("g/s", 16).value, 1000);
  EXPECT_EQ(get("g/s", 19).value, kRate);
  EXPECT_EQ(get("g/s", 22).value, kSourceWavPcm);
  // Deleting the group stops and removes the sound below it.
  ASSERT_EQ(sound_delete("g/"), 0);
  EXPECT_EQ(get("g/s", 3).kind, SoundAnswer::Clear);
  EXPECT_EQ(find_node(object_tree(TreeKind::Sounds).root, "S0/g", FindMode::Exact, true), nullptr);
  frames(2);
  std::vector<int> out = captured();
  EXPECT_EQ(out.back(), 0);
}

// A replay during a fade with no fade time takes the volume to its target at once.
TEST_F(SoundEngine, ReplayWithoutFadeTimeEndsTheFadeAtOnce) {
  ASSERT_EQ(sound("d", {}, "dc"), 0);
  ASSERT_EQ(sound("d", {{10, 200}, {3, 1}, {5, 2000}}), 0);
  frames(6);
  EXPECT_LT(get("d", 5).value, 50);
  ASSERT_EQ(sound("d", {{3, 1}, {5, 0}}), 0);
  frames(1);
  EXPECT_EQ(get("d", 5).value, 200);
  EXPECT_EQ(first_error_code(), 0);
}

}  // namespace
}  // namespace zv::sound
