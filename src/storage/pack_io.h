// Small POSIX file helpers shared by the pack reader and the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

// Reads exactly n bytes at offset; false on a short read or an error.
bool pread_full(int fd, void* buf, size_t n, uint64_t offset);
// The length of an open file, or -1.
int64_t fd_length(int fd);
// open(path, O_RDONLY | O_CLOEXEC), retried on EINTR.
int open_read(const std::string& path);

// A whole file mapped read-only and private. Reads of a pack go straight to its mapping: no
// system call, no intermediate buffer. (A file truncated by someone else while mapped would fault
// on access; packs are the game's own read-only data.)
struct MappedFile {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};
// False when the file cannot be opened or mapped (an empty file cannot be mapped).
bool map_file(const std::string& path, MappedFile& out);
void unmap_file(MappedFile& file);

}  // namespace zv
