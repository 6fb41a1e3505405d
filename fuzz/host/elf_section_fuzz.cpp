// The "zv_res" section reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/attached_pack.h"

namespace {
struct Mem {
  const uint8_t* data;
  size_t size;
};
// Callback for the section reader, with the Mem as context: copies length bytes at offset, or
// returns false if any of them lies past the input.
bool read_at(void* ctx, uint64_t offset, void* buffer, size_t length) {
  auto* m = static_cast<Mem*>(ctx);
  // Checking offset first keeps size - offset from wrapping.
  if (offset > m->size || length > m->size - offset) return false;
  if (length) std::memcpy(buffer, m->data + offset, length);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem m{data, size};
  uint32_t value = 0;
  zv::read_elf_section_value(read_at, &m, zv::kAttachedSectionName, value);
  return 0;
}
