// Finds a named section of a 32- or 64-bit little-endian ELF file, every offset checked.
#include <elf.h>

#include <cstring>

#include "common/byte_reader.h"
#include "zvpack.h"

namespace zv {

// Reads e_shoff, e_shentsize, e_shnum and e_shstrndx at their fixed header offsets, locates the
// section-name string table, then compares each section's name with name; false when the file is
// not little-endian ELF, an offset is out of range, or no section matches.
bool find_elf_section(const std::vector<uint8_t>& file, const std::string& name, uint64_t& offset,
                      uint64_t& size) {
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_DATA] != ELFDATA2LSB)
    return false;
  // Any class other than ELFCLASS64 is read with the 32-bit layout.
  bool wide = file[EI_CLASS] == ELFCLASS64;
  ByteReader r(file.data(), file.size());
  uint64_t shoff;
  uint16_t shentsize, shnum, shstrndx;
  if (wide) {
    r.seek(0x28);
    shoff = r.u64();
    r.seek(0x3A);
  } else {
    r.seek(0x20);
    shoff = r.u32();
    r.seek(0x2E);
  }
  shentsize = r.u16();
  shnum = r.u16();
  shstrndx = r.u16();
  // The entry size must cover at least a standard Elf64_Shdr (64 bytes) or Elf32_Shdr (40 bytes).
  if (!r.ok() || shstrndx >= shnum || shentsize < (wide ? 64 : 40)) return false;
  auto section = [&](uint16_t i, uint32_t& name_at, uint64_t& off, uint64_t& len) {
    ByteReader s(file.data(), file.size());
    if (!s.seek(shoff + static_cast<uint64_t>(i) * shentsize)) return false;
    name_at = s.u32();
    if (wide) {
      // Skips sh_type, sh_flags and sh_addr: 4+8+8 = 20 bytes in 64-bit headers, 4+4+4 = 12 in
      // 32-bit ones.
      s.skip(20);
      off = s.u64();
      len = s.u64();
    } else {
      s.skip(12);
      off = s.u32();
      len = s.u32();
    }
    return s.ok();
  };
  uint32_t ignored;
  uint64_t str_off, str_len;
  if (!section(shstrndx, ignored, str_off, str_len) || str_off > file.size() ||
      str_len > file.size() - str_off)
    return false;
  for (uint16_t i = 0; i < shnum; ++i) {
    uint32_t name_at;
    uint64_t off, len;
    if (!section(i, name_at, off, len)) return false;
    if (name_at >= str_len) continue;
    const char* n = reinterpret_cast<const char*>(file.data() + str_off + name_at);
    size_t max = str_len - name_at;
    // strnlen is bounded by the end of the string table, so a name that is not terminated cannot
    // run past it.
    if (strnlen(n, max) != name.size() || std::memcmp(n, name.data(), name.size()) != 0) continue;
    // The matching section must lie wholly inside the file.
    if (off > file.size() || len > file.size() - off) return false;
    offset = off;
    size = len;
    return true;
  }
  return false;
}

}  // namespace zv
