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

}  // namespace zv
