// The two hashes the file formats rely on: MurmurHash2 (names of labels, objects and pack
// entries) and CRC-32 with the zlib/PNG polynomial (script key, recovery records, checksums).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

uint32_t murmur2(const void* data, size_t len, uint32_t seed = 0);
inline uint32_t murmur2(std::string_view s, uint32_t seed = 0) {
  return murmur2(s.data(), s.size(), seed);
}

// crc32 continues a running value: crc32(crc32(0, a), b) == crc32(0, a + b).
uint32_t crc32(uint32_t crc, const void* data, size_t len);
inline uint32_t crc32(std::string_view s) {
  return crc32(0, s.data(), s.size());
}

}  // namespace zv
