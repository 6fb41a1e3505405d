/*
 * POSIX helpers for reading packs: an open retried on EINTR, a length query, and a positioned read
 * that loops until every byte arrives. They also cover read-only private mapping of a whole file
 * and its release. map_file and unmap_file pair through MappedFile, whose size is the length
 * passed back to munmap.
 */
#include "storage/pack_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

bool pread_full(int fd, void* buf, size_t n, uint64_t offset) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    // An offset beyond INT64_MAX cannot be passed as off_t, so the read fails instead.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    // A zero return means end of file before n bytes, so the read counts as short.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

int64_t fd_length(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int open_read(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool map_file(const std::string& path, MappedFile& out) {
  out = MappedFile{};
  int fd = open_read(path);
  if (fd < 0) return false;
  int64_t len = fd_length(fd);
  void* m = MAP_FAILED;
  // A zero length or one beyond SIZE_MAX leaves m as MAP_FAILED.
  if (len > 0 && static_cast<uint64_t>(len) <= SIZE_MAX)
    m = mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);  // the mapping keeps the file
  if (m == MAP_FAILED) return false;
  out.data = static_cast<const uint8_t*>(m);
  out.size = static_cast<uint64_t>(len);
  return true;
}

void unmap_file(MappedFile& file) {
  if (file.data) munmap(const_cast<uint8_t*>(file.data), static_cast<size_t>(file.size));
  file = MappedFile{};
}

}  // namespace zv
