// Small file helpers for the tests that build a game folder and read what the engine wrote.
#pragma once

#include <cstdint>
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

}  // namespace zv::test
