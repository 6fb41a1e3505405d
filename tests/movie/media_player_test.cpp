// The movie player on real files: the picture due at each time, its end, its sound into the
// mixer, and files that are cut short, damaged or not movies at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/media_player.h"
#include "movie/movie_files.h"
#include "sound/voice.h"

namespace zv::test {
namespace {

uint32_t centre(const PixelBuffer& b) {
  const uint8_t* p = pixel_row(b, b.height / 2) + (b.width / 2) * 4;
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24));
}

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = movie_folder() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Plays a player to its end on a 100 ms step; false when it has not ended by `limit`.
bool plays_out(MediaPlayer& p, int64_t limit) {
  for (int64_t ms = 0; ms <= limit; ms += 100) {
    media_player_advance(p, ms);
    media_player_picture(p, 16, 12);
    if (media_player_finished(p, ms)) return true;
  }
  return false;
}

// The path of a fixture, failing the test when ffmpeg could not make it.
std::string need(Movie which) {
  const std::string& path = movie_file(which);
  EXPECT_FALSE(path.empty()) << "ffmpeg could not make the movie";
  return path;
}

TEST(MoviePlayer, ShowsThePictureDueAndEnds) {
  for (const std::string& file : {need(Movie::Clip), need(Movie::Mpeg1)}) {
    MediaPlayer* p = media_player_open(file, false);
    ASSERT_NE(p, nullptr) << file;
    struct Step {
      int64_t ms;
      uint32_t colour;
    } steps[] = {{0, kRed}, {250, kRed}, {700, kGreen}, {1300, kBlue}, {1480, kBlue}};
    for (const Step& s : steps) {
      media_player_advance(*p, s.ms);
      const PixelBuffer* pic = media_player_picture(*p, 32, 24);
      ASSERT_NE(pic, nullptr) << s.ms;
      EXPECT_EQ(pic->width, 32);
      EXPECT_TRUE(near_colour(centre(*pic), s.colour))
          << file << " at " << s.ms << " ms: " << std::hex << centre(*pic);
      EXPECT_FALSE(media_player_finished(*p, s.ms)) << s.ms;
    }
    // The same picture at another size; no picture at a size out of reach.
    EXPECT_TRUE(near_colour(centre(*media_player_picture(*p, 640, 480)), kBlue));
    EXPECT_EQ(media_player_picture(*p, 0, 10), nullptr);
    EXPECT_EQ(media_player_picture(*p, 8192, 8192), nullptr);
    media_player_advance(*p, 1600);
    EXPECT_TRUE(media_player_finished(*p, 1600)) << file;
    media_player_close(p);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(MoviePlayer, SoundGoesAheadIntoTheMixer) {
  MediaPlayer* silent = media_player_open(need(Movie::Clip), true);
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(media_player_has_sound(*silent));
  media_player_close(silent);

  MediaPlayer* p = media_player_open(need(Movie::Tone), true);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(media_player_has_sound(*p));
  std::vector<float> out(2 * 4800);
  float peak = 0;
  for (int64_t ms = 0; ms < 1000; ms += 100) {
    media_player_advance(*p, ms);
    sound::mix_voices(out.data(), 4800, 48000);  // 100 ms
    for (float v : out) peak = std::max(peak, v);
  }
  EXPECT_GT(peak, 0.05f);  // the tone's level is 1/8
  // Silence at volume 0, and nothing at all once the sound is stopped.
  media_player_set_volume(*p, -10000);
  media_player_advance(*p, 1000);
  sound::mix_voices(out.data(), 4800, 48000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  media_player_stop_sound(*p);
  EXPECT_FALSE(media_player_has_sound(*p));
  EXPECT_TRUE(plays_out(*p, 3000));
  media_player_close(p);
}

TEST(MoviePlayer, CutShortDamagedAndForeignFilesNeverCrash) {
  const std::string clip = slurp(need(Movie::Clip));
  const std::string mpeg = slurp(need(Movie::Mpeg1));
  ASSERT_GT(clip.size(), 1000u);
  std::string damaged = clip;
  for (size_t i = clip.size() * 2 / 3; i < clip.size(); i += 97) damaged[i] = static_cast<char>(i);
  struct Case {
    std::string name, bytes;
    bool opens;
  } cases[] = {
      {"empty.mp4", "", false},
      {"head.mp4", clip.substr(0, 16), false},
      {"cut60.mp4", clip.substr(0, clip.size() * 6 / 10), true},
      {"cut80.mp4", clip.substr(0, clip.size() * 8 / 10), true},
      {"cut50.mpg", mpeg.substr(0, mpeg.size() / 2), true},
      {"damaged.mp4", damaged, true},
      {"text.mp4", std::string(4000, 'a'), false},
      // A playlist naming another file is refused, not followed.
      {"list.m3u8",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:" + need(Movie::Clip) +
           "\n#EXT-X-ENDLIST\n",
       false},
  };
  for (const Case& c : cases) {
    MediaPlayer* p = media_player_open(write_file(c.name, c.bytes), true);
    EXPECT_EQ(p != nullptr, c.opens) << c.name;
    if (!p) continue;
    EXPECT_TRUE(plays_out(*p, 5000)) << c.name;
    media_player_close(p);
  }
  EXPECT_EQ(media_player_open(movie_folder() + "missing.mp4", false), nullptr);
}

}  // namespace
}  // namespace zv::test
