// Any bytes given to the PNG reader decode or are refused, never read or write out of bounds.
#include "fuzz_common.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header's width and height are big-endian at 16 and 20.
  if (size >= 24 && uint64_t{be32(data + 16)} * be32(data + 20) > 1000000) return 0;
  return zv::fuzz::run_decoder(zv::decode_png, data, size);
}
