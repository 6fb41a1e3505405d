/*
 * Reads a 4-byte value stored in a named section of the running program's own 64-bit little-endian
 * ELF file. read_attached_pack_offset opens the executable and passes file_read_at, which is
 * bounded by the file size, to read_elf_section_value. That function reads the file header, then
 * the section-name table, then each section header in turn. The value comes from the first section
 * whose name matches and holds at least 4 bytes; any failed read or bad header gives false.
 */
#include "host/attached_pack.h"

#include <cstring>
#include <string>

#include "common/byte_reader.h"
#include "platform/platform.h"

// The section itself. `used` keeps it in the program; the pack tool rewrites its 4 bytes.
__attribute__((section("zv_res"), used)) const unsigned char zv_res_value[4] = {4, 0, 0, 0};

namespace zv {
namespace {

constexpr size_t kElfHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr uint32_t kMaxSections = 65535;
constexpr uint32_t kMaxNameTable = 1 << 20;

struct Section {
  uint32_t name = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

bool read_section(ReadAtFn read_at, void* ctx, uint64_t table, uint32_t index, Section& out) {
  uint8_t raw[kSectionHeaderSize];
  // Each header sits at the table offset plus index times 64 bytes.
  if (!read_at(ctx, table + uint64_t{index} * kSectionHeaderSize, raw, sizeof raw)) return false;
  ByteReader r(raw, sizeof raw);
  out.name = r.u32();
  // In a 64-bit section header the file offset is at byte 24, and the size follows at 32.
  r.seek(24);
  out.offset = r.u64();
  out.size = r.u64();
  return r.ok();
}

bool file_read_at(void* ctx, uint64_t offset, void* buffer, size_t length) {
  const auto* f = static_cast<const platform::ReadFile*>(ctx);
  // Writing the test as length > size - offset means offset + length is never computed, so it
  // cannot wrap.
  if (offset > f->size || length > f->size - offset) return false;
  return platform::read_file_at(*f, offset, buffer, length);
}

}  // namespace

bool read_elf_section_value(ReadAtFn read_at, void* ctx, std::string_view section,
                            uint32_t& value) {
  uint8_t header[kElfHeaderSize];
  if (!read_at(ctx, 0, header, sizeof header)) return false;
  // 64-bit, little-endian ELF.
  if (std::memcmp(header,
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      header[4] != 2 || header[5] != 1) {
    return false;
  }
  ByteReader r(header, sizeof header);
  // The section header table offset is at 0x28, and the entry size, count and name-table index
  // follow at 0x3A, 0x3C and 0x3E.
  r.seek(0x28);
  uint64_t table = r.u64();
  r.seek(0x3A);
  uint16_t entry_size = r.u16();
  uint16_t count = r.u16();
  uint16_t names_index = r.u16();
  if (!r.ok() || entry_size != kSectionHeaderSize || count == 0 || count > kMaxSections ||
      names_index >= count) {
    return false;
  }
  Section names;
  if (!read_section(read_at, ctx, table, names_index, names)) return false;
  // The name table is capped at 1 MiB before a string of that size is allocated.
  if (names.size == 0 || names.size > kMaxNameTable) return false;
  std::string table_text(names.size, '\0');
  if (!read_at(ctx, names.offset, table_text.data(), table_text.size())) return false;

  for (uint32_t i = 0; i < count; ++i) {
    Section s;
    if (!read_section(read_at, ctx, table, i, s)) return false;
    if (s.name >= table_text.size()) continue;
    const char* name = table_text.c_str() + s.name;  // the table copy always ends with a zero
    // The comparison stops at the name's first zero byte, so a name must match the section
    // exactly.
    if (section != name || s.size < 4) continue;
    uint8_t bytes[4];
    if (!read_at(ctx, s.offset, bytes, 4)) return false;
    value = load_u32(bytes);
    return true;
  }
  return false;
}

bool read_attached_pack_offset(uint32_t& value) {
  platform::ReadFile f;
  if (!platform::open_read_file(platform::executable_path(), f)) return false;
  bool ok = read_elf_section_value(file_read_at, &f, kAttachedSectionName, value);
  // The file is closed whether or not the lookup succeeded.
  platform::close_read_file(f);
  return ok;
}

}  // namespace zv
