// Local files for the engine's own reads and writes, on POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace zv::platform {

// Only a regular file is accepted; on failure the descriptor is closed and `file` is left
// untouched. The size is read once, here.
bool open_read_file(const std::string& path, ReadFile& file) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file.fd = fd;
  file.size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool read_file_at(const ReadFile& file, uint64_t offset, void* buffer, size_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  // Loops over short reads, and reaching end of file first is a failure: a 100-byte file with
  // offset 90 and length 20 reads 10 bytes, then 0, so false.
  while (length > 0) {
    ssize_t n = ::pread(file.fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

void close_read_file(ReadFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

bool write_whole_file(const std::string& path, const void* data, size_t size) {
  // The process id in the temporary name keeps two processes writing the same path apart.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    // A write of zero bytes counts as a full disk, so errno still says why.
    if (n == 0) errno = ENOSPC;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // The data reaches the disk before the rename makes it the file, and the folder entry after,
  // so a crash leaves either the old file or the new one.
  ok = ok && ::fsync(fd) == 0;
  // Kept so that close cannot overwrite the reason of an earlier failure.
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (ok) {
    // Everything up to the last slash: "saves/a.dat" gives "saves/", and a bare name gives empty,
    // hence ".".
    std::string folder = path.substr(0, path.rfind('/') + 1);
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  saved = errno ? errno : saved;
  ::unlink(temp.c_str());
  errno = saved;
  return false;
}

bool memory_status(int64_t& total, int64_t& available) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long long kb = 0;
  total = available = -1;
  // Each line is a key, a number of kibibytes and a unit, which ignore skips; false unless both
  // lines were found.
  while (in >> key >> kb) {
    if (key == "MemTotal:") total = kb * 1024;
    if (key == "MemAvailable:") available = kb * 1024;
    in.ignore(64, '\n');
  }
  return total > 0 && available >= 0;
}

}  // namespace zv::platform
