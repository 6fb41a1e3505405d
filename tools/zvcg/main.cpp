// zvcg: makes engine pictures (.zcg) from BMP, PNG, JPEG, GIF, WebP or ZCG files, and prints
// the header of existing ones.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/zcg_format.h"
#include "storage/codecs.h"

namespace {

constexpr const char* kUsage =
    "usage: zvcg [-m stored|zlib|snappy|webp] [-q QUALITY] INPUT OUTPUT.zcg\n"
    "       zvcg --info FILE.zcg\n"
    "  -m  how both parts are coded (default zlib)\n"
    "  -q  WebP quality 0..100, or 101 for lossless (default lossless)\n";

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

uint8_t kind_of(const std::string& path) {
  auto ends = [&](std::string_view ext) {
    if (path.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
      char c = path[path.size() - ext.size() + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  if (ends(".bmp")) return zv::kKindBmp;
  if (ends(".png")) return zv::kKindPng;
  if (ends(".jpg") || ends(".jpeg")) return zv::kKindJpg;
  if (ends(".gif")) return zv::kKindGif;
  if (ends(".zcg")) return zv::kKindZcg;
  if (ends(".webp")) return zv::kKindWebp;
  return zv::kKindOther;
}

int method_of(std::string_view s) {
  if (s == "stored") return zv::kZcgStored;
  if (s == "zlib") return zv::kZcgZlib;
  if (s == "snappy") return zv::kZcgSnappy;
  if (s == "webp") return zv::kZcgWebp;
  return -1;
}

int info(const std::string& path) {
  std::vector<uint8_t> f;
  zv::ZcgHeader h;
  if (!read_file(path, f) || !zv::read_zcg_header(f.data(), f.size(), h)) {
    std::fprintf(stderr, "zvcg: %s: not a readable picture\n", path.c_str());
    return 1;
  }
  std::printf("magic %s\nwidth %d\nheight %d\nmethod %d\n", h.magic_ok ? "ok" : "wrong", h.width,
              h.height, h.method);
  for (int p = 0; p < 2; ++p)
    std::printf("part %d: %u bytes decoded, %u stored\n", p + 1, h.decoded[p], h.stored[p]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int method = zv::kZcgZlib, quality = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--info" && i + 1 < argc) return info(argv[i + 1]);
    if (a == "-m" && i + 1 < argc) {
      method = method_of(argv[++i]);
      if (method < 0) {
        std::fprintf(stderr, "zvcg: unknown method %s\n%s", argv[i], kUsage);
        return 1;
      }
    } else if (a == "-q" && i + 1 < argc) {
      quality = std::atoi(argv[++i]);
      if (quality < 0 || quality > 101) {
        std::fprintf(stderr, "zvcg: quality must be 0..101\n");
        return 1;
      }
      if (quality == 101) quality = -1;
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  zv::load_components();
  std::vector<uint8_t> in;
  if (!read_file(files[0], in)) {
    std::fprintf(stderr, "zvcg: cannot read %s\n", files[0].c_str());
    return 1;
  }
  uint8_t kind = kind_of(files[0]);
  zv::Picture pic;
  if (kind == zv::kKindOther ||
      zv::decode_picture_now(in.data(), in.size(), kind, pic, files[0]) != 0) {
    std::fprintf(stderr, "zvcg: %s: not a picture this tool reads\n", files[0].c_str());
    return 1;
  }
  std::vector<uint8_t> out = zv::write_zcg(pic.pixels, pic.width, pic.height, method, quality);
  zv::picture_free(pic);
  std::ofstream f(files[1], std::ios::binary);
  if (out.empty() || !f.write(reinterpret_cast<const char*>(out.data()),
                              static_cast<std::streamsize>(out.size()))) {
    std::fprintf(stderr, "zvcg: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
