// RIFF WAVE files held in memory: a bounded walk over the chunks, and the conversion of any
// sample format the voices cannot play as it is (24/32-bit and float PCM, ADPCM, A-law, µ-law,
// more than two channels) to 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::sound {

// Error codes of the walk and of the conversion (negative, as the sound thread returns them).
enum WavError : int {
  kWavNotOpen = -10030,      // shorter than a RIFF header
  kWavNotRiff = -10040,      // the first chunk is not "RIFF"
  kWavNotWave = -10050,      // the form type is not "WAVE"
  kWavNoFormat = -10060,     // no usable "fmt " chunk
  kWavNoData = -10080,       // no "data" chunk holding at least one block
  kWavUnsupported = -10200,  // a codec the converter does not know
  kWavNoMemory = -10210,
  kWavConvertFailed = -10310,  // the converter could not decode the data
};

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

struct WavInfo {
  uint16_t format_tag = 0;  // for EXTENSIBLE, the sub-format's tag
  int channels = 0;
  uint32_t rate = 0;
  int block_align = 0;
  int bits = 0;
  size_t data_offset = 0;  // inside the file
  size_t data_size = 0;    // whole blocks only
};

// Walks the chunks of `data`: every chunk must lie inside the file (and inside the RIFF size),
// the first "fmt " chunk must hold at least 16 bytes with non-zero channels, rate and block
// align, and the first "data" chunk at least one block. Returns 0 or a WavError.
int parse_wav(const uint8_t* data, size_t size, WavInfo& out);

// Whether the voices play the data as it is: integer PCM of 8 or 16 bits, one or two channels.
bool wav_plays_in_place(const WavInfo& info);

// Decodes the whole file to 16-bit PCM of min(channels, 2) channels at the file's rate (the
// first two channels of a wider file). Returns 0 or a WavError.
int convert_wav(const uint8_t* data, size_t size, const WavInfo& info, std::vector<uint8_t>& pcm,
                int& channels);

}  // namespace zv::sound
