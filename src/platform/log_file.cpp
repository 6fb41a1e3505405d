// Appends and removals for the engine's own text files.
#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zv::platform {

bool append_to_file(const std::string& path, const void* data, size_t size) {
  // O_APPEND puts each write at the current end, even when another writer grew the file meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // Close runs after a failed write too, and either failure gives false.
  return ::close(fd) == 0 && ok;
}

bool remove_file(const std::string& path) {
  // A file already gone counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace zv::platform
