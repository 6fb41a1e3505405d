// Movie files for the tests, made by ffmpeg the first time each is asked for, in a fresh game
// folder whose own path has capital letters and a space: 1.5 s of 64 × 48 pictures at 30 per
// second, red, then green, then blue for half a second each.
#pragma once

#include <cstdint>
#include <string>

namespace zv::test {

enum class Movie {
  Clip,   // Clip.mp4: the pictures alone
  Tone,   // tone.mp4: with a 440 Hz tone
  Mpeg1,  // clip.mpg: an MPEG-1 program stream
  Mpeg2,  // clip.vob: an MPEG-2 program stream
};

// The game folder, ending in '/'; removed at the end of the run.
const std::string& movie_folder();
// The file's full path; empty when ffmpeg could not make it.
const std::string& movie_file(Movie which);

// Whether a BGRA pixel is near a colour (each component within 48).
bool near_colour(uint32_t pixel, uint32_t colour);

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

}  // namespace zv::test
