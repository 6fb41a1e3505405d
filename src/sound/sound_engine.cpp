// The sound thread and its queue. Everything here runs under the engine lock: the queue, the
// records and the sound tree. With an audio device the thread wakes when a request is posted and
// otherwise every 20 ms; without one there is no thread in headless runs (requests run as they
// are posted, and the turn runs whenever the virtual clock moves), and a windowed run without a
// device keeps the thread but mixes on the real clock into nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "sound/stream.h"
#include "sound/voice.h"

namespace zv::sound {
namespace {

struct QueueSlot {
  ObjectNode* node = nullptr;
  uint8_t op = 0;
  int32_t value = 0;
  char text[kSlotTextBytes] = {};
  bool done = false;
};

struct SoundSystem {
  std::atomic<bool> started{false};  // read by sound_enabled() on any thread
  bool enabled = false;
  bool threaded = false;  // a sound thread runs the turns
  bool clocked = false;   // mixing on the engine's clock (no device)
  const platform::AudioDevice* device = nullptr;
  uint32_t read = 0, write = 0;
  uint64_t posted = 0, completed = 0;
  std::thread thread;
  std::condition_variable wake;
  std::condition_variable done;
  std::atomic<bool> quit{false};
  std::atomic<bool> thread_running{false};
  std::atomic<bool> thread_ended{false};
  std::atomic<bool> activity_pause{false};
  uint32_t last_tick = 0;
  // Clocked mixing.
  int rate = 48000;
  uint32_t clock_base = 0;
  uint64_t mixed_frames = 0;
  std::vector<float> mix_buffer;
};

// The queue's slots, apart from the system record: as a zero-initialised array of their own
// they stay untouched zero pages until requests reach them, where inside the record their
// 256 KiB would be cleared when the record is first made.
QueueSlot g_slots[kQueueSlots];

SoundSystem& sys() {
  static SoundSystem s;
  return s;
}

constexpr int kMixChunk = 4096;

void device_pull(float* out, int frames, void* user) {
  mix_voices(out, frames, *static_cast<int*>(user));
}

// Clocked mixing up to `now`: the frames the clock has reached since the start.
void mix_until(uint32_t now) {
  SoundSystem& s = sys();
  uint64_t due = static_cast<uint64_t>(now - s.clock_base) * static_cast<uint64_t>(s.rate) / 1000;
  while (s.mixed_frames < due) {
    int n = static_cast<int>(due - s.mixed_frames < kMixChunk ? due - s.mixed_frames : kMixChunk);
    mix_voices(s.mix_buffer.data(), n, s.rate);
    platform::audio_capture_write(s.mix_buffer.data(), n);
    s.mixed_frames += static_cast<uint64_t>(n);
  }
}

void drain_queue() {
  SoundSystem& s = sys();
  while (s.read != s.write) {
    QueueSlot& slot = g_slots[s.read];
    if (slot.node) run_operation(*slot.node, slot.op, slot.value, slot.text);
    slot.done = true;
    s.read = (s.read + 1) % kQueueSlots;
    ++s.completed;
  }
  s.done.notify_all();
}

void turn_locked() {
  SoundSystem& s = sys();
  uint32_t now = platform::ticks();
  set_tree_paused(s.activity_pause.load(std::memory_order_acquire));
  drain_queue();
  update_tree(now, now - s.last_tick);
  s.last_tick = now;
  if (s.clocked) mix_until(now);
}

void headless_clock_hook() {
  std::lock_guard lock(engine_lock());
  if (sys().started) turn_locked();
}

void set_thread_state(int8_t state) {
  std::lock_guard lock(engine_lock());
  engine().sound_thread_state = state;
}

void thread_main() {
  SoundSystem& s = sys();
  std::unique_lock lock(engine_lock());
  s.thread_running = true;
  while (!s.quit.load() && !stop_requested()) {
    auto period = std::chrono::milliseconds(s.read != s.write ? 3 : 20);
    s.wake.wait_for(lock, period, [&] { return s.read != s.write || s.quit.load(); });
    if (s.quit.load() || stop_requested()) break;
    turn_locked();
  }
  silence_all_records();
  s.done.notify_all();
  lock.unlock();
  s.thread_ended = true;
  set_thread_state(1);
}

bool open_device(SoundSystem& s, const SoundStartOptions& o) {
  if (o.headless) return false;
  const platform::AudioDevice* device = platform::desktop_audio_device();
  if (device && device->open(device_pull, &s.rate, s.rate)) {
    s.device = device;
    return true;
  }
  std::fputs("zorvex: no audio device could be opened; sound runs silent\n", stderr);
  return false;
}

bool start_thread(SoundSystem& s) {
  set_thread_state(0);  // marked first: shutdown waits for whatever started
  try {
    s.thread = std::thread(thread_main);
  } catch (const std::system_error&) {
    set_thread_state(-1);
    return false;
  }
  // The thread has nothing that can hang before it runs, but start-up still gives up on it.
  uint32_t begin = platform::ticks();
  while (!s.thread_running.load()) {
    if (platform::ticks() - begin > 3000) {
      platform::message_box(
          "DirectSound\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc5\x83\x74\x83\x8a\x81\x5b\x83\x59"
          "\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\r\n\x8b\xad\x90\xa7"
          "\x93\x49\x82\xc9\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42",
          "");
      set_thread_state(1);
      return false;
    }
    platform::sleep_ms(1);
  }
  return true;
}

// Stores a request; false when the queue is full (the new request is dropped, never an older
// one). Runs it at once when no thread will.
bool store_request(ObjectNode* node, SoundOp op, int32_t value, std::string_view text,
                   uint64_t& sequence) {
  SoundSystem& s = sys();
  if ((s.write + 1) % kQueueSlots == s.read) return false;
  QueueSlot& slot = g_slots[s.write];
  slot.node = node;
  slot.op = op;
  slot.value = value;
  size_t n = cp932_cut_length(text, kSlotTextBytes - 1);
  if (n > 0) std::memcpy(slot.text, text.data(), n);
  slot.text[n] = '\0';
  slot.done = false;
  s.write = (s.write + 1) % kQueueSlots;
  sequence = ++s.posted;
  if (s.threaded) {
    s.wake.notify_one();
  } else {
    drain_queue();
  }
  return true;
}

bool post_request(ObjectNode* node, SoundOp op, int32_t value, std::string_view text, bool wait) {
  SoundSystem& s = sys();
  std::unique_lock lock(engine_lock());
  if (!s.started) return true;
  uint64_t sequence = 0;
  if (!store_request(node, op, value, text, sequence)) return false;
  while (wait && s.completed < sequence && !s.thread_ended.load() && !stop_requested()) {
    s.done.wait_for(lock, std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

int start_sound_system(const SoundStartOptions& o) {
  SoundSystem& s = sys();
  if (s.started || s.thread.joinable()) stop_sound_system();  // a second start-up in one process
  s.quit = false;
  s.thread_running = false;
  s.thread_ended = false;
  s.read = s.write = 0;
  s.posted = s.completed = 0;
  s.enabled = o.enabled;
  s.device = nullptr;
  if (!o.enabled) {
    if (!o.audio_out.empty())
      std::fprintf(stderr, "zorvex: the game has sound off; '%s' is not written\n",
                   o.audio_out.c_str());
    return 0;
  }
  reset_tree_state();
  bool device = open_device(s, o);
  s.clocked = !device;
  s.threaded = !o.headless;
  if (s.clocked) {
    s.rate = platform::clocked_audio_rate();
    s.mix_buffer.assign(2 * kMixChunk, 0.0f);
    s.mixed_frames = 0;
  }
  s.clock_base = s.last_tick = platform::ticks();
  if (o.headless && !o.audio_out.empty() && !platform::audio_capture_open(o.audio_out, s.rate)) {
    return -1;
  }
  if (!o.headless && !o.audio_out.empty()) {
    std::fputs("zorvex: --audio-out is written by headless runs only\n", stderr);
  }
  {
    std::lock_guard lock(engine_lock());
    if (!ensure_record(object_tree(TreeKind::Sounds).root)) return -1;
    s.started = true;
  }
  if (o.headless) {
    platform::set_headless_clock_hook(headless_clock_hook);
    return 0;
  }
  return start_thread(s) ? 0 : -1;
}

bool stop_sound_system() {
  SoundSystem& s = sys();
  platform::set_headless_clock_hook(nullptr);
  s.quit = true;
  s.wake.notify_all();
  if (s.thread.joinable()) s.thread.join();
  if (s.device) s.device->close();
  s.device = nullptr;
  {
    std::lock_guard lock(engine_lock());
    if (s.started && !s.threaded) silence_all_records();
    s.started = false;
  }
  release_all_voices();
  return platform::audio_capture_close();
}

bool sound_enabled() {
  return sys().started && sys().enabled;
}

void set_sound_activity_pause(bool paused) {
  sys().activity_pause.store(paused, std::memory_order_release);
}

bool post(ObjectNode* node, SoundOp op, int32_t value, bool wait) {
  return post_request(node, op, value, {}, wait);
}

bool post_load(ObjectNode* node, std::string_view file_name) {
  return post_request(node, kOpLoad, 0, file_name, true);
}

void run_sound_turn() {
  std::lock_guard lock(engine_lock());
  if (sys().started) turn_locked();
}

}  // namespace zv::sound
