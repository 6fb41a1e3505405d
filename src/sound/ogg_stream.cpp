// libvorbisfile over memory. The callbacks keep every seek inside the data; a stream of more
// than one logical bitstream is refused, since positions in it would not be positions in one
// piece of sound.
#include "sound/ogg_stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace zv::sound {

// Decoder state over one block of memory: offset is the read position that the callbacks move,
// source_channels is the stream's own channel count, and channels is the count delivered, which is
// at most 2.
struct OggDecoder {
  OggVorbis_File file;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  int source_channels = 0;
  int channels = 0;
  int rate = 0;
  int64_t frames = 0;
};

namespace {

size_t mem_read(void* out, size_t item, size_t count, void* user) {
  auto* d = static_cast<OggDecoder*>(user);
  // Only whole items are copied. count is cut to the items that fit in what is left after offset,
  // so a read at the end returns 0.
  if (item == 0) return 0;
  size_t left = d->size - d->offset;
  size_t items = count < left / item ? count : left / item;
  if (items == 0 && left > 0 && item == 1) items = left;
  std::memcpy(out, d->data + d->offset, items * item);
  d->offset += items * item;
  return items;
}

int mem_seek(void* user, ogg_int64_t offset, int whence) {
  auto* d = static_cast<OggDecoder*>(user);
  auto size = static_cast<ogg_int64_t>(d->size);
  ogg_int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? d->offset : size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  // The target must land in 0..size. With size 100, SEEK_END with offset -10 gives position 90,
  // while offset 1 is refused with -1.
  if (offset < -base || offset > size - base) return -1;
  d->offset = static_cast<size_t>(base + offset);
  return 0;
}

long mem_tell(void* user) {
  return static_cast<long>(static_cast<OggDecoder*>(user)->offset);
}

}  // namespace

int ogg_open(const uint8_t* data, size_t size, OggDecoder*& out) {
  out = nullptr;
  auto* d = new (std::nothrow) OggDecoder;
  if (!d) return kOggNotOpen;
  d->data = data;
  d->size = size;
  // No close callback is given, so ov_clear never closes or frees the caller's data.
  ov_callbacks io{mem_read, mem_seek, nullptr, mem_tell};
  if (ov_open_callbacks(d, &d->file, nullptr, 0, io) != 0) {
    delete d;
    return kOggNotOpen;
  }
  int result = 0;
  vorbis_info* info = nullptr;
  // When any of these checks fails, the vorbisfile state is cleared and the decoder freed before
  // the code is returned, and out stays nullptr.
  if (!ov_seekable(&d->file)) {
    result = kOggNotSeekable;
  } else if (ov_streams(&d->file) != 1) {
    result = kOggChained;
  } else if (!(info = ov_info(&d->file, -1)) || info->channels <= 0 || info->rate <= 0) {
    result = kOggNoInfo;
  }
  if (result != 0) {
    ov_clear(&d->file);
    delete d;
    return result;
  }
  d->source_channels = info->channels;
  // A stream of 6 channels is delivered as 2, and ogg_read then keeps only its first two channels.
  d->channels = info->channels > 2 ? 2 : info->channels;
  d->rate = static_cast<int>(info->rate);
  ogg_int64_t total = ov_pcm_total(&d->file, -1);
  // ov_pcm_total returns a negative code on failure, and frames then counts 0.
  d->frames = total > 0 ? total : 0;
  out = d;
  return 0;
}

void ogg_close(OggDecoder* decoder) {
  if (!decoder) return;
  ov_clear(&decoder->file);
  delete decoder;
}

int ogg_channels(const OggDecoder* d) {
  return d->channels;
}
int ogg_rate(const OggDecoder* d) {
  return d->rate;
}
int64_t ogg_total_frames(const OggDecoder* d) {
  return d->frames;
}
int64_t ogg_length_ms(const OggDecoder* d) {
  return d->frames * 1000 / d->rate;
}

int ogg_seek_frame(OggDecoder* d, int64_t frame) {
  if (frame < 0) frame = 0;
  // Targets out of range are clamped: -5 moves to frame 0, and anything past the end moves to
  // frames.
  if (frame > d->frames) frame = d->frames;
  // A sound that starts from where the decoder already stands (every fresh start from 0) skips
  // the seek, which would decode the first pages twice.
  if (ov_pcm_tell(&d->file) == frame) return 0;
  return ov_pcm_seek(&d->file, frame) == 0 ? 0 : kOggSeekFailed;
}

long ogg_read(OggDecoder* d, uint8_t* out, long bytes) {
  const long block = d->channels * 2;
  // Rounded down to whole frames. With 2 channels a frame is 4 bytes, so 1023 asks for 1020, and
  // fewer than 4 bytes return 0.
  bytes -= bytes % block;
  if (bytes <= 0) return 0;
  int section = 0;
  long got = 0;
  if (d->source_channels <= 2) {
    // Arguments 0, 2 and 1 ask for little-endian, 16-bit, signed samples written straight into
    // out.
    got =
        ov_read(&d->file, reinterpret_cast<char*>(out), static_cast<int>(bytes), 0, 2, 1, &section);
  } else {
    float** pcm = nullptr;
    long frames = ov_read_float(&d->file, &pcm, static_cast<int>(bytes / block), &section);
    for (long f = 0; f < frames; ++f) {
      for (int c = 0; c < 2; ++c) {
        // Full scale 1.0 gives 32768, which is clamped to 32767, while -1.0 stays at -32768.
        float s = pcm[c][f] * 32768.0f;
        int v = s >= 32767.0f ? 32767 : (s <= -32768.0f ? -32768 : static_cast<int>(s));
        // Each frame is 4 bytes, low byte first, with channel 0 before channel 1.
        out[f * 4 + c * 2] = static_cast<uint8_t>(v);
        out[f * 4 + c * 2 + 1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
      }
    }
    got = frames < 0 ? frames : frames * block;
  }
  // These two negative results are given the module's own codes, and any other negative value
  // passes through unchanged.
  if (got == OV_HOLE) return kOggHole;
  if (got == OV_EBADLINK) return kOggBadLink;
  return got;
}

}  // namespace zv::sound
