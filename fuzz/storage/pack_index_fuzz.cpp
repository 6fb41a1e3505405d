// A pack file of arbitrary bytes: the engine's survey, lookups and entry reads, and the pack
// tool's parser and unpacker, must refuse it cleanly.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/codecs.h"
#include "storage/loader.h"
#include "storage/pack.h"
#include "zvpack.h"

namespace {

int quiet_box(std::string_view, std::string_view, zv::platform::MessageBoxKind,
              zv::platform::MessageBoxIcon, int) {
  return zv::platform::kAnswerOk;
}

// Kept for the whole run (never destroyed: the exit handler below still needs it).
const std::string& folder() {
  static const std::string& dir = *new std::string([] {
    static zv::platform::Backend b = zv::platform::headless_backend();
    b.message_box = quiet_box;
    zv::platform::set_backend(b);
    zv::load_components();
    // Memory-backed when available: one file is rewritten for every input.
    std::string tmpl =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/zvfuzzpackXXXXXX" : "/tmp/zvfuzzpackXXXXXX";
    std::string d = mkdtemp(tmpl.data());
    d += "/";
    zv::set_resource_root(d);
    std::atexit([] {
      unlink((folder() + "f.zpf").c_str());
      rmdir(folder().c_str());
    });
    return d;
  }());
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = folder();
  std::string path = dir + "f.zpf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (zv::survey_pack_folder(dir) == 0) {
    std::vector<std::string> names;
    zv::pack_enumerate([&](std::string_view n) {
      if (names.size() < 64) names.emplace_back(n);
    });
    for (const std::string& n : names) {
      zv::ResourceHandle h;
      zv::read_resource(h, n, false, true);
    }
  }
  std::vector<uint8_t> file(data, data + size);
  std::vector<zv::PackedEntry> entries;
  std::string error;
  if (zv::parse_pack(file, 0, entries, error)) {
    for (size_t i = 0; i < entries.size() && i < 64; ++i) {
      std::vector<uint8_t> out;
      bool repaired;
      zv::unpack_entry(file, 0, entries[i], out, repaired, error);
    }
  }
  zv::reset_pack_index();
  return 0;
}
