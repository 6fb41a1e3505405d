// Theora movie fixtures, made once per build folder by ffmpeg, with ffmpeg's own decodes of them
// as raw planes (the movie's pixel format) and as BGRA. Test processes may run at the same time:
// the set is made in a private folder and renamed into place.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::test {

struct MovieFixture {
  const char* name;  // file name without ".ogv"
  const char* make;  // ffmpeg input and encoding options
  const char* pixel_format;
  int width, height;
  int frames;
};

inline constexpr MovieFixture kMovies[] = {
    {"m420", "-f lavfi -i testsrc2=size=64x48:rate=30:duration=3 -pix_fmt yuv420p", "yuv420p", 64,
     48, 90},
    {"m422", "-f lavfi -i testsrc2=size=64x48:rate=30:duration=1 -pix_fmt yuv422p", "yuv422p", 64,
     48, 30},
    {"m444", "-f lavfi -i testsrc2=size=64x48:rate=30:duration=1 -pix_fmt yuv444p", "yuv444p", 64,
     48, 30},
    // Coded as 80 x 64: the picture sits inside a larger frame.
    {"m66", "-f lavfi -i testsrc2=size=66x50:rate=30:duration=1 -pix_fmt yuv420p", "yuv420p", 66,
     50, 30},
    {"m24", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=3 -pix_fmt yuv420p", "yuv420p", 64,
     48, 72},
    // The sound stream comes first, so the player has to choose.
    {"mav",
     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -f lavfi -i "
     "testsrc2=size=64x48:rate=30:duration=1 -map 0:a -map 1:v -c:a libvorbis -pix_fmt yuv420p",
     "yuv420p", 64, 48, 30},
};

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline bool make_movie_set(const std::filesystem::path& dir) {
  auto ffmpeg = [&](const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
    return std::system(cmd.c_str()) == 0;
  };
  for (const MovieFixture& m : kMovies) {
    const std::string ogv = (dir / (std::string(m.name) + ".ogv")).string();
    if (!ffmpeg(std::string(m.make) + " -c:v libtheora -q:v 6 '" + ogv + "'")) return false;
    // The decoded pictures as they are in the file, and the frame number of each: a frame coded
    // as "no change" has no picture of its own and shows the one before it.
    const std::string raw = "-i '" + ogv + "' -fps_mode passthrough -f rawvideo -pix_fmt ";
    if (!ffmpeg(raw + m.pixel_format + " '" + ogv + ".yuv'")) return false;
    if (!ffmpeg(raw + "bgra '" + ogv + ".bgra'")) return false;
    const std::string pts =
        "ffprobe -v error -select_streams v -show_entries frame=pts -of "
        "csv=p=0 '" +
        ogv + "' > '" + ogv + ".pts'";
    if (std::system(pts.c_str()) != 0) return false;
  }
  // A movie cut off after 60 % of its bytes, and one cut inside its headers.
  const std::vector<uint8_t> whole = read_bytes(dir / "m420.ogv");
  auto cut = [&](const char* name, size_t n) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(n));
  };
  cut("cut.ogv", whole.size() * 6 / 10);
  cut("headers.ogv", 200);
  return true;
}

// The frame numbers of the pictures in a movie's reference decode.
inline std::vector<int> reference_frames(const std::filesystem::path& file) {
  std::ifstream f(file);
  std::vector<int> out;
  for (int n; f >> n;) out.push_back(n);
  return out;
}

// The folder holding the set; empty when ffmpeg could not make it.
inline std::filesystem::path movie_dir() {
  namespace fs = std::filesystem;
  static const fs::path dir = []() -> fs::path {
    const fs::path done = fs::path(ZV_BINARY_DIR) / "movie_fixtures";
    if (fs::exists(done / "headers.ogv")) return done;
    const fs::path work =
        fs::path(ZV_BINARY_DIR) / ("movie_fixtures." + std::to_string(::getpid()));
    fs::create_directories(work);
    if (!make_movie_set(work)) {
      fs::remove_all(work);
      return {};
    }
    std::error_code ec;
    fs::rename(work, done, ec);
    if (ec) fs::remove_all(work);  // another process got there first
    return done;
  }();
  return dir;
}

}  // namespace zv::test
