// The engine's own picture format: a 56-byte header and the picture's bytes in two parts (upper
// rows, then the rest), each stored, zlib, Snappy or WebP coded, so that two workers can decode
// them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

inline constexpr size_t kZcgHeaderSize = 56;
inline constexpr uint8_t kZcgMagic[4] = {'Z', 'C', 'G', 0};

enum ZcgMethod : int32_t { kZcgStored = 0, kZcgZlib = 1, kZcgSnappy = 2, kZcgWebp = 3 };

// Worker job codes: 1000 + method.
inline constexpr int kZcgJobBase = 1000;

struct ZcgHeader {
  bool magic_ok = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t method = 0;
  uint32_t decoded[2] = {};
  uint32_t stored[2] = {};
};

// Reads the header fields; false when the data is shorter than the header.
bool read_zcg_header(const uint8_t* data, size_t size, ZcgHeader& h);

// Decodes part `part` (0 or 1) coded by `method` from src into dst with capacity cap bytes.
// For WebP the picture's width and the part's rows must match the image inside. Returns the
// bytes produced, or -1 on a failure.
int64_t decode_zcg_part(int32_t method, const uint8_t* src, size_t src_len, uint8_t* dst,
                        size_t cap, int32_t width);

// Registers the worker routines for jobs 1000-1003 (start-up; idempotent).
void register_zcg_jobs();

// Writes a ZCG file of width x height BGRA pixels. The first part holds the upper half of the
// rows. quality is for WebP: -1 lossless, 0..100 lossy. Empty on failure.
std::vector<uint8_t> write_zcg(const uint8_t* pixels, int32_t width, int32_t height, int32_t method,
                               int quality = -1);

}  // namespace zv
