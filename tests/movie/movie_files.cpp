/*
 * Makes the test movies on demand by running ffmpeg on generated colour inputs, writing each into
 * one temporary game folder. movie_folder creates that folder on its first call and arranges for
 * the whole temporary tree to be removed at exit. movie_file builds each movie at most once,
 * keeping an empty path when ffmpeg fails, and make joins the shared inputs to each recipe's
 * output options. near_colour compares a pixel with a colour byte by byte, alpha included.
 */
#include "movie/movie_files.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

namespace zv::test {
namespace {

bool ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const int pid = platform::launch_process("/usr/bin/ffmpeg", all);
  // Success needs both a launched process and a zero exit status, so a missing ffmpeg and a failed
  // encode both give false.
  return pid > 0 && platform::wait_process(pid) == 0;
}

// The three colours as stream [v], with the tone as input 3 when asked for.
std::vector<std::string> inputs(bool tone) {
  std::vector<std::string> a;
  for (const char* c : {"red", "lime", "blue"})
    a.insert(a.end(), {"-f", "lavfi", "-i", std::string("color=c=") + c + ":s=64x48:r=30:d=0.5"});
  if (tone) a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=1.5"});
  a.insert(a.end(), {"-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]", "-map", "[v]"});
  // The tone is the fourth input, index 3, after the three colours.
  if (tone) a.insert(a.end(), {"-map", "3:a"});
  return a;
}

std::string made_folder;

std::string make_folder() {
  char base[] = "/tmp/ZvMovieXXXXXX";
  // On failure every later output path points into a folder that does not exist, so each encode
  // fails and movie_file answers empty.
  if (!mkdtemp(base)) return "/nonexistent/";
  made_folder = base;
  std::atexit([] { std::filesystem::remove_all(made_folder); });
  // The space and the capitals in this folder's name are what the case-handling tests depend on.
  std::string folder = made_folder + "/Game Folder/";
  std::filesystem::create_directories(folder);
  return folder;
}

std::string make(Movie which) {
  struct Recipe {
    const char* name;
    bool tone;
    std::vector<std::string> output;
  };
  static const Recipe recipes[] = {
      {"Clip.mp4",
       false,
       {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
      {"tone.mp4", true, {"-c:v", "mpeg4", "-c:a", "aac"}},
      {"clip.mpg", false, {"-c:v", "mpeg1video", "-f", "mpeg"}},
      {"clip.vob", false, {"-c:v", "mpeg2video", "-f", "vob"}},
  };
  // The recipes are indexed by the enum's value, so their order must match Movie's.
  const Recipe& r = recipes[static_cast<int>(which)];
  std::vector<std::string> args = inputs(r.tone);
  args.insert(args.end(), r.output.begin(), r.output.end());
  args.push_back(movie_folder() + r.name);
  // args.back() is the output path that was just pushed.
  return ffmpeg(args) ? args.back() : std::string();
}

}  // namespace

const std::string& movie_folder() {
  static const std::string folder = make_folder();
  return folder;
}

const std::string& movie_file(Movie which) {
  static std::string files[4];
  // The tried flags are kept apart from the paths so that a failed make, which leaves an empty
  // path, is not run again.
  static bool tried[4] = {};
  const int i = static_cast<int>(which);
  if (!tried[i]) {
    tried[i] = true;
    files[i] = make(which);
  }
  return files[i];
}

bool near_colour(uint32_t pixel, uint32_t colour) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    // Checking both differences avoids abs; a channel more than 48 away in either direction fails
    // the match.
    if (a - b > 48 || b - a > 48) return false;
  }
  return true;
}

}  // namespace zv::test
