// Streams of sound records. All arithmetic on positions is 64-bit; a read never passes the loop
// end, and a loop pass that produces nothing ends the sound instead of spinning.
#include "sound/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/ogg_stream.h"
#include "sound/voice.h"
#include "sound/wav.h"
#include "storage/loader.h"

namespace zv::sound {
namespace {

// Loads a sound file whole, reads its format (WAV played in place or converted to 16-bit PCM, or
// Ogg Vorbis through the decoder), and creates a voice whose buffer holds one second of the
// stream. stream_fill then produces the bytes the record code copies into the voice, in reads of
// up to kPiece bytes clipped to the loop end. At the loop end it pads the last pass with silence,
// or records the pass region and seeks back to the loop start. Bytes read beyond a request are
// carried into the next fill. Positions are block-aligned stream bytes, converted from
// milliseconds through bytes_per_second.
constexpr int64_t kMaxBytesPerSecond = 192000 * 4;  // 192 kHz stereo 16-bit
// A read may pass the request by up to one piece. r.work keeps kCarryBytes beyond each request to
// hold that overshoot.
constexpr uint32_t kPiece = 4096;

void close_ogg(OggDecoder* d) {
  ogg_close(d);
}

uint8_t silence_byte(const SoundRecord& r) {
  return r.stream.bits == 8 ? 0x80 : 0;  // 8-bit samples are unsigned: 0x80 is silent
}

int open_wav(SoundRecord& r) {
  WavInfo info;
  if (int e = parse_wav(r.source.data(), r.source.size(), info)) return e;
  int channels = info.channels, bits = info.bits;
  // In place, the PCM is read straight out of the file bytes. Otherwise the converted 16-bit PCM
  // replaces the source, trimmed to whole frames of channels × 2 bytes.
  if (wav_plays_in_place(info)) {
    r.source_kind = kSourceWavPcm;
    r.pcm_offset = info.data_offset;
    r.pcm_size = info.data_size;
  } else {
    std::vector<uint8_t> pcm;
    if (int e = convert_wav(r.source.data(), r.source.size(), info, pcm, channels)) return e;
    r.source = std::move(pcm);
    r.source_kind = kSourceWavConverted;
    r.pcm_offset = 0;
    bits = 16;
    r.pcm_size = r.source.size() - r.source.size() % static_cast<size_t>(channels * 2);
  }
  r.stream.channels = channels;
  // Capped to fit an int; bytes_per_second below uses the full rate.
  r.stream.rate = static_cast<int>(info.rate > 0x7FFFFFFF ? 0x7FFFFFFF : info.rate);
  r.stream.bits = bits;
  r.stream.block_align = channels * bits / 8;
  r.stream.bytes_per_second = static_cast<int64_t>(info.rate) * r.stream.block_align;
  // Whole milliseconds of the data, truncated.
  r.length_ms =
      static_cast<int64_t>(static_cast<double>(r.pcm_size) /
                           (static_cast<double>(r.stream.block_align) * info.rate) * 1000.0);
  return 0;
}

int open_ogg(SoundRecord& r) {
  OggDecoder* d = nullptr;
  if (int e = ogg_open(r.source.data(), r.source.size(), d)) return e;
  // The decoder is owned by r.ogg with close_ogg as its deleter, so a reset or stream_release
  // closes it.
  r.ogg = std::unique_ptr<OggDecoder, void (*)(OggDecoder*)>(d, close_ogg);
  r.source_kind = kSourceOgg;
  // Decoded output is always 16-bit, so the block is two bytes per channel.
  r.stream.channels = ogg_channels(d);
  r.stream.rate = ogg_rate(d);
  r.stream.bits = 16;
  r.stream.block_align = r.stream.channels * 2;
  r.stream.bytes_per_second = static_cast<int64_t>(r.stream.rate) * r.stream.block_align;
  r.length_ms = ogg_length_ms(d);
  return 0;
}

int create_voice(SoundRecord& r) {
  const StreamFormat& s = r.stream;
  // Zero rates and anything above 192 kHz stereo 16-bit are refused before any voice is made.
  if (s.bytes_per_second <= 0 || s.bytes_per_second > kMaxBytesPerSecond) return kStreamNoVoice;
  r.buffer_size = static_cast<uint32_t>(s.bytes_per_second);
  r.voice = voice_create({s.channels, s.rate, s.bits}, r.buffer_size);
  if (r.voice < 0) return kStreamNoVoice;
  try {
    // For example, a 176400-byte buffer gives 88200 + 8 + 4096 = 92304. The 8 bytes let the second
    // half, which grows by first_half's rounding, pass stream_fill's size check.
    r.work.assign(r.buffer_size / 2 + 8 + kCarryBytes, 0);  // the larger half, and a piece more
  } catch (const std::bad_alloc&) {
    voice_release(r.voice);
    r.voice = -1;
    return kStreamNoVoice;
  }
  r.carry_count = 0;
  r.carry_from = 0;
  return 0;
}

int64_t align_down(const SoundRecord& r, int64_t bytes) {
  // A zero block counts as 1, so an unset format does not divide by zero.
  int64_t block = r.stream.block_align > 0 ? r.stream.block_align : 1;
  return bytes - bytes % block;
}

// Reads at most `want` bytes at the read position into `out`: the bytes read, 0 at the end, or
// a negative error.
long read_piece(SoundRecord& r, uint8_t* out, uint32_t want) {
  if (r.source_kind == kSourceOgg) return ogg_read(r.ogg.get(), out, static_cast<long>(want));
  // WAV reads stop at the end of the PCM data, and 0 then marks the end.
  int64_t left = static_cast<int64_t>(r.pcm_size) - r.read_pos;
  int64_t n = std::min<int64_t>(want, left > 0 ? left : 0);
  if (n > 0) std::memcpy(out, r.source.data() + r.pcm_offset + r.read_pos, static_cast<size_t>(n));
  return static_cast<long>(n);
}

}  // namespace

int64_t stream_bytes_at(const SoundRecord& r, int64_t ms) {
  // For example, 1500 ms at 176400 bytes per second gives 264600, already a multiple of 4.
  return align_down(r, ms * r.stream.bytes_per_second / 1000);
}

int64_t stream_ms_at(const SoundRecord& r, int64_t bytes) {
  return r.stream.bytes_per_second > 0 ? bytes * 1000 / r.stream.bytes_per_second : 0;
}

int stream_load(SoundRecord& r) {
  // A record that already holds its file is refused, so a loaded sound is never read twice.
  if (!r.source.empty()) return kStreamHasSource;
  std::string_view name(r.file_name, strnlen(r.file_name, sizeof r.file_name));
  if (!read_resource(name, r.source) || r.source.empty()) {
    r.source.clear();
    return kStreamUnreadable;
  }
  int e = stream_open(r);
  // A failed open releases everything it had set up, so no half-opened stream stays on the record.
  if (e != 0) stream_release(r);
  return e;
}

int stream_open(SoundRecord& r) {
  r.stream = StreamFormat{};
  r.ogg.reset();
  int e = r.format == kFormatOgg ? open_ogg(r) : open_wav(r);
  if (e != 0) return e;
  // Every open resets the loop end to the whole length, capped to int32.
  r.loop_end_ms = static_cast<int32_t>(std::min<int64_t>(r.length_ms, INT32_MAX));
  return create_voice(r);
}

void stream_release(SoundRecord& r) {
  if (r.voice >= 0) voice_release(r.voice);
  r.voice = -1;
  r.ogg.reset();
  r.source.clear();
  // shrink_to_fit hands back the file and work memory, so an idle record holds no audio data.
  r.source.shrink_to_fit();
  r.work.clear();
  r.work.shrink_to_fit();
  r.pcm_offset = r.pcm_size = 0;
  r.carry_count = r.carry_from = 0;
  r.silence_owed = 0;
  r.read_pos = 0;
}

int stream_seek_bytes(SoundRecord& r, int64_t bytes) {
  bytes = align_down(r, bytes < 0 ? 0 : bytes);
  if (r.source_kind == kSourceOgg) {
    int64_t frame = bytes / r.stream.block_align;
    // Ogg positions go by frame, clamped to the total. WAV positions are capped at the last block,
    // so a seek past the end still reads one block.
    if (frame > ogg_total_frames(r.ogg.get())) frame = ogg_total_frames(r.ogg.get());
    if (ogg_seek_frame(r.ogg.get(), frame) != 0) return kOggSeekFailed;
    bytes = frame * r.stream.block_align;
  } else {
    int64_t last = static_cast<int64_t>(r.pcm_size) - r.stream.block_align;
    bytes = std::min(bytes, last > 0 ? last : 0);
  }
  r.read_pos = bytes;
  return 0;
}

int stream_seek_ms(SoundRecord& r, int64_t ms) {
  // At or past the end, the seek goes 10 ms before the end. A negative time adds that much
  // silence: -250 ms at 176400 bytes per second owes 44100 bytes.
  if (ms >= r.length_ms) ms = r.length_ms - 10;
  if (ms < 0) {
    r.silence_owed += align_down(r, -ms * r.stream.bytes_per_second / 1000);
    ms = 0;
  }
  return stream_seek_bytes(r, ms * r.stream.bytes_per_second / 1000);
}

int stream_fill(SoundRecord& r, uint32_t bytes) {
  if (r.work.size() < static_cast<size_t>(bytes) + kCarryBytes) return kStreamNoVoice;
  uint8_t* work = r.work.data();
  // Carried bytes move to the front first, so the output always starts at r.work[0].
  if (r.carry_count > 0) std::memmove(work, work + r.carry_from, r.carry_count);
  size_t ready = r.carry_count;
  const uint8_t silent = silence_byte(r);
  while (ready < bytes) {
    if (r.silence_owed > 0) {
      size_t n = static_cast<size_t>(std::min<int64_t>(r.silence_owed, bytes - ready));
      std::memset(work + ready, silent, n);
      r.silence_owed -= static_cast<int64_t>(n);
      ready += n;
      continue;
    }
    int64_t loop_end = stream_bytes_at(r, r.loop_end_ms);
    int64_t left = loop_end - r.read_pos;
    // The piece is cut to whole blocks left before the loop end, so a read never crosses the loop
    // end.
    uint32_t piece =
        left < kPiece ? static_cast<uint32_t>(align_down(r, left > 0 ? left : 0)) : kPiece;
    long got = piece > 0 ? read_piece(r, work + ready, piece) : 0;
    if (got < 0) return static_cast<int>(got);
    if (got > 0) {
      ready += static_cast<size_t>(got);
      r.read_pos += got;
      r.loop_produced = true;
      continue;
    }
    // The loop end: the last pass pads with silence; a pass that produced nothing is the last.
    if (r.loop_countdown == 1 || !r.loop_produced) {
      std::memset(work + ready, silent, bytes - ready);
      ready = bytes;
      break;
    }
    // A countdown of 0 plays endlessly and is never decremented; above 1 it counts down until 1
    // makes the next loop end the last.
    if (r.loop_countdown > 1) --r.loop_countdown;
    r.region_start_ms = r.loop_start_ms < r.loop_end_ms ? r.loop_start_ms : 0;
    r.region_end_ms = r.loop_end_ms;
    // A pass starts out empty, and only a read that yields bytes marks it productive.
    r.loop_produced = false;
    if (int e = stream_seek_ms(r, r.region_start_ms)) return e;
  }
  // For example, filling 88200 bytes in 4096-byte pieces reads 22 pieces (90112 bytes) and carries
  // the 1912 beyond offset 88200.
  r.carry_from = bytes;
  r.carry_count = ready - bytes;
  return 0;
}

}  // namespace zv::sound
