// Writes pack archives (zvpack and tests). Output is byte-for-byte deterministic: entries are
// ordered by name and compression settings are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct PackSource {
  std::string name;  // CP932 in lookup form (lower-case ASCII, '\' separators), 1-255 bytes
  std::vector<uint8_t> data;
  int compression = -1;  // -1 choose, 0 stored, 1 zlib
};

struct PackWriteOptions {
  bool recovery = true;  // a recovery record after every entry's stored bytes
  int level = 9;         // zlib level for compressed entries
};

// Builds the whole archive into out. False with a message for names out of range, duplicates
// (compared case-insensitively) and entries of 2 GiB or more.
bool build_pack(std::vector<PackSource> entries, const PackWriteOptions& options,
                std::vector<uint8_t>& out, std::string& error);

// The recovery record for n stored bytes.
std::vector<uint8_t> make_recovery_record(const uint8_t* data, size_t n);

// The 12-byte block that starts an attachment: the pack follows pack_offset bytes after it.
std::vector<uint8_t> make_attach_block(uint32_t pack_offset, bool screen_saver);
// The block followed by the title identifier's record (none when title_id is empty); the pack
// follows right after the returned bytes. Empty when the identifier is longer than
// pack::kMaxAttachedTitle.
std::vector<uint8_t> make_attach_block_with_title(bool screen_saver, std::string_view title_id);

}  // namespace zv
