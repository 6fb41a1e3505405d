// A minimal 64-bit little-endian ELF image with a "zv_res" section, for the attached-pack tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_reader.h"

namespace zv::test {

// Layout: header (64), names ("\0.shstrtab\0zv_res\0") at 64, value at 96, three section headers
// (null, names, zv_res) at 128.
inline std::vector<uint8_t> make_elf(uint32_t value, const char* section = "zv_res",
                                     uint64_t section_size = 4) {
  std::vector<uint8_t> f(128 + 3 * 64, 0);
  std::memcpy(f.data(),
              "\x7f"
              "ELF\x02\x01\x01",
              7);
  store_u64(&f[0x28], 128);  // section header table
  store_u16(&f[0x3A], 64);   // entry size
  store_u16(&f[0x3C], 3);    // count
  store_u16(&f[0x3E], 1);    // names section
  std::string names = std::string("\0.shstrtab\0", 11) + section + '\0';
  std::memcpy(&f[64], names.data(), names.size());
  store_u32(&f[96], value);
  uint8_t* names_hdr = &f[128 + 64];
  store_u32(names_hdr, 1);
  store_u64(names_hdr + 24, 64);
  store_u64(names_hdr + 32, names.size());
  uint8_t* res_hdr = &f[128 + 128];
  store_u32(res_hdr, 11);
  store_u64(res_hdr + 24, 96);
  store_u64(res_hdr + 32, section_size);
  return f;
}

struct MemoryFile {
  const std::vector<uint8_t>* data;
  size_t size;
};

inline bool memory_read_at(void* ctx, uint64_t offset, void* buffer, size_t length) {
  auto* m = static_cast<MemoryFile*>(ctx);
  if (offset > m->size || length > m->size - offset) return false;
  std::memcpy(buffer, m->data->data() + offset, length);
  return true;
}

}  // namespace zv::test
