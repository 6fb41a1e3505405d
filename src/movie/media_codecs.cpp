/*
 * Opens the five codec libraries by their versioned installed names on the first request and fills
 * one MediaCodecs table with every routine the player calls, looking each name up across all five.
 * The library handles and the table are function statics that stay loaded for the rest of the
 * process. A library that will not open, or any routine not found, makes the whole answer nullptr.
 */
#include "movie/media_codecs.h"

#include <cstdio>
#include <string>

#include "platform/shared_library.h"

namespace zv {
namespace {

// The installed names of the libraries the headers describe: the major version is the one
// the structures were compiled against.
std::string soname(const char* base, int major) {
  // For example, soname("libavcodec", 60) gives "libavcodec.so.60".
  std::string name = base;
  name += ".so.";
  name += std::to_string(major);
  return name;
}

template <class Fn>
bool find(const platform::SharedLibrary (&libs)[5], const char* name, Fn& out) {
  // Libraries are tried in the order of the names array, and the first one that holds the symbol
  // supplies it.
  for (const platform::SharedLibrary& lib : libs) {
    if (void* p = platform::shared_library_symbol(lib, name)) {
      out = reinterpret_cast<Fn>(p);
      return true;
    }
  }
  std::fprintf(stderr, "zorvex: the codec libraries lack %s; windowed movies are not played\n",
               name);
  return false;
}

const MediaCodecs* load() {
  static platform::SharedLibrary libs[5];
  static MediaCodecs codecs;
  const std::string names[5] = {
      soname("libavutil", LIBAVUTIL_VERSION_MAJOR),
      soname("libavcodec", LIBAVCODEC_VERSION_MAJOR),
      soname("libavformat", LIBAVFORMAT_VERSION_MAJOR),
      soname("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
      soname("libswscale", LIBSWSCALE_VERSION_MAJOR),
  };
  for (int i = 0; i < 5; ++i) {
    std::string error;
    // The first library that fails stops the load; the handles opened before it stay in the
    // statics.
    if (!platform::open_system_library(names[i], libs[i], error)) {
      std::fprintf(stderr, "zorvex: windowed movies need %s, which cannot be loaded (%s)\n",
                   names[i].c_str(), error.c_str());
      return nullptr;
    }
  }
  bool ok = true;
// The call comes before "&& ok", so every routine is still looked up after a failure and each
// missing name gets its own message.
#define ZV_MEDIA_CODEC_FIND(name) ok = find(libs, #name, codecs.name) && ok;
  ZV_MEDIA_CODEC_ROUTINES(ZV_MEDIA_CODEC_FIND)
#undef ZV_MEDIA_CODEC_FIND
  return ok ? &codecs : nullptr;
}

}  // namespace

const MediaCodecs* media_codecs() {
  // A function-local static is initialised only once even under concurrent calls, so load runs on
  // the first call and every later call returns its answer, nullptr included.
  static const MediaCodecs* const loaded = load();
  return loaded;
}

}  // namespace zv
