#include <atomic>

#include "platform/platform.h"

namespace zv::platform {
namespace {
std::atomic<const Backend*> g_backend{nullptr};
}

const Backend& backend() {
  const Backend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : headless_backend();
}

void set_backend(const Backend& b) {
  g_backend.store(&b, std::memory_order_release);
}

}  // namespace zv::platform
