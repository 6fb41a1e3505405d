// Ogg Vorbis files held in memory, decoded on demand with libvorbisfile. The decoder stays open
// for as long as its record holds the file, so that a stream continues exactly where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::sound {

enum OggError : int {
  kOggNotOpen = -1030,      // not an Ogg Vorbis stream
  kOggNotSeekable = -1040,  // the stream cannot be positioned
  kOggChained = -1045,      // more than one logical stream (chained file)
  kOggNoInfo = -1050,       // no stream information
  kOggSeekFailed = -2020,
  kOggHole = -90001,     // data missing in the stream
  kOggBadLink = -90002,  // a damaged link
};

struct OggDecoder;

// Opens the stream over data[0..size) (which must outlive the decoder). Returns 0 and the
// decoder, or an OggError.
int ogg_open(const uint8_t* data, size_t size, OggDecoder*& out);
void ogg_close(OggDecoder* decoder);

int ogg_channels(const OggDecoder* decoder);  // as played: at most 2
int ogg_rate(const OggDecoder* decoder);
int64_t ogg_length_ms(const OggDecoder* decoder);
int64_t ogg_total_frames(const OggDecoder* decoder);

// Moves to the frame `frame` (clamped to the stream). 0 or kOggSeekFailed.
int ogg_seek_frame(OggDecoder* decoder, int64_t frame);
// Decodes up to `bytes` of 16-bit little-endian PCM (whole frames). Returns the bytes written,
// 0 at the end of the stream, or an OggError.
long ogg_read(OggDecoder* decoder, uint8_t* out, long bytes);

}  // namespace zv::sound
