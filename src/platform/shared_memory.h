// Named shared memory between this process and a helper it starts (the script compiler): POSIX
// shared-memory objects, created exclusively with owner-only access and mapped read-write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::platform {

struct SharedBlock {
  int fd = -1;
  uint8_t* data = nullptr;
  size_t size = 0;
  std::string name;
  bool created = false;  // made by this process: its name is removed when it is closed
};

// Makes a new block of `size` bytes (zero-filled), readable and writable by this user only. A
// block of the same name left behind by a process that died is replaced; one that cannot be
// replaced (another user's) fails. False with `error` set on failure.
bool create_shared_block(const std::string& name, size_t size, SharedBlock& out,
                         std::string& error);
// Maps an existing block made by this user, which must hold at least `size` bytes.
bool open_shared_block(const std::string& name, size_t size, SharedBlock& out, std::string& error);
// Unmaps and closes the block; a block this process created loses its name too.
void close_shared_block(SharedBlock& block);
// Removes a block's name (a helper tidying up after its creator died). Missing is no error.
void remove_shared_block(const std::string& name);

// The name of a block: `base` with this user's id and the owning process's id, so two users or
// two engines never meet.
std::string shared_block_name(const char* base, uint32_t user_id, int process_id);
uint32_t current_user_id();
int current_process_id();

// 32-bit little-endian words in a block shared with another process: acquire loads and release
// stores, so that the words written before a release store are seen after the acquire load that
// reads it. `offset` must be a multiple of 4 within the block.
uint32_t load_shared_word(const SharedBlock& block, size_t offset);
void store_shared_word(SharedBlock& block, size_t offset, uint32_t value);
// Sleeps until the word is no longer `value` or `timeout_ms` passes. A store followed by
// wake_shared_word in the other process ends the wait at once (a futex on the shared page).
void wait_shared_word(const SharedBlock& block, size_t offset, uint32_t value, int timeout_ms);
void wake_shared_word(SharedBlock& block, size_t offset);

}  // namespace zv::platform
