// The pack archive layout and the constants shared by the engine's reader and the zvpack writer.
// Changing any constant here makes every existing pack unreadable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

namespace pack {

inline constexpr uint8_t kMagic[4] = {'Z', 'P', 'F', 0};
inline constexpr uint8_t kAttachMagic[4] = {'Z', 'V', 'E', 'R'};
inline constexpr uint32_t kMinVersion = 234;
inline constexpr uint32_t kWriteVersion = 300;
inline constexpr size_t kHeaderSize = 32;
// Fixed part of an entry; the scrambled name sits between the length code and the kind.
inline constexpr size_t kEntryFixed = 27;
// Fields after the kind byte: compression, size, stored size, offset, checksum.
inline constexpr size_t kEntryTail = 21;
inline constexpr size_t kMaxNameLength = 255;
inline constexpr int kMaxPacks = 100;
inline constexpr int64_t kMaxEntries = 200000;
inline constexpr int kUpdateSlots = 9;
inline constexpr size_t kBlockSize = 1024;
// Buckets of the in-memory index, by the top 16 bits of the name hash, for indexes of at least
// kBucketedEntries entries.
inline constexpr size_t kHashBuckets = 65536;
inline constexpr size_t kBucketedEntries = 4096;
inline constexpr size_t kAttachBlockSize = 12;
// An attachment may carry the game's title identifier between its block and the pack: "ZVTI",
// the identifier's length (u32) and its bytes. Engines that do not know the record skip it, since
// the block gives the pack's offset.
inline constexpr uint8_t kAttachTitleMagic[4] = {'Z', 'V', 'T', 'I'};
inline constexpr size_t kAttachTitleHeader = 8;
inline constexpr size_t kMaxAttachedTitle = 1024;
// Entries at and above this size are refused (sizes travel as signed 32-bit values).
inline constexpr uint64_t kMaxEntrySize = 0x80000000u;

// Stored name bytes are ~(byte ^ kNameMask).
inline constexpr uint8_t kNameMask = 0xA7;

// The twelve exchanges that turn the identity into the name-length table.
inline constexpr uint8_t kLengthSwaps[12][2] = {
    {3, 200},  {17, 91},  {28, 240},  {45, 130}, {52, 7},   {66, 181},
    {79, 222}, {101, 13}, {118, 250}, {144, 35}, {163, 88}, {209, 60},
};

enum Compression : uint8_t { kStored = 0, kZlib = 1 };

// The name-length table: identity with the twelve exchanges applied.
constexpr std::array<uint8_t, 256> build_length_table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  for (const auto& s : kLengthSwaps) {
    uint8_t a = t[s[0]];
    t[s[0]] = t[s[1]];
    t[s[1]] = a;
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kLengthTable = build_length_table();

inline size_t decode_length(uint8_t code) {
  return kLengthTable[255 - code];
}
inline uint8_t encode_length(size_t length) {
  for (int j = 0; j < 256; ++j)
    if (kLengthTable[j] == length) return static_cast<uint8_t>(255 - j);
  return 0;
}

inline uint8_t scramble(uint8_t c) {
  return static_cast<uint8_t>(~(c ^ kNameMask));
}
inline uint8_t unscramble(uint8_t c) {
  return static_cast<uint8_t>((~c) ^ kNameMask);
}
inline std::string unscramble_name(const uint8_t* p, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(unscramble(p[i]));
  return s;
}

// A recovery record's length for N stored bytes (8 + 2 per block + the parity block).
inline uint64_t recovery_record_size(uint64_t n) {
  uint64_t blocks = (n + kBlockSize - 1) / kBlockSize;
  return 8 + 2 * blocks + kBlockSize;
}

}  // namespace pack

// File kind codes shared by packs, the loader and the decoders.
enum FileKind : uint8_t {
  kKindOther = 0,
  kKindBmp = 1,
  kKindPng = 2,
  kKindJpg = 3,
  kKindGif = 4,
  kKindWav = 5,
  kKindOgg = 6,
  kKindPsd = 7,
  kKindZcg = 8,
  kKindPsb = 9,
  kKindWebp = 10,
};

// The kind a name's extension gives (case-insensitive); 0 for anything else.
uint8_t kind_from_extension(std::string_view name);

// ASCII-case-insensitive equality that never folds the second byte of a CP932 character.
bool cp932_equal_nocase(std::string_view a, std::string_view b);

// ASCII A-Z lowered; CP932 second bytes untouched; stops at a zero byte.
void lower_case_in_place(std::string& name);

}  // namespace zv
