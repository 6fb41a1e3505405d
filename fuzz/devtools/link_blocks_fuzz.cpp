// The compiler link's blocks as another process leaves them: the first 4 bytes give the file
// count, the rest is a files block; the same bytes, padded to the command block's size, stand for
// the command block whose folder text is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devtools/link_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv::link;
  if (size < 4) return 0;
  uint32_t count;
  std::memcpy(&count, data, 4);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> block(data + 4, data + size);
  std::vector<FileRecord> files;
  if (walk_files(block.data(), block.size(), count, files) == WalkFault::None) {
    for (const FileRecord& f : files) {
      if (f.offset > block.size() || f.size > block.size() - f.offset) __builtin_trap();
    }
  }
  std::vector<uint8_t> command(kCommandBlockSize, 0);
  std::memcpy(command.data(), data, size < kCommandBlockSize ? size : kCommandBlockSize);
  std::string folder;
  read_folder(command.data(), folder);
  return 0;
}
