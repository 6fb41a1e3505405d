// The small game folder the layer image tests read pictures from: a 4 x 4 picture, a 4 x 4 mask
// of the same size and a 2 x 2 one of the wrong size.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/decode/picture_files.h"
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "storage/codecs.h"
#include "storage/loader.h"

namespace zv::test {

// A w x h opaque BMP; pixel i has blue i * 10 and green `green`.
inline std::vector<uint8_t> layer_image_bmp(int w, int h, uint8_t green = 0) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size() / 4; ++i) {
    px[i * 4] = static_cast<uint8_t>(i * 10);
    px[i * 4 + 1] = green;
    px[i * 4 + 3] = 0xFF;
  }
  return make_bmp(w, h, 24, px);
}

// Makes <tmp>/<tag>_<pid> with a4.bmp, m4.bmp and m2.bmp, readies the codecs and pixel tables,
// and serves the folder as the game folder.
inline std::filesystem::path open_layer_image_folder(const std::string& tag) {
  load_components();
  build_blend_tables();
  select_row_ops();
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  };
  put("a4.bmp", layer_image_bmp(4, 4));
  put("m4.bmp", layer_image_bmp(4, 4, 0x77));
  put("m2.bmp", layer_image_bmp(2, 2));
  set_resource_root(dir.string());
  return dir;
}

inline void close_layer_image_folder(const std::filesystem::path& dir) {
  set_resource_root({});
  std::filesystem::remove_all(dir);
}

}  // namespace zv::test
