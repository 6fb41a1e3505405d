// Shutdown in its fixed order. Every thread that was marked as started is waited for and
// joined before anything it may use (locks, pool, loaders) goes away.
#include <thread>

#include "core/engine_state.h"
#include "core/worker_pool.h"
#include "display/windows.h"
#include "graphics/decode/picture_loader.h"
#include "host/gpu_steps.h"
#include "host/host_internal.h"
#include "host/pending_steps.h"
#include "movie/media_state.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "storage/codecs.h"

namespace zv {
namespace {

// Waits until the state byte read under the engine lock says `ended`: a woken thread ends within
// microseconds, so the first checks only give way to it, and later ones sleep 1 ms between them.
// A thread never started (-1) is not waited for.
void wait_for_state(int8_t EngineState::*state, bool (*ended)(int8_t)) {
  for (int check = 0;; ++check) {
    int8_t value;
    {
      std::lock_guard lock(engine_lock());
      value = engine().*state;
    }
    if (value == -1 || ended(value)) return;
    if (check < 100)
      std::this_thread::yield();
    else
      platform::sleep_ms(1);
  }
}

}  // namespace

void shutdown_engine() {
  HostRun& run = host_run();
  request_stop();  // 1
  wake_preload_thread();
  // 2. The preload, sound and frame threads end their loops on the stop flag.
  wait_for_state(&EngineState::preload_thread_state, [](int8_t s) { return s == 9; });
  wait_for_state(&EngineState::sound_thread_state, [](int8_t s) { return s != 0; });
  wait_for_state(&EngineState::frame_thread_state, [](int8_t s) { return s == 9; });
  if (run.frame_thread.joinable()) run.frame_thread.join();
  if (!sound::stop_sound_system()) run.audio_out_failed = true;
  if (run.pool_started) {
    stop_worker_pool();
    run.pool_started = false;
  }
  if (run.loader_threads_started) {
    stop_loader_threads();
    run.loader_threads_started = false;
  }
  release_renderer();  // 3
  stop_movies();       // 4
  stop_windowed_media();
  destroy_menus();             // 5
  restore_display_mode();      // 6
  release_fonts_and_caches();  // 7
  unload_components();         // 8
  destroy_windows();
}

}  // namespace zv
