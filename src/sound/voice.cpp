// The voice table and the mixer. Each voice's cursor is a 32.32 fixed-point frame position that
// the mixer owns while the voice plays; the steering thread moves it through a request the mixer
// takes at its next pass, so neither side ever waits for the other.
#include "sound/voice.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace zv::sound {
namespace {

// One slot of the voice table. The mixer reads the atomics while the voice is live. The plain
// fields belong to the steering thread, and data, format and frame_count are set before live is
// stored, so a mixer that sees live also sees them.
struct Voice {
  std::atomic<bool> live{false};  // the mixer may read the voice
  std::atomic<bool> playing{false};
  std::atomic<float> gain_left{1.0f};
  std::atomic<float> gain_right{1.0f};
  std::atomic<int32_t> frequency{8000};
  std::atomic<uint64_t> position{0};      // frames, 32.32 fixed point
  std::atomic<int64_t> seek_request{-1};  // frame the mixer moves to first, -1 none
  // voice_create and voice_unlock bump this with release. The mixer's acquire load of it makes
  // buffer writes made before the bump visible to its pass.
  std::atomic<uint32_t> published{0};     // writes made visible by voice_unlock
  // Set up by the steering thread while the voice is not live.
  std::unique_ptr<uint8_t[]> data;
  // Bytes allocated for data. The buffer is kept across release, so a later voice_create asking
  // for no more bytes reuses it without allocating.
  uint32_t capacity = 0;
  // Bytes in use. 0 marks a free slot, which voice_at treats as no voice.
  uint32_t size = 0;
  // size divided by the block align: the loop length in frames that the cursor wraps at.
  uint32_t frame_count = 0;
  VoiceFormat format;
  int volume = 0;
  int pan = 0;
};

Voice g_voices[kMaxVoices];
std::atomic<int> g_mixing{0};         // 1 while a mixer pass runs
std::atomic<uint64_t> g_mix_pass{0};  // passes finished

// Returns nullptr for a number out of range or a free slot, so every public call on a released
// number does nothing.
Voice* voice_at(int v) {
  if (v < 0 || v >= kMaxVoices) return nullptr;
  Voice& voice = g_voices[v];
  return voice.data && voice.size ? &voice : nullptr;
}

// Waits until no mixer pass that could have seen a voice before it was taken off is running.
void wait_for_mixer() {
  // With no pass running, nothing can still hold the old layout. Otherwise it waits until that
  // pass ends or the pass count moves; mix_voices bumps the count before clearing g_mixing, so
  // either change means the pass is over.
  if (!g_mixing.load()) return;
  uint64_t pass = g_mix_pass.load();
  while (g_mixing.load() && g_mix_pass.load() == pass) std::this_thread::yield();
}

// Folds volume and pan into one gain per side, and pan only lowers the opposite side. Pan 2000
// gives left level_gain(-2000) = 0.1 and right 1.0, and volume -600 scales both by about 0.5 more.
void update_gains(Voice& v) {
  float g = level_gain(v.volume);
  float left = v.pan > 0 ? level_gain(-v.pan) : 1.0f;
  float right = v.pan < 0 ? level_gain(v.pan) : 1.0f;
  v.gain_left.store(g * left, std::memory_order_relaxed);
  v.gain_right.store(g * right, std::memory_order_relaxed);
}

// 8-bit data is unsigned with 0x80 as zero, and 16-bit is built little-endian and sign-extended.
// Both are scaled to about -1..1.
inline float sample_at(const uint8_t* p, int bits) {
  if (bits == 8) return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
  return static_cast<int16_t>(p[0] | (p[1] << 8)) * (1.0f / 32768.0f);
}

// One voice into the output, for one format (templated so the inner loop has no branches).
template <int kChannels, int kBits>
void mix_one(Voice& v, float* out, int frames, uint64_t step, uint64_t& pos) {
  constexpr int kBlock = kChannels * kBits / 8;
  const uint8_t* data = v.data.get();
  const uint64_t count = v.frame_count;
  // The loop length in 32.32, the bound the cursor wraps at.
  const uint64_t end = count << 32;
  const float gl = v.gain_left.load(std::memory_order_relaxed);
  const float gr = v.gain_right.load(std::memory_order_relaxed);
  constexpr float kScale = 1.0f / 4294967296.0f;
  for (int i = 0; i < frames; ++i) {
    const uint32_t index = static_cast<uint32_t>(pos >> 32);
    // The last frame interpolates toward frame 0, so the loop is interpolated across its end too.
    const uint32_t next = index + 1 == count ? 0 : index + 1;
    // The cursor's fractional part as 0..1, used as the weight of the next frame.
    const float t = static_cast<float>(pos & 0xFFFFFFFFu) * kScale;
    const uint8_t* a = data + static_cast<size_t>(index) * kBlock;
    const uint8_t* b = data + static_cast<size_t>(next) * kBlock;
    float l0 = sample_at(a, kBits), l1 = sample_at(b, kBits);
    float left = l0 + (l1 - l0) * t, right = left;
    if constexpr (kChannels == 2) {
      float r0 = sample_at(a + kBits / 8, kBits), r1 = sample_at(b + kBits / 8, kBits);
      right = r0 + (r1 - r0) * t;
    }
    out[2 * i] += left * gl;
    out[2 * i + 1] += right * gr;
    // After the step the cursor is wrapped by repeated subtraction, which also covers a step
    // longer than the whole loop.
    pos += step;
    while (pos >= end) pos -= end;
  }
}

// A pending seek is taken first and replaces the stored cursor for this pass. A stopped voice
// still stores it, so voice_cursor reports the new place, but it mixes nothing.
void mix_voice(Voice& v, float* out, int frames, int device_rate) {
  int64_t seek = v.seek_request.exchange(-1, std::memory_order_acquire);
  uint64_t pos =
      seek >= 0 ? static_cast<uint64_t>(seek) << 32 : v.position.load(std::memory_order_relaxed);
  if (!v.playing.load(std::memory_order_acquire)) {
    if (seek >= 0) v.position.store(pos, std::memory_order_relaxed);
    return;
  }
  // The loaded value is unused. The acquire load is what makes the latest published buffer writes
  // visible before data is read.
  v.published.load(std::memory_order_acquire);  // pairs with voice_unlock
  // Source frames advanced per device frame, in 32.32. For example, 22050 Hz data on a 44100 Hz
  // device gives 0x80000000, half a frame per output frame.
  uint64_t step = (static_cast<uint64_t>(v.frequency.load(std::memory_order_relaxed)) << 32) /
                  static_cast<uint64_t>(device_rate);
  // Chooses the template instance: stereo adds 2 and 16-bit adds 1, and default covers stereo
  // 16-bit.
  const int kind = (v.format.channels == 2 ? 2 : 0) + (v.format.bits == 16 ? 1 : 0);
  switch (kind) {
    case 0:
      mix_one<1, 8>(v, out, frames, step, pos);
      break;
    case 1:
      mix_one<1, 16>(v, out, frames, step, pos);
      break;
    case 2:
      mix_one<2, 8>(v, out, frames, step, pos);
      break;
    default:
      mix_one<2, 16>(v, out, frames, step, pos);
      break;
  }
  // Stored with release so voice_cursor's acquire load sees where this pass ended.
  v.position.store(pos, std::memory_order_release);
}

// Silence is 0x80 for unsigned 8-bit data and 0 for 16-bit.
void fill_silence(uint8_t* p, uint32_t n, int bits) {
  std::memset(p, bits == 8 ? 0x80 : 0, n);
}

}  // namespace

// Levels at or below -10000 give 0 and levels at or above 0 give 1. In between, -2000 gives 10^-1
// = 0.1.
float level_gain(int hundredths_db) {
  if (hundredths_db <= kSilentVolume) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

int voice_create(const VoiceFormat& f, uint32_t bytes) {
  if ((f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16) || f.rate <= 0)
    return -1;
  const uint32_t block = static_cast<uint32_t>(f.block_align());
  // The buffer must hold at least two whole frames. A 16-bit stereo format (block 4) needs a
  // multiple of 4 bytes and at least 8.
  if (bytes < block * 2 || bytes % block != 0) return -1;
  for (int i = 0; i < kMaxVoices; ++i) {
    Voice& v = g_voices[i];
    // Any slot with a nonzero size is in use, so the first free slot is taken.
    if (v.size != 0) continue;
    wait_for_mixer();  // a pass that began before the voice was released may still read it
    // The buffer is replaced only when it is too small, and only after wait_for_mixer, so no pass
    // reads the freed memory. On allocation failure the slot is left with no buffer and capacity
    // 0.
    if (v.capacity < bytes) {
      v.data.reset(new (std::nothrow) uint8_t[bytes]);
      v.capacity = v.data ? bytes : 0;
      if (!v.data) return -1;
    }
    v.size = bytes;
    v.frame_count = bytes / block;
    v.format = f;
    v.volume = 0;
    v.pan = 0;
    fill_silence(v.data.get(), bytes, f.bits);
    update_gains(v);
    v.frequency.store(f.rate, std::memory_order_relaxed);
    v.position.store(0, std::memory_order_relaxed);
    v.seek_request.store(-1, std::memory_order_relaxed);
    v.playing.store(false, std::memory_order_relaxed);
    // The setup is released first and live is stored after it, so a mixer that sees live also sees
    // the silenced buffer, the format and the gains.
    v.published.fetch_add(1, std::memory_order_release);
    v.live.store(true);
    return i;
  }
  return -1;
}

// Keeps data and capacity for reuse. After this, voice_at no longer finds the number.
void voice_release(int voice) {
  Voice* v = voice_at(voice);
  if (!v) return;
  v->playing.store(false);
  v->live.store(false);
  v->size = 0;  // the mixer may still finish a pass over it: its layout stays as it was
}

bool voice_exists(int voice) {
  return voice_at(voice) != nullptr;
}

uint32_t voice_size(int voice) {
  Voice* v = voice_at(voice);
  return v ? v->size : 0;
}

VoiceFormat voice_format(int voice) {
  Voice* v = voice_at(voice);
  return v ? v->format : VoiceFormat{};
}

bool voice_lock(int voice, uint32_t offset, uint32_t length, VoiceRegions& out) {
  Voice* v = voice_at(voice);
  out = VoiceRegions{};
  // The offset must lie inside the buffer and the length may be at most its size. Anything else
  // returns false with empty regions.
  if (!v || offset >= v->size || length > v->size) return false;
  out.first = v->data.get() + offset;
  // Example: size 1000, offset 900, length 300 gives 100 bytes at 900, then 200 bytes from the
  // start.
  out.first_size = length < v->size - offset ? length : v->size - offset;
  if (out.first_size < length) {
    out.second = v->data.get();
    out.second_size = length - out.first_size;
  }
  return true;
}

void voice_unlock(int voice) {
  if (Voice* v = voice_at(voice)) v->published.fetch_add(1, std::memory_order_release);
}

void voice_play(int voice) {
  if (Voice* v = voice_at(voice)) v->playing.store(true, std::memory_order_release);
}

void voice_stop(int voice) {
  if (Voice* v = voice_at(voice)) v->playing.store(false, std::memory_order_release);
}

bool voice_playing(int voice) {
  Voice* v = voice_at(voice);
  return v && v->playing.load(std::memory_order_acquire);
}

uint32_t voice_cursor(int voice) {
  Voice* v = voice_at(voice);
  if (!v) return 0;
  // A seek the mixer has not taken yet is reported as the cursor, so setting the cursor and then
  // reading it returns the new place.
  int64_t seek = v->seek_request.load(std::memory_order_acquire);
  uint64_t frame =
      seek >= 0 ? static_cast<uint64_t>(seek) : v->position.load(std::memory_order_acquire) >> 32;
  // The frame is reduced modulo the loop length and turned back into bytes.
  return static_cast<uint32_t>(frame % v->frame_count) *
         static_cast<uint32_t>(v->format.block_align());
}

void voice_set_cursor(int voice, uint32_t bytes) {
  Voice* v = voice_at(voice);
  if (!v) return;
  // Wraps into the buffer and rounds down to a frame. With size 4000 and block 4, bytes 4010 gives
  // frame 2.
  uint32_t frame = (bytes % v->size) / static_cast<uint32_t>(v->format.block_align());
  // This is only a request: the mixer moves the cursor at its next pass over the live voice.
  v->seek_request.store(frame, std::memory_order_release);
}

void voice_set_volume(int voice, int volume) {
  Voice* v = voice_at(voice);
  if (!v) return;
  // Clamped to kSilentVolume..0 before the gains are recomputed.
  v->volume = volume < kSilentVolume ? kSilentVolume : (volume > 0 ? 0 : volume);
  update_gains(*v);
}

void voice_set_pan(int voice, int pan) {
  Voice* v = voice_at(voice);
  if (!v) return;
  // Clamped to -10000..10000, so one side goes at most to full silence.
  v->pan = pan < -10000 ? -10000 : (pan > 10000 ? 10000 : pan);
  update_gains(*v);
}

void voice_set_frequency(int voice, int frequency) {
  Voice* v = voice_at(voice);
  if (!v) return;
  // Clamped to 100..200000 frames per second. The mixer reads it fresh on each pass.
  frequency = frequency < 100 ? 100 : (frequency > 200000 ? 200000 : frequency);
  v->frequency.store(frequency, std::memory_order_relaxed);
}

int voice_volume(int voice) {
  Voice* v = voice_at(voice);
  // A missing voice reads as silent.
  return v ? v->volume : kSilentVolume;
}
int voice_pan(int voice) {
  Voice* v = voice_at(voice);
  return v ? v->pan : 0;
}
int voice_frequency(int voice) {
  Voice* v = voice_at(voice);
  return v ? v->frequency.load(std::memory_order_relaxed) : 0;
}

void mix_voices(float* out, int frames, int device_rate) {
  g_mixing.store(1);
  // The output is cleared first, so the mix is a sum into zero. A zero or negative frame count
  // writes nothing.
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames > 0 ? frames : 0));
  if (frames > 0 && device_rate > 0) {
    for (Voice& v : g_voices) {
      // Live voices that are stopped are still visited, so their pending seeks are applied.
      if (v.live.load()) mix_voice(v, out, frames, device_rate);
    }
  }
  // The count is bumped before g_mixing is cleared, so wait_for_mixer sees this pass end whichever
  // one it checks.
  g_mix_pass.fetch_add(1);
  g_mixing.store(0);
}

// Covers every slot; voice_release ignores the free ones.
void release_all_voices() {
  for (int i = 0; i < kMaxVoices; ++i) voice_release(i);
}

}  // namespace zv::sound
