#include "host/engine_state.h"

namespace zv {

EngineState& engine() {
  static EngineState state;
  return state;
}

std::mutex& engine_lock() {
  static std::mutex m;
  return m;
}
std::mutex& resource_lock() {
  static std::mutex m;
  return m;
}
std::mutex& cache_lock() {
  static std::mutex m;
  return m;
}
std::mutex& decode_lock() {
  static std::mutex m;
  return m;
}

}  // namespace zv
