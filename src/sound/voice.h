// Voices: looping PCM buffers that the mixer reads at their own frequency, with volume in
// hundredths of a decibel and pan, and the mixer that turns every playing voice into the
// device's float stereo.
//
// One thread (the sound thread, or the thread that runs the clocked mixing) creates, fills and
// steers voices; the mixer may run at the same time on the device's thread. The mixer never
// locks and never allocates: it reads the voice table through atomics, and a buffer's memory is
// only replaced once the mixer is known not to be reading it.
#pragma once

#include <cstdint>

namespace zv::sound {

struct VoiceFormat {
  int channels = 1;  // 1 or 2
  int rate = 8000;   // frames per second of the data
  int bits = 16;     // 8 (unsigned, 0x80 silent) or 16 (signed little-endian)
  int block_align() const { return channels * bits / 8; }
};

constexpr int kMaxVoices = 256;
constexpr int kSilentVolume = -10000;  // hundredths of a decibel: no sound at all

// A new stopped voice with a looping buffer of `bytes` (a whole number of frames), filled with
// the format's silence, its cursor at 0. Returns the voice number or -1 (bad format, no free
// voice, no memory).
int voice_create(const VoiceFormat& format, uint32_t bytes);
// Stops and frees the voice; the number may be given out again.
void voice_release(int voice);
bool voice_exists(int voice);
uint32_t voice_size(int voice);
VoiceFormat voice_format(int voice);

// The buffer as two regions for `length` bytes from `offset` (the second non-empty when the
// range wraps past the end). Writes become visible to the mixer at voice_unlock.
struct VoiceRegions {
  uint8_t* first = nullptr;
  uint32_t first_size = 0;
  uint8_t* second = nullptr;
  uint32_t second_size = 0;
};
bool voice_lock(int voice, uint32_t offset, uint32_t length, VoiceRegions& out);
void voice_unlock(int voice);

void voice_play(int voice);  // looping, from the current cursor
void voice_stop(int voice);  // the cursor stays where it is
bool voice_playing(int voice);
// The play cursor in bytes (a multiple of the block size), and moving it.
uint32_t voice_cursor(int voice);
void voice_set_cursor(int voice, uint32_t bytes);

// Volume -10000..0 and pan -10000 (right silent) .. 10000 (left silent), in hundredths of a
// decibel; frequency in frames per second (100..200000).
void voice_set_volume(int voice, int volume);
void voice_set_pan(int voice, int pan);
void voice_set_frequency(int voice, int frequency);
int voice_volume(int voice);
int voice_pan(int voice);
int voice_frequency(int voice);

// Gain of a level in hundredths of a decibel: 10^(v / 2000), 0 at -10000 and below.
float level_gain(int hundredths_db);

// Adds nothing but writes `frames` stereo frames: the sum of every playing voice resampled to
// `device_rate` by linear interpolation, gains and pan applied. Advances each voice's cursor.
void mix_voices(float* out, int frames, int device_rate);

// Frees every voice (end of the sound system, tests).
void release_all_voices();

}  // namespace zv::sound
