// A voice fed from outside the sound records: a producer (a movie's decoder) writes PCM as it
// decodes it and the mixer plays it in order. The producer keeps the voice's looping buffer
// ahead of the play cursor; a stretch it has not written yet plays as silence, never as sound
// left from an earlier lap.
#pragma once

#include <cstdint>

#include "sound/voice.h"

namespace zv::sound {

struct StreamVoice {
  int voice = -1;
  uint32_t size = 0;  // buffer bytes
  uint32_t block = 4;
  uint32_t guard = 0;    // silent bytes kept after the written end
  uint64_t written = 0;  // bytes written since the start, as a running count
  uint64_t played = 0;   // bytes the mixer has passed, as a running count
  uint32_t cursor = 0;   // the play cursor when `played` was last brought up to date
};

// A stopped voice of `ms` milliseconds of the format (at least 100). False when no voice could
// be had (sound off, none free, a format the mixer does not take).
bool stream_voice_open(StreamVoice& s, const VoiceFormat& format, uint32_t ms);
void stream_voice_close(StreamVoice& s);
bool stream_voice_active(const StreamVoice& s);

// Brings the count of played bytes up to date from the cursor; call at least once per lap of
// the buffer. A producer that fell behind starts again at the cursor.
void stream_voice_update(StreamVoice& s);
// Bytes the producer may write now without reaching sound still to be played.
uint32_t stream_voice_room(const StreamVoice& s);
// Bytes written and not yet played.
uint64_t stream_voice_queued(const StreamVoice& s);
// Writes up to `bytes` (whole blocks) at the written end; returns the bytes taken.
uint32_t stream_voice_write(StreamVoice& s, const uint8_t* data, uint32_t bytes);

}  // namespace zv::sound
