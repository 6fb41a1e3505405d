// An Ogg Theora movie read from memory: the pages are synchronised from the bytes, the first
// Theora stream among the multiplexed ones is chosen, its headers set up the decoder, and frames
// are decoded forward on request. Only the frame asked for is handed out; the frames before it
// are decoded (later frames depend on them) but never converted.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

namespace zv {

enum class ChromaLayout : uint8_t { k420, k422, k444 };

// One decoded picture, cropped to the movie's picture rectangle. Plane 0 is Y', 1 Cb, 2 Cr.
struct YCbCrView {
  const uint8_t* plane[3] = {};
  ptrdiff_t stride[3] = {};
  int32_t width = 0, height = 0;  // luma picture size
  ChromaLayout layout = ChromaLayout::k420;
  // 1 when the picture starts on the second luma column of a subsampled chroma pair: its first
  // pixel takes the chroma sample at plane[1][0] alone.
  uint8_t chroma_phase = 0;
  // 1 when the picture starts on the second luma row of a 4:2:0 chroma pair.
  uint8_t chroma_row_phase = 0;
};

struct TheoraStream {
  // The movie bytes belong to the caller and must outlive the stream.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t read_pos = 0;

  ogg_sync_state sync{};
  ogg_stream_state video{};
  bool video_open = false;
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;

  int32_t vorbis_serial = -1;
  uint32_t vorbis_rate = 0;
  int64_t vorbis_samples = 0;  // last granule position of the Vorbis stream

  int64_t total_frames = 0;
  // The picture size of a movie whose decoder could not be allocated (for the message).
  uint32_t failed_width = 0, failed_height = 0;
  int64_t next_frame = 0;    // index of the frame the next data packet holds
  int64_t shown_frame = -1;  // frame of the last picture handed out
  bool ended = false;        // no more packets (end of data or a damaged stream)
};

enum class TheoraOpen : uint8_t { kOk, kNotTheora, kOutOfMemory };

// Reads the headers; on any result other than kOk the stream holds nothing to free.
TheoraOpen open_theora_stream(TheoraStream& s, const uint8_t* data, size_t size);
void close_theora_stream(TheoraStream& s);

// Copies up to `count` movie bytes from `position` into dest; the number copied, never negative
// (0 at or past the end, or for a negative request).
int64_t read_movie_bytes(const uint8_t* data, size_t size, uint8_t* dest, int64_t position,
                         int64_t count);

// Decodes forward to frame n (restarting from the first frame when n lies behind) and fills
// `out` with it. Returns 1 when a new picture for n is in `out`, 0 when nothing new is there
// (the same frame as last time, n out of range, or the data ended before n).
int decode_theora_frame(TheoraStream& s, int64_t n, YCbCrView& out);

// Frames per second as a fraction (30/1 when the header gives none).
void theora_frame_rate(const TheoraStream& s, uint32_t& numerator, uint32_t& denominator);

}  // namespace zv
