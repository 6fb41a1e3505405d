/*
 * Reads and writes the two shared blocks: the zero-ended folder text of the command block and the
 * length-prefixed file records of the files block. walk_files is the reader, checking each length
 * word through ByteReader against the bytes left before touching a name or data, and stops at the
 * first fault. files_block_size and write_files are the writer: the first sizes the records (with
 * the block's minimum and maximum), the second refuses to write into a block smaller than that
 * size.
 */
#include "devtools/link_format.h"

#include <cstring>

#include "common/byte_reader.h"

namespace zv::link {
namespace {

void put_u32(uint8_t* p, uint32_t v) {
  // Little-endian: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool read_folder(const uint8_t* command_block, std::string& out) {
  const uint8_t* text = command_block + kFolder;
  // The search is bounded by kFolderCapacity (512 - 132 = 380 bytes), so a block without a zero is
  // refused, never over-read.
  const void* end = std::memchr(text, 0, kFolderCapacity);
  if (!end) return false;
  out.assign(reinterpret_cast<const char*>(text), static_cast<const uint8_t*>(end) - text);
  return true;
}

bool write_folder(uint8_t* command_block, std::string_view folder) {
  // At most 379 bytes of text; an inner zero is refused since read_folder would stop there.
  if (folder.size() + 1 > kFolderCapacity || folder.find('\0') != std::string_view::npos)
    return false;
  // Zeroing the whole field first removes the tail of any longer text written before.
  std::memset(command_block + kFolder, 0, kFolderCapacity);
  std::memcpy(command_block + kFolder, folder.data(), folder.size());
  return true;
}

const char* walk_fault_text(WalkFault fault) {
  switch (fault) {
    case WalkFault::None:
      return "no fault";
    case WalkFault::CountTooLarge:
      return "more files than the block can hold";
    case WalkFault::NameLengthPastEnd:
      return "a file name runs past the end of the block";
    case WalkFault::EmptyName:
      return "a file name of length 0";
    case WalkFault::NoTerminator:
      return "a file name without its terminating zero";
    case WalkFault::SizePastEnd:
      return "a file's data runs past the end of the block";
  }
  return "unknown fault";
}

WalkFault walk_files(const uint8_t* block, size_t size, uint32_t count,
                     std::vector<FileRecord>& out) {
  out.clear();
  // The smallest record is 9 bytes: a length, a one-byte name, a size of 0.
  if (count > size / 9) return WalkFault::CountTooLarge;
  out.reserve(count);
  ByteReader r(block, size);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = r.u32();
    if (!r.ok() || !r.has(n)) return WalkFault::NameLengthPastEnd;
    if (n == 0) return WalkFault::EmptyName;
    const uint8_t* name = r.bytes(n);
    // Only the last byte is checked; strlen stops at the first zero, so a name with an inner zero
    // keeps just its text before it.
    if (name[n - 1] != 0) return WalkFault::NoTerminator;
    FileRecord rec;
    rec.name.assign(reinterpret_cast<const char*>(name),
                    std::strlen(reinterpret_cast<const char*>(name)));
    uint32_t s = r.u32();
    if (!r.ok() || !r.has(s)) return WalkFault::SizePastEnd;
    // Offsets count from the block's start, which is where the data of this record begins.
    rec.offset = r.pos();
    rec.size = s;
    r.skip(s);
    out.push_back(std::move(rec));
  }
  return WalkFault::None;
}

size_t files_block_size(const std::vector<OutgoingFile>& files) {
  uint64_t total = 0;
  // 8 covers the two length words and 1 the name's zero; "a.bin" with 10 bytes needs 8 + 5 + 1 +
  // 10 = 24. Summing in 64 bits keeps large totals from wrapping before the check.
  for (const OutgoingFile& f : files) total += 8u + f.name.size() + 1u + f.size;
  if (total > kMaxFilesSize) return 0;
  // An empty list still needs kMinFilesSize, so 0 is left to mean too large.
  return total < kMinFilesSize ? kMinFilesSize : static_cast<size_t>(total);
}

bool write_files(uint8_t* block, size_t size, const std::vector<OutgoingFile>& files) {
  size_t need = files_block_size(files);
  // Only the records are written; bytes between their end and the minimum size are left as they
  // were.
  if (need == 0 || need > size) return false;
  uint8_t* p = block;
  for (const OutgoingFile& f : files) {
    put_u32(p, static_cast<uint32_t>(f.name.size() + 1));
    std::memcpy(p + 4, f.name.data(), f.name.size());
    p[4 + f.name.size()] = 0;
    p += 4 + f.name.size() + 1;
    put_u32(p, static_cast<uint32_t>(f.size));
    if (f.size) std::memcpy(p + 4, f.data, f.size);
    p += 4 + f.size;
  }
  return true;
}

}  // namespace zv::link
