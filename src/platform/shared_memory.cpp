// POSIX shared-memory objects for the compiler link.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zv::platform {
namespace {

bool fail(std::string& error, const std::string& what) {
  // errno is read here, so each caller calls this straight after the failing system call, before
  // anything else can change errno.
  error = what + ": " + std::strerror(errno);
  return false;
}

bool map_block(int fd, size_t size, SharedBlock& out, std::string& error) {
  // MAP_SHARED makes stores visible to the other process that maps the same object; the fd is kept
  // in the block and closed by close_shared_block.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail(error, "mmap");
  out.fd = fd;
  out.data = static_cast<uint8_t*>(p);
  out.size = size;
  return true;
}

}  // namespace

bool create_shared_block(const std::string& name, size_t size, SharedBlock& out,
                         std::string& error) {
  out = SharedBlock{};
  error.clear();
  // A zero-length mapping is rejected by mmap, so an empty request is rounded up to one byte.
  if (size == 0) size = 1;
  // O_EXCL makes this call the object's creator, 0600 gives the owner-only access that
  // open_shared_block later checks, and O_CLOEXEC keeps the fd out of started programs, which open
  // the block by name instead.
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Our own pid is in the name, so a block already there was left by a process that died
    // with this pid. Removing it only works when it is this user's (the folder is sticky).
    if (shm_unlink(name.c_str()) != 0) return fail(error, "shm_unlink " + name);
    // O_EXCL is still set, so the create fails if another process made the name again in between.
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return fail(error, "shm_open " + name);
  // A fresh object has length 0, and ftruncate extends it with bytes that read as zero.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || !map_block(fd, size, out, error)) {
    // error is still empty only when ftruncate failed, because the || stops before map_block, and
    // map_block sets error whenever it fails.
    if (error.empty()) fail(error, "ftruncate " + name);
    ::close(fd);
    // The name is removed, so a failed create leaves nothing behind.
    shm_unlink(name.c_str());
    return false;
  }
  out.name = name;
  out.created = true;
  return true;
}

bool open_shared_block(const std::string& name, size_t size, SharedBlock& out, std::string& error) {
  out = SharedBlock{};
  int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return fail(error, "shm_open " + name);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return fail(error, "fstat " + name);
  }
  // A block is accepted only if it is owned by this effective user and grants no group or other
  // permissions, the same state create_shared_block produces.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    error = name + ": not a block of this user's";
    return false;
  }
  // Touching a mapped page that lies past the object's end raises SIGBUS, so an object shorter
  // than `size` is refused before mapping.
  if (size == 0 || static_cast<uint64_t>(st.st_size) < size) {
    ::close(fd);
    error = name + ": smaller than " + std::to_string(size) + " bytes";
    return false;
  }
  if (!map_block(fd, size, out, error)) {
    ::close(fd);
    return false;
  }
  out.name = name;
  return true;
}

void close_shared_block(SharedBlock& block) {
  if (block.data) munmap(block.data, block.size);
  if (block.fd >= 0) ::close(block.fd);
  // Only the creator removes the name; a process that merely opened the block leaves it for the
  // creator.
  if (block.created) shm_unlink(block.name.c_str());
  block = SharedBlock{};
}

void remove_shared_block(const std::string& name) {
  shm_unlink(name.c_str());
}

// Example: base "link", user 1000 and process 4321 give "/link.1000.4321". The leading slash is
// the form POSIX specifies for portable shm_open names.
std::string shared_block_name(const char* base, uint32_t user_id, int process_id) {
  // Built by appends: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
  std::string name = "/";
  name += base;
  name += '.';
  name += std::to_string(user_id);
  name += '.';
  name += std::to_string(process_id);
  return name;
}

uint32_t current_user_id() {
  return static_cast<uint32_t>(geteuid());
}

int current_process_id() {
  return static_cast<int>(getpid());
}

uint32_t load_shared_word(const SharedBlock& block, size_t offset) {
  // A misaligned or out-of-range offset reads as 0 rather than touching memory outside the
  // mapping.
  if (!block.data || offset % 4 != 0 || offset + 4 > block.size) return 0;
  uint32_t v =
      __atomic_load_n(reinterpret_cast<const uint32_t*>(block.data + offset), __ATOMIC_ACQUIRE);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // The word is kept little-endian in memory, so big-endian hosts swap it on the way in and out.
  v = __builtin_bswap32(v);
#endif
  return v;
}

void store_shared_word(SharedBlock& block, size_t offset, uint32_t value) {
  if (!block.data || offset % 4 != 0 || offset + 4 > block.size) return;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap32(value);
#endif
  // The release store pairs with the acquire load in load_shared_word, so bytes written before it
  // are seen by a reader that observes this value.
  __atomic_store_n(reinterpret_cast<uint32_t*>(block.data + offset), value, __ATOMIC_RELEASE);
}

void wait_shared_word(const SharedBlock& block, size_t offset, uint32_t value, int timeout_ms) {
  if (!block.data || offset % 4 != 0 || offset + 4 > block.size) {
    // With a word it cannot wait on, the call falls back to a plain sleep for the whole timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // The futex compares the raw word in memory, so the expected value must be in the stored
  // (little-endian) byte order.
  value = __builtin_bswap32(value);
#endif
  // FUTEX_WAIT takes a relative timeout: 1500 ms becomes {1 s, 500000000 ns}.
  timespec t{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  // Shared, not private: the other process maps the same page. Returns at once when the word
  // differs; a spurious or interrupted wake only shortens this turn.
  if (syscall(SYS_futex, block.data + offset, FUTEX_WAIT, value, &t, nullptr, 0) != 0 &&
      errno == ENOSYS)
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}

void wake_shared_word(SharedBlock& block, size_t offset) {
  if (!block.data || offset % 4 != 0 || offset + 4 > block.size) return;
  // INT32_MAX wakes every process waiting on this word, not just one.
  syscall(SYS_futex, block.data + offset, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace zv::platform
