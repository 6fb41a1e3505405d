// Instance locks on abstract Unix-domain sockets: binding a name that another socket holds
// fails, and the kernel frees the name when its holder ends, even after a crash, so no stale
// lock files are ever left behind. The holder listens on the socket; a connection to it is a
// request to bring the holder's window forward.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/hash.h"
#include "platform/platform.h"

namespace zv::platform {
namespace {

// Abstract names share one namespace for all users, so the user id is part of the name. Names
// longer than the socket address allows keep their head and gain a hash of the whole.
socklen_t make_address(std::string_view name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string full = "zorvex-lock:" + std::to_string(getuid()) + ":";
  constexpr size_t kMax = sizeof addr.sun_path - 1;  // byte 0 is the abstract marker
  if (full.size() + name.size() <= kMax) {
    full.append(name);
  } else {
    char hash[24];
    std::snprintf(hash, sizeof hash, "#%08x%08x", murmur2(name), crc32(name));
    size_t head = kMax - full.size() - std::strlen(hash);
    full.append(name.substr(0, head));
    full.append(hash);
  }
  std::memcpy(addr.sun_path + 1, full.data(), full.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
}

}  // namespace

InstanceLock acquire_instance_lock(std::string_view name) {
  InstanceLock lock;
  sockaddr_un addr;
  socklen_t len = make_address(name, addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return lock;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return lock;
  }
  lock.fd = fd;
  return lock;
}

void release_instance_lock(InstanceLock& lock) {
  if (lock.fd >= 0) close(lock.fd);
  lock.fd = -1;
}

bool ask_holder_to_raise(std::string_view name) {
  sockaddr_un addr;
  socklen_t len = make_address(name, addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  if (ok) {
    const char request = 'R';
    ok = send(fd, &request, 1, MSG_NOSIGNAL) == 1;
  }
  close(fd);
  return ok;
}

bool take_raise_request(InstanceLock& lock) {
  if (lock.fd < 0) return false;
  bool any = false;
  for (;;) {
    int c = accept4(lock.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    close(c);
    any = true;
  }
  return any;
}

}  // namespace zv::platform
