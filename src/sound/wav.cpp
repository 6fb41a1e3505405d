// The RIFF walk checks every size against the file before anything is read, so a damaged file
// ends in an error code and never in a read outside it. Formats the voices cannot play go
// through libsndfile, reading the same memory through its virtual I/O. libsndfile (and the
// encoders it links) is opened on the first such file, so runs that never meet one never load it.
#include "sound/wav.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/byte_reader.h"
#include "platform/shared_library.h"

namespace zv::sound {
namespace {

bool same_id(const uint8_t* p, const char* id) {
  return std::memcmp(p, id, 4) == 0;
}

// Reads the fmt chunk's fields; false when it is too small or names no channels, rate or block.
bool read_format(const uint8_t* p, uint32_t size, WavInfo& out) {
  if (size < 16) return false;
  ByteReader r(p, size);
  out.format_tag = r.u16();
  out.channels = r.u16();
  out.rate = r.u32();
  r.u32();  // average bytes per second: derived from the others where it matters
  out.block_align = r.u16();
  out.bits = r.u16();
  if (out.format_tag == kWaveFormatExtensible && size >= 40) {
    r.skip(2 + 2 + 4);  // cbSize, valid bits, channel mask
    out.format_tag = r.u16();
  }
  return r.ok() && out.channels > 0 && out.rate > 0 && out.block_align > 0;
}

struct Sndfile {
  decltype(&::sf_open_virtual) open_virtual = nullptr;
  decltype(&::sf_readf_float) readf_float = nullptr;
  decltype(&::sf_close) close = nullptr;
};

// The library's functions, or nullptr (said once on stderr) when it cannot be loaded.
const Sndfile* sndfile() {
  static Sndfile f;
  static const bool loaded = [] {
    const platform::LibraryFunction table[] = {{"sf_open_virtual", &f.open_virtual},
                                               {"sf_readf_float", &f.readf_float},
                                               {"sf_close", &f.close}};
    std::string error;
    if (platform::load_library_functions("libsndfile.so.1", table, error)) return true;
    std::fprintf(stderr, "zorvex: libsndfile could not be loaded: %s\n", error.c_str());
    return false;
  }();
  return loaded ? &f : nullptr;
}

// Memory reads for libsndfile: every seek is kept inside the data.
struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t offset;
};

sf_count_t mem_length(void* user) {
  return static_cast<MemoryFile*>(user)->size;
}
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? f->offset : f->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  sf_count_t target = offset > f->size - base ? f->size : base + offset;
  f->offset = target < 0 ? 0 : target;
  return f->offset;
}
sf_count_t mem_read(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = count < f->size - f->offset ? count : f->size - f->offset;
  if (n <= 0) return 0;
  std::memcpy(out, f->data + f->offset, static_cast<size_t>(n));
  f->offset += n;
  return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t mem_tell(void* user) {
  return static_cast<MemoryFile*>(user)->offset;
}

}  // namespace

int parse_wav(const uint8_t* data, size_t size, WavInfo& out) {
  out = WavInfo{};
  if (!data || size < 12) return kWavNotOpen;
  if (!same_id(data, "RIFF")) return kWavNotRiff;
  if (!same_id(data + 8, "WAVE")) return kWavNotWave;
  ByteReader header(data + 4, 4);
  uint64_t end = 8 + static_cast<uint64_t>(header.u32());
  if (end > size) end = size;  // a RIFF size past the file: the chunks must still fit the file
  bool have_format = false, have_data = false;
  uint64_t pos = 12;
  while (pos + 8 <= end && !(have_format && have_data)) {
    ByteReader r(data + pos, 8);
    const uint8_t* id = data + pos;
    r.skip(4);
    uint64_t chunk = r.u32();
    uint64_t body = pos + 8;
    if (chunk > end - body) break;  // a chunk reaching outside the file ends the walk
    if (!have_format && same_id(id, "fmt ")) {
      if (!read_format(data + body, static_cast<uint32_t>(chunk), out)) return kWavNoFormat;
      have_format = true;
    } else if (!have_data && same_id(id, "data")) {
      out.data_offset = static_cast<size_t>(body);
      out.data_size = static_cast<size_t>(chunk);
      have_data = true;
    }
    pos = body + chunk + (chunk & 1);
  }
  if (!have_format) return kWavNoFormat;
  if (!have_data) return kWavNoData;
  out.data_size -= out.data_size % static_cast<size_t>(out.block_align);
  if (out.data_size == 0) return kWavNoData;
  return 0;
}

bool wav_plays_in_place(const WavInfo& info) {
  return info.format_tag == kWaveFormatPcm && (info.bits == 8 || info.bits == 16) &&
         (info.channels == 1 || info.channels == 2) &&
         info.block_align == info.channels * info.bits / 8;
}

int convert_wav(const uint8_t* data, size_t size, const WavInfo& info, std::vector<uint8_t>& pcm,
                int& channels) {
  const Sndfile* lib = sndfile();
  if (!lib) return kWavUnsupported;
  MemoryFile file{data, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO sf{};
  SNDFILE* s = lib->open_virtual(&io, SFM_READ, &sf, &file);
  if (!s) return kWavUnsupported;
  int result = 0;
  const int in_channels = sf.channels;
  channels = in_channels > 2 ? 2 : in_channels;
  if (in_channels <= 0 || sf.frames <= 0 || sf.samplerate != static_cast<int>(info.rate)) {
    result = in_channels <= 0 ? kWavUnsupported : kWavConvertFailed;
  }
  // Read as float (libsndfile scales every integer coding to +-1.0; it would not scale float
  // data to 16-bit integers), then rounded to 16 bits.
  std::vector<float> block;
  try {
    if (result == 0) {
      constexpr sf_count_t kFrames = 4096;
      block.resize(static_cast<size_t>(kFrames * in_channels));
      pcm.clear();
      pcm.reserve(static_cast<size_t>(sf.frames) * static_cast<size_t>(channels) * 2);
      for (;;) {
        sf_count_t got = lib->readf_float(s, block.data(), kFrames);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
          for (int c = 0; c < channels; ++c) {
            float x = std::nearbyint(block[static_cast<size_t>(f * in_channels + c)] * 32768.0f);
            auto v = static_cast<uint16_t>(
                static_cast<int16_t>(x > 32767.0f ? 32767.0f : (x < -32768.0f ? -32768.0f : x)));
            pcm.push_back(static_cast<uint8_t>(v));
            pcm.push_back(static_cast<uint8_t>(v >> 8));
          }
        }
      }
      if (pcm.empty()) result = kWavConvertFailed;
    }
  } catch (const std::bad_alloc&) {
    result = kWavNoMemory;
  }
  lib->close(s);
  return result;
}

}  // namespace zv::sound
