/*
 * Fills g_theora from the system's libtheoradec once per process, and records success for
 * theora_library_loaded.
 */
#include "movie/theora_library.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/shared_library.h"

namespace zv {

TheoraFunctions g_theora;

namespace {
std::atomic<bool> g_loaded{false};
}  // namespace

bool load_theora_library() {
  // The static lambda runs only on the first call; a failure is kept and never retried.
  static const bool loaded = [] {
    const platform::LibraryFunction table[] = {
#define ZV_THEORA_SLOT(name) {#name, &g_theora.name},
        ZV_THEORA_FUNCTIONS(ZV_THEORA_SLOT)
#undef ZV_THEORA_SLOT
    };
    std::string error;
    if (platform::load_library_functions("libtheoradec.so.1", table, error)) return true;
    std::fprintf(stderr, "zorvex: the Theora decoder could not be loaded: %s\n", error.c_str());
    return false;
  }();
  // The release store pairs with the acquire load below, so a thread that sees true also sees the
  // filled table.
  if (loaded) g_loaded.store(true, std::memory_order_release);
  return loaded;
}

bool theora_library_loaded() {
  return g_loaded.load(std::memory_order_acquire);
}

}  // namespace zv
