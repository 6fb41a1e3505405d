// Any bytes given to the GIF reader decode or are refused, never read or write out of bounds.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (zv::fuzz::too_large(data, size, 6, 8, 16)) return 0;
  return zv::fuzz::run_decoder(zv::decode_gif, data, size);
}
