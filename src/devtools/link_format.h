// The layout of the two shared blocks between the engine and the script compiler, with the one
// writer and the one bounded reader of the files block that both sides use.
//
// Command block (512 bytes, 32-bit little-endian words): the compiler sets `done` once `result`,
// `file_count` and `files_size` are valid; the engine then makes the files block and sets
// `files_ready`; the compiler fills it, writes the working folder over the game folder and ends.
// Files block: per file, u32 name length N, N bytes of name ending in a zero byte, u32 data
// size S, S bytes of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::link {

inline constexpr const char* kCommandBlockBase = "ZORVEXCompilerFileMapObject";
inline constexpr const char* kFilesBlockBase = "ZORVEXCompilerFileMapObject2";
// The engine's process id for the compiler, which derives both block names from it.
inline constexpr const char* kEngineEnv = "ZORVEX_LINK";
// The argument the engine starts the compiler with.
inline constexpr const char* kLinkArgument = "zv";

inline constexpr size_t kCommandBlockSize = 512;
enum : size_t {
  kDone = 0,
  kFilesReady = 4,
  kResult = 12,
  kFileCount = 16,
  kFilesSize = 20,
  kMarker = 128,
  kFolder = 132,
};
// Bytes the folder text may take, its terminating zero included.
inline constexpr size_t kFolderCapacity = kCommandBlockSize - kFolder;
inline constexpr uint32_t kMarkerValue = 0x4B4E4C5A;  // "ZLNK"
inline constexpr uint32_t kResultSuccess = 1;
// A files block is at least this large (a size of 0 means it too) and at most kMaxFilesSize.
inline constexpr uint32_t kMinFilesSize = 16;
inline constexpr uint32_t kMaxFilesSize = 1u << 30;

// The folder text at kFolder: false when no zero byte ends it within the block.
bool read_folder(const uint8_t* command_block, std::string& out);
// False (nothing written) when the folder and its zero byte do not fit.
bool write_folder(uint8_t* command_block, std::string_view folder);

// One file of the files block: its name and where its data lies in the block.
struct FileRecord {
  std::string name;
  size_t offset = 0;
  size_t size = 0;
};

enum class WalkFault : uint8_t {
  None,
  CountTooLarge,      // more files than the block could hold
  NameLengthPastEnd,  // a name length (or the word holding it) runs past the block
  EmptyName,          // a name length of 0 leaves no room for the terminating zero
  NoTerminator,       // the name's last byte is not a zero byte
  SizePastEnd,        // a data size (or the word holding it) runs past the block
};
const char* walk_fault_text(WalkFault fault);

// Walks `count` records of a files block of `size` bytes, every length checked against the end.
WalkFault walk_files(const uint8_t* block, size_t size, uint32_t count,
                     std::vector<FileRecord>& out);

struct OutgoingFile {
  std::string name;  // CP932, without the terminating zero
  const uint8_t* data = nullptr;
  size_t size = 0;
};
// The bytes the files need; 0 when they do not fit kMaxFilesSize.
size_t files_block_size(const std::vector<OutgoingFile>& files);
// Writes the records; false (nothing written past `size`) when they do not fit.
bool write_files(uint8_t* block, size_t size, const std::vector<OutgoingFile>& files);

}  // namespace zv::link
