// A sound file of arbitrary bytes opened as a stream and read for a while, looping: the RIFF
// walk, the converter, the Ogg Vorbis reader and the half-buffer fill must never read or write
// outside their buffers. Files starting with "OggS" are opened as Ogg Vorbis, others as WAV.
#include <cstdint>
#include <cstring>

#include "sound/sound_record.h"
#include "sound/stream.h"
#include "sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::sound::WavInfo info;
  const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
  if (!ogg && zv::sound::parse_wav(data, size, info) == 0 && zv::sound::wav_plays_in_place(info)) {
    if (info.data_offset + info.data_size > size) __builtin_trap();
  }
  zv::sound::SoundRecord r;
  r.format = ogg ? zv::sound::kFormatOgg : zv::sound::kFormatWav;
  r.source.assign(data, data + size);  // exact size: the sanitizers see any step outside it
  r.source.shrink_to_fit();
  if (zv::sound::stream_open(r) == 0) {
    r.loop_countdown = 3;
    r.loop_start_ms = static_cast<int32_t>(r.length_ms / 3);
    r.loop_end_ms = static_cast<int32_t>(r.length_ms / 2);
    zv::sound::stream_seek_ms(r, -20);
    uint32_t half = r.buffer_size / 2 / static_cast<uint32_t>(r.stream.block_align) *
                    static_cast<uint32_t>(r.stream.block_align);
    for (int i = 0; i < 4; ++i) {
      if (zv::sound::stream_fill(r, i % 2 ? r.buffer_size - half : half) != 0) break;
    }
  }
  zv::sound::stream_release(r);
  return 0;
}
