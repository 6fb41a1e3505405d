// zvcg: makes engine pictures (.zcg) from BMP, PNG, JPEG, GIF, WebP or ZCG files, and prints
// the header of existing ones.
#include <cstdio>
#include <cstdlib>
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
    "       zvcg --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Makes an engine picture (.zcg) from a BMP, PNG, JPEG, GIF, WebP or ZCG file (by its\n"
    "extension), or prints the header of a .zcg file.\n"
    "  -m METHOD   how both parts (colour and alpha) are coded: stored, zlib (default), snappy\n"
    "              or webp\n"
    "  -q QUALITY  with -m webp: quality 0 to 100, or 101 for lossless (default lossless)\n"
    "  --info      print the header of FILE.zcg: size, method and the sizes of both parts\n"
    "\n"
    "exit status: 0 success, 1 failure (messages on stderr), 2 bad command line\n";

// Reports the reason, the usage text and a hint on stderr, and returns 2, the exit status for a
// bad command line.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "zvcg: %s\n%sTry 'zvcg --help'.\n", why.c_str(), kUsage);
  return 2;
}

// Accepts only a complete decimal number from 0 to 101. "", "5x" or "102" fail and leave `out`
// unchanged.
bool parse_quality(const char* s, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 101) return false;
  out = static_cast<int>(v);
  return true;
}

// Reads the whole file as bytes; it fails only when the file cannot be opened.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Picks the decoder from the extension alone, folding ASCII upper case, so "A.JPEG" gives
// kKindJpg. Anything else gives kKindOther, which main refuses before decoding.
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

// Case-sensitive; any other text gives -1, which main reports as an unknown method.
int method_of(std::string_view s) {
  if (s == "stored") return zv::kZcgStored;
  if (s == "zlib") return zv::kZcgZlib;
  if (s == "snappy") return zv::kZcgSnappy;
  if (s == "webp") return zv::kZcgWebp;
  return -1;
}

// Exit status 1 when the file cannot be read or its header cannot be parsed. A parsed header with
// a wrong magic is still printed, marked "wrong".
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
  // A quality of -1 means lossless; -q 101 is turned into -1 below.
  int method = zv::kZcgZlib, quality = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("zvcg " ZV_VERSION);
      return 0;
    }
    if (a == "--info") {
      // --info must come first and be followed by exactly one file, so argc must be 3.
      if (argc != 3 || i != 1) return usage_error("--info takes one file and nothing else");
      return info(argv[i + 1]);
    }
    if (a == "-m" || a == "-q") {
      if (i + 1 >= argc) return usage_error(std::string(a) + " needs a value");
      const char* v = argv[++i];
      // The method is stored before it is checked. A later -m replaces an earlier one.
      if (a == "-m" && (method = method_of(v)) < 0)
        return usage_error(std::string("unknown method '") + v + "'");
      if (a == "-q" && !parse_quality(v, quality))
        return usage_error(std::string("-q needs a whole number from 0 to 101, not '") + v + "'");
      if (a == "-q" && quality == 101) quality = -1;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + std::string(a) + "'");
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2) return usage_error("give one INPUT and one OUTPUT.zcg");
  // Codecs are loaded only once the command line has been accepted.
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
  // An empty result from write_zcg counts as a write failure, as does a failed stream write.
  if (out.empty() || !f.write(reinterpret_cast<const char*>(out.data()),
                              static_cast<std::streamsize>(out.size()))) {
    std::fprintf(stderr, "zvcg: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
