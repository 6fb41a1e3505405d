// Save files (.sd) and their records, as pure readers and writers on byte buffers. A save file is
// a 16-byte header ("ZVSD", version 480, block count, table size 1024), a table of 1024 block
// offsets by data number (DNO), and blocks: a u32 DNO followed by one record. A record is a
// 12-byte header (kind, 1, variable number, stored size S, unpacked size U) and S payload bytes.
//
// Every reader checks each count, length and offset against the bytes it was given before it
// allocates or reads. Results are 0, a six-digit error code (core/error_codes.h), or one of the
// SaveFault values below for the failures the commands show in a message box.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::save {

inline constexpr uint32_t kMagic = 0x4453565A;  // "ZVSD"
inline constexpr uint32_t kVersion = 480;
inline constexpr uint32_t kTableEntries = 1024;
inline constexpr uint32_t kHeaderBytes = 16;
inline constexpr uint32_t kFirstBlock = kHeaderBytes + 4 * kTableEntries;  // 4112
inline constexpr int kMaxDno = 1024;
inline constexpr int kImagesDno = 1024;    // where the memory images are packed
inline constexpr int kImageMaxDno = 1022;  // a memory image holds DNOs 1 to 1022
inline constexpr int kMemoryImages = 500;
inline constexpr uint32_t kRecordHeaderBytes = 12;
inline constexpr uint32_t kBlockHeadBytes = 4 + kRecordHeaderBytes;
inline constexpr uint32_t kLayerAttributeBytes = 1680;
inline constexpr uint32_t kLayerPrefixBytes = 8 + kLayerAttributeBytes;
inline constexpr uint32_t kMaxValueBytes = 40000000;  // B of one variable
inline constexpr uint32_t kMaxSavedText = 4096;       // longer texts mark a suspicious save
inline constexpr int kMaxSavedWidth = 8192;
// Pixel bytes of one layer record (8192 x 8192), and of one memory image: bounds checked before
// anything is allocated.
inline constexpr uint64_t kMaxLayerPixelBytes = uint64_t{8192} * 8192 * 4;
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
// The largest variable data: type, n, 8 sizes, B and the values.
inline constexpr uint64_t kMaxVariableData = 12 + 4 * 8 + uint64_t{kMaxValueBytes};

enum RecordKind : uint8_t { kVariableRecord = 0, kLayerRecord = 1, kGroupRecord = 2 };

// Failures the commands show as a message box rather than an error report.
enum SaveFault : int {
  kSaveNoMemory = -1,        // an allocation failed
  kSaveInflateFailed = -2,   // a zlib payload did not inflate to U bytes
  kSaveSnappyFailed = -3,    // a Snappy payload did not expand to U bytes
  kSaveBadDno = -4,          // a block of the file on disk has a DNO outside 1 to 1024
  kSaveSuspiciousText = -5,  // a saved text longer than 4096 bytes
  kSaveImagesFailed = -6,    // the packed memory images could not be restored
  kSaveCompressFailed = -7,  // compression ran out of memory
  kSaveTooWide = -8,         // a layer picture wider than 8192
};

struct RecordHeader {
  uint8_t kind = 0;
  uint16_t var_number = 0;
  uint32_t stored = 0;    // S
  uint32_t unpacked = 0;  // U
};
// p holds at least kRecordHeaderBytes.
RecordHeader read_record_header(const uint8_t* p);
void write_record_header(std::vector<uint8_t>& out, const RecordHeader& h);

// ---- Records --------------------------------------------------------------------------------

// A variable or one element as the writer sees it (the caller's arrays; texts CP932). A single
// element has dim_count 0 and count 1.
struct VariableView {
  uint32_t type = 0;  // 1 integer, 2 real, 3 text
  int dim_count = 0;
  const uint32_t* dims = nullptr;
  size_t count = 0;
  const int64_t* ints = nullptr;
  const double* reals = nullptr;
  const std::string* texts = nullptr;
};
// A kind-0 record: the variable data, Snappy-compressed. 0, kErrSaveTooLarge (values past
// kMaxValueBytes could never be loaded back) or kSaveCompressFailed.
int variable_record(uint16_t number, const VariableView& v, std::vector<uint8_t>& record);
// A kind-2 record holding the given kind-0 records back to back.
int group_record(const std::vector<std::vector<uint8_t>>& records, std::vector<uint8_t>& record);

// Layer pictures are deflated as zlib streams by one of two coders. libdeflate's level 12 gives
// records about 12 % smaller for 2.5 to 3.6 times the time of zlib's level 9 (bench/saves); a save
// is made while the player waits, so zlib 9 is the one used.
enum class LayerCoder : uint8_t { Zlib9, Deflate12 };
inline constexpr LayerCoder kLayerCoder = LayerCoder::Zlib9;
// A kind-1 record of a width x height BGRA picture (rows top-down, no padding). 0,
// kErrSaveLayerData (negative or too large sizes) or kSaveCompressFailed.
int layer_record(int32_t width, int32_t height, const uint8_t* pixels, std::vector<uint8_t>& record,
                 LayerCoder coder = kLayerCoder);

// The record of the packed memory images: images[i] holds image i's filled bytes (empty when
// the image is empty); each is deflated at level 1.
struct ImageView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
int memory_images_record(const std::array<ImageView, kMemoryImages>& images,
                         std::vector<uint8_t>& record);

// Decoded variable data. For a single element dim_count is 0 and count 1.
struct VariableData {
  uint32_t type = 0;
  int dim_count = 0;
  uint32_t dims[8] = {};
  size_t count = 0;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;
};
// Expands and checks a kind-0 payload (S bytes at payload): the type is 1 to 3 and n at most 8
// (else kErrSaveDamaged), B at most 40,000,000 (kErrSaveTooLarge), B equals 8 per element or the
// texts fill it exactly, the text count equals the element count, and U is exactly the expanded
// size (kSaveSnappyFailed when the stream does not expand to it).
int decode_variable(const RecordHeader& h, const uint8_t* payload, VariableData& out);

struct LayerData {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;  // the whole expanded payload
  const uint8_t* pixels() const { return bytes.data() + kLayerPrefixBytes; }
};
// Expands and checks a kind-1 payload: it begins with 1680 (kErrSaveLayerData), the sizes are
// not negative, P = width x height x 4 without overflow and U = 1688 + P (kErrSaveLayerData),
// the width is at most 8192 (kSaveTooWide), and the stream inflates to exactly U bytes
// (kSaveInflateFailed).
int decode_layer(const RecordHeader& h, const uint8_t* payload, LayerData& out);

// The inner records of a group payload; each lies wholly inside the payload and is of kind 0
// (kErrSaveDamaged).
struct InnerRecord {
  RecordHeader header;
  const uint8_t* payload = nullptr;
};
int split_group(const RecordHeader& h, const uint8_t* payload, std::vector<InnerRecord>& out);

// Expands the packed memory images into images[0..499] (resized to their filled lengths).
// kSaveImagesFailed on any fault: a length outside the payload, an oversized image, a stream
// that does not inflate to its length, or sums that disagree with S and U.
int decode_memory_images(const RecordHeader& h, const uint8_t* payload,
                         std::array<std::vector<uint8_t>, kMemoryImages>& images);

// ---- Files ----------------------------------------------------------------------------------

struct SaveTable {
  uint32_t count = 0;
  uint32_t offsets[kTableEntries] = {};
};
// Checks magic (kErrSaveMagic, also for fewer than 4 bytes) and version (kErrSaveVersion), then
// reads the table (kErrSaveDamaged when the file ends inside it).
int read_table(const uint8_t* data, size_t size, SaveTable& out);
// The block of dno: kErrSaveNoBlock for an empty entry, kErrSaveDamaged for a block head that
// does not lie inside a file of file_size bytes.
int block_offset(const SaveTable& t, int dno, uint64_t file_size, uint64_t& offset);
// Reads the 16-byte block head at p (the stored DNO must be dno) and checks that S bytes follow
// within `room` bytes after the head (kErrSaveDamaged).
int read_block_head(const uint8_t* p, int dno, uint64_t room, RecordHeader& h);

// A filled slot: its record bytes (without the DNO).
struct SlotRef {
  int dno = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};
// A new save image: header, table, and the slots in DNO order from offset 4112 (slots must be
// sorted by DNO, each 1 to 1024). kErrSaveTooLarge when the image would pass 4 GiB.
int build_save(const std::vector<SlotRef>& slots, std::vector<uint8_t>& out);
// The image of an existing save with the slots written into it. Without a slot whose DNO the
// old file already holds, the slots are appended to the old bytes. Otherwise every old block
// is walked from offset 4112: blocks with a filled slot are replaced by it, the others copied,
// and the remaining slots appended. The old file is checked whole first: magic and version,
// every table offset and (when rewriting) every block inside the file, with a DNO of 1 to 1024
// (kSaveBadDno, *bad_dno set). The old bytes are never changed.
int merge_save(const uint8_t* old, size_t size, const std::vector<SlotRef>& slots,
               std::vector<uint8_t>& out, int* bad_dno = nullptr);

// ---- Names ----------------------------------------------------------------------------------

// The file name of a script's save name (CP932): ASCII letters lower-cased, '/' read as '\',
// refused when longer than 32 bytes (kErrSaveNameLength) or holding '\' (kErrSaveNameSlash);
// ".sd" is appended unless it ends in it (any case).
int save_file_name(std::string_view name, std::string& out);

}  // namespace zv::save
