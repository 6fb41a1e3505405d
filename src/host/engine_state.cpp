/*
 * Function-local statics create the engine state and the four locks on first use and keep them for
 * the whole process.
 */
#include "host/engine_state.h"

#include <new>

namespace zv {

EngineState& engine() {
  static EngineState state;
  return state;
}

// Rebuilds the state in place, so references returned by engine() stay valid.
void reset_engine_state() {
  EngineState& state = engine();
  state.~EngineState();
  new (&state) EngineState();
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
