// Small file helpers for the tests that build a game folder and read what the engine wrote.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "storage/codecs.h"

namespace zv::test {

inline void put(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

inline void put(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Decodes the PNG screenshot the engine wrote; false when it is missing or not a picture.
inline bool read_screenshot(const std::filesystem::path& file, Picture& shot) {
  load_components();
  set_error_presenter([](int, const std::string&) {});
  std::string bytes = slurp(file);
  return decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), shot).ok();
}

#if defined(ZV_ZVCOM) && defined(ZV_ZORVEX)
// Compiles the game in `dir` and runs it headless for `frames` frames under `title_id`, writing
// dir/shot.png (and the variables to dir/vars.json when `dump`), its stderr to dir/stderr.txt.
// Returns the engine's exit status, -1 when the compiler failed.
inline int compile_and_run(const std::filesystem::path& dir, const std::string& title_id,
                           int frames, bool dump = false) {
  const std::string d = dir.string();
  const std::string compile = std::string(ZV_ZVCOM) + " -o '" + d + "/zvbin' '" + d + "/game.zvp'";
  if (std::system(compile.c_str()) != 0) return -1;
  std::string run = std::string(ZV_ZORVEX) + " --headless --prebuilt --title-id " + title_id;
  run += " --frames " + std::to_string(frames) + " --screenshot '" + d + "/shot.png'";
  if (dump) run += " --dump-vars '" + d + "/vars.json'";
  run += " '" + d + "' 2>'" + d + "/stderr.txt'";
  const int status = std::system(run.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

}  // namespace zv::test
