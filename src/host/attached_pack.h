// The attached pack: a pack archive appended to the engine's own executable.
//
// The executable carries a 4-byte little-endian value in an ELF section of its own named
// "zv_res": the executable's length without attachment, 4 when nothing was ever attached. The
// pack tool patches that section in place when it appends a pack. At that file offset the
// appended block starts with "ZVER", the pack's offset from the block (u32) and a flag (u32,
// non-zero: screen-saver mode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

constexpr const char* kAttachedSectionName = "zv_res";

// Reads the "zv_res" value of an ELF file through `read_at(ctx, offset, buffer, length)`, which
// returns false when the range is not in the file. Returns false when the file is not a 64-bit
// little-endian ELF file or has no such section of at least 4 bytes. Every offset and count of the
// file is checked before use.
using ReadAtFn = bool (*)(void* ctx, uint64_t offset, void* buffer, size_t length);
bool read_elf_section_value(ReadAtFn read_at, void* ctx, std::string_view section, uint32_t& value);

// The value in the running executable (/proc/self/exe); false when it cannot be found.
bool read_attached_pack_offset(uint32_t& value);

// The block itself is found by the storage subsystem (probe_attached_pack in storage/pack.h).

}  // namespace zv
