// Any bytes given to the image sheet reader are refused or give entries that decode or fail
// cleanly; nothing is read outside the file and the file bytes never change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/decode/image_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The sheet is read from its own allocation, so the sanitizer sees any read past its end.
  std::vector<uint8_t> bytes(data, data + size);
  zv::SheetInfo info;
  if (zv::check_image_sheet(bytes.data(), bytes.size(), info) != zv::SheetFault::kNone) return 0;
  const std::vector<uint8_t> before = bytes;
  // A few entries are enough to reach every path; large counts only repeat them.
  for (int32_t i = 0; i < info.count && i < 4; ++i) {
    zv::Picture pic;
    if (zv::decode_sheet_entry(bytes.data(), bytes.size(), info, i, pic) == zv::SheetDecode::kOk) {
      if (!pic.pixels || pic.width < 1 || pic.height < 1) std::abort();
    } else if (pic.pixels) {
      std::abort();
    }
    zv::picture_free(pic);
  }
  if (bytes != before) std::abort();
  return 0;
}
