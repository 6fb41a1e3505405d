// The stream behind a sound record: the file read whole into memory, opened as WAV or Ogg
// Vorbis, positioned at any millisecond, and read half a buffer at a time with loop points, a
// loop count and leading silence.
#pragma once

#include <cstdint>

#include "sound/sound_record.h"

namespace zv::sound {

enum StreamError : int {
  kStreamHasSource = -1010,  // load on a record that holds a file already
  kStreamUnreadable = -1020,
  kStreamNoVoice = -1120,  // no voice for the format (none free, or a format out of range)
};

// Reads the record's file through the resource loader and opens it.
int stream_load(SoundRecord& r);
// Opens the source by the record's format: stream format, length, loop end, a new voice.
int stream_open(SoundRecord& r);
// Frees the voice, the decoder and the source.
void stream_release(SoundRecord& r);

// Positions the stream at `ms` (a negative time owes that much silence first).
int stream_seek_ms(SoundRecord& r, int64_t ms);
// Positions the stream at an exact byte of the stream (whole blocks), as a resume does.
int stream_seek_bytes(SoundRecord& r, int64_t bytes);
// Writes `bytes` of the stream into r.work (keeping what a read brought beyond them for the next
// call), honouring silence owed, the loop end, the loop countdown and the loop start.
int stream_fill(SoundRecord& r, uint32_t bytes);

// Bytes of the stream at a time in ms, and back (64-bit, rounded down to whole blocks).
int64_t stream_bytes_at(const SoundRecord& r, int64_t ms);
int64_t stream_ms_at(const SoundRecord& r, int64_t bytes);

}  // namespace zv::sound
