#include "sound/stream_voice.h"

#include <cstring>
#include <mutex>

#include "core/engine_state.h"

namespace zv::sound {
namespace {

// Writes `n` bytes at the running position `at` (data, or silence when data is null).
void put(const StreamVoice& s, uint64_t at, const uint8_t* data, uint32_t n) {
  VoiceRegions r;
  if (n == 0 || !voice_lock(s.voice, static_cast<uint32_t>(at % s.size), n, r)) return;
  const uint8_t silent = voice_format(s.voice).bits == 8 ? 0x80 : 0;
  if (data) {
    std::memcpy(r.first, data, r.first_size);
    if (r.second) std::memcpy(r.second, data + r.first_size, r.second_size);
  } else {
    std::memset(r.first, silent, r.first_size);
    if (r.second) std::memset(r.second, silent, r.second_size);
  }
  voice_unlock(s.voice);
}

}  // namespace

bool stream_voice_open(StreamVoice& s, const VoiceFormat& format, uint32_t ms) {
  stream_voice_close(s);
  if (ms < 100) ms = 100;
  const uint32_t block = static_cast<uint32_t>(format.block_align());
  if (block == 0 || format.rate <= 0 || format.rate > 200000) return false;
  const uint64_t frames = static_cast<uint64_t>(format.rate) * ms / 1000;
  const uint64_t bytes = frames * block;
  if (bytes > (64u << 20)) return false;
  int v;
  {
    // Voices are made and freed under the engine lock, as the sound thread makes its own.
    std::lock_guard lock(engine_lock());
    v = voice_create(format, static_cast<uint32_t>(bytes));
  }
  if (v < 0) return false;
  s = StreamVoice{};
  s.voice = v;
  s.size = static_cast<uint32_t>(bytes);
  s.block = block;
  s.guard = (s.size / 8) / block * block;
  return true;
}

void stream_voice_close(StreamVoice& s) {
  if (s.voice >= 0) {
    std::lock_guard lock(engine_lock());
    voice_release(s.voice);
  }
  s = StreamVoice{};
}

bool stream_voice_active(const StreamVoice& s) {
  return s.voice >= 0 && voice_exists(s.voice);
}

void stream_voice_update(StreamVoice& s) {
  if (!stream_voice_active(s)) return;
  const uint32_t now = voice_cursor(s.voice);
  s.played += now >= s.cursor ? now - s.cursor : s.size - s.cursor + now;
  s.cursor = now;
  if (s.written < s.played) {
    // Starved: the mixer has passed the written end, and all the buffer holds now is sound it
    // played before. Silence all of it and go on from the cursor.
    s.written = s.played;
    put(s, 0, nullptr, s.size);
  }
}

uint32_t stream_voice_room(const StreamVoice& s) {
  if (!stream_voice_active(s)) return 0;
  const uint64_t queued = s.written - s.played;
  const uint64_t limit = s.size - s.guard;
  return queued >= limit ? 0 : static_cast<uint32_t>(limit - queued);
}

uint64_t stream_voice_queued(const StreamVoice& s) {
  return s.written >= s.played ? s.written - s.played : 0;
}

uint32_t stream_voice_write(StreamVoice& s, const uint8_t* data, uint32_t bytes) {
  uint32_t n = bytes < stream_voice_room(s) ? bytes : stream_voice_room(s);
  n -= n % s.block;
  if (n == 0) return 0;
  put(s, s.written, data, n);
  s.written += n;
  put(s, s.written, nullptr, s.guard);
  return n;
}

}  // namespace zv::sound
