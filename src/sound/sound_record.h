// The record of a sound node: what the script set, where playback stands, and the decoder and
// voice behind it. Records belong to the sound thread's side: every field is read and written
// under the engine lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zv::sound {

enum SoundFormat : uint8_t { kFormatNone = 0, kFormatOgg = 1, kFormatWav = 2 };
enum SourceKind : uint8_t { kSourceWavPcm = 0, kSourceOgg = 1, kSourceWavConverted = 2 };
enum SoundState : uint8_t {
  kStateIdle = 0,     // no voice
  kStateLoaded = 1,   // voice and decoder ready, not playing
  kStateFading = 2,   // playing, fading towards the target volume
  kStatePlaying = 3,  // playing
  kStateStopping = 4  // fading out, then idle
};

constexpr int kFileNameBytes = 261;  // with its terminating zero
constexpr int kCarryBytes = 4096;

// The PCM stream format the voice plays (always 8- or 16-bit, one or two channels).
struct StreamFormat {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  int block_align = 0;
  int64_t bytes_per_second = 0;
};

struct OggDecoder;  // ogg_stream.h

struct SoundRecord {
  char file_name[kFileNameBytes] = {};
  uint8_t format = kFormatNone;
  uint8_t audible = 1;
  uint8_t source_kind = kSourceWavPcm;
  uint8_t state = kStateIdle;
  uint8_t paused = 0;  // paused by the script
  bool held = false;   // the voice is stopped for a pause (the script's or the whole tree's)

  int32_t requested_loops = 0;
  int32_t passes = 0;
  int32_t loop_countdown = 0;  // 0 endless, 1 last pass
  int64_t played_bytes = 0;    // stream position reached by the play cursor
  int64_t length_ms = 0;
  int32_t start_ms = 0;
  int32_t loop_start_ms = 0;
  int32_t loop_end_ms = 0;
  int32_t region_start_ms = 0;  // the loop pass under way (set when the decoder loops)
  int32_t region_end_ms = -1;   // -1: none yet, the loop end applies
  uint32_t pause_tick = 0;

  int32_t pan = 256;
  int32_t rate = 256;
  int32_t volume = 256;
  int32_t fade_start_volume = 256;
  int32_t fade_target = 256;
  int32_t previous_target = 256;
  int64_t fade_rate = 0;  // volume units × 1024 per millisecond
  uint32_t fade_start_tick = 0;
  uint32_t fade_end_tick = 0;
  int32_t fade_ms = 0;

  // Source: the whole file (or the converted PCM) and the stream read from it.
  std::vector<uint8_t> source;
  size_t pcm_offset = 0;  // WAV: the PCM data inside `source`
  size_t pcm_size = 0;
  std::unique_ptr<OggDecoder, void (*)(OggDecoder*)> ogg{nullptr, nullptr};
  int64_t read_pos = 0;       // stream bytes read so far (position of the next read)
  int64_t silence_owed = 0;   // bytes of silence to write before reading on
  bool loop_produced = true;  // the current loop pass produced bytes
  std::vector<uint8_t> work;  // half a buffer plus kCarryBytes
  size_t carry_count = 0;
  size_t carry_from = 0;  // where the carried bytes sit in `work` after the last fill
  int refill_half = 1;    // the half refilled next: 2 while the cursor is in the first half
  uint32_t last_cursor = 0;

  int voice = -1;
  uint32_t buffer_size = 0;  // one second of the stream
  StreamFormat stream;
};

}  // namespace zv::sound
