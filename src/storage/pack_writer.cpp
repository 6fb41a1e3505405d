/*
 * Builds a pack image in memory. Names are lower-cased, sorted and checked, and entries are
 * compressed where it pays. Then come the header, the entry table, and each entry's bytes followed
 * by its recovery record. Table offsets come from a pass that adds each entry's stored size plus
 * record size, and the data pass writes the same sizes in the same order, so the two agree. It
 * also builds the attach block read by probe_attached_pack.
 */
#include "storage/pack_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "common/byte_writer.h"
#include "common/hash.h"
#include "storage/pack_format.h"

namespace zv {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A zlib stream of data when it saves at least 1/32 of the size; empty otherwise.
std::vector<uint8_t> try_compress(const std::vector<uint8_t>& data, int level, bool forced) {
  // forced is true for compression mode 1. Otherwise the stream is kept only if smaller than size
  // - size/32; for example, 3200 bytes must compress below 3100. An empty result means the entry
  // is stored as is.
  std::vector<uint8_t> out;
  if (data.empty() && !forced) return out;
  std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(level));
  if (!c) return out;
  out.resize(libdeflate_zlib_compress_bound(c.get(), data.size()));
  size_t n = libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  if (!forced && (n == 0 || n >= data.size() - data.size() / 32)) out.clear();
  return out;
}

}  // namespace

// The layout read back by check_and_repair is the block size, the block count, the low 16 bits of
// each block's CRC32, then the XOR of all blocks. n = 0 gives no checks and a parity block of
// zeros.
std::vector<uint8_t> make_recovery_record(const uint8_t* data, size_t n) {
  size_t blocks = (n + pack::kBlockSize - 1) / pack::kBlockSize;
  ByteWriter w;
  w.u32(pack::kBlockSize);
  w.u32(static_cast<uint32_t>(blocks));
  std::vector<uint8_t> parity(pack::kBlockSize, 0);
  for (size_t j = 0; j < blocks; ++j) {
    size_t start = j * pack::kBlockSize;
    size_t len = std::min(pack::kBlockSize, n - start);
    w.u16(static_cast<uint16_t>(crc32(0, data + start, len) & 0xFFFF));
    for (size_t k = 0; k < len; ++k) parity[k] ^= data[start + k];
  }
  w.raw(parity.data(), parity.size());
  return std::move(w.bytes());
}

// pack_offset counts from the start of this block to the pack.
std::vector<uint8_t> make_attach_block(uint32_t pack_offset, bool screen_saver) {
  ByteWriter w;
  w.raw(pack::kAttachMagic, 4);
  w.u32(pack_offset);
  w.u32(screen_saver ? 1 : 0);
  return std::move(w.bytes());
}

std::vector<uint8_t> make_attach_block_with_title(bool screen_saver, std::string_view title_id) {
  // A title over the limit yields an empty vector. An empty title gives the bare block with the
  // pack right after it.
  if (title_id.size() > pack::kMaxAttachedTitle) return {};
  size_t record = title_id.empty() ? 0 : pack::kAttachTitleHeader + title_id.size();
  std::vector<uint8_t> out =
      make_attach_block(static_cast<uint32_t>(pack::kAttachBlockSize + record), screen_saver);
  if (record == 0) return out;
  ByteWriter w;
  w.raw(pack::kAttachTitleMagic, 4);
  w.u32(static_cast<uint32_t>(title_id.size()));
  w.raw(reinterpret_cast<const uint8_t*>(title_id.data()), title_id.size());
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  return out;
}

bool build_pack(std::vector<PackSource> entries, const PackWriteOptions& options,
                std::vector<uint8_t>& out, std::string& error) {
  // entries arrives by value, so lower-casing and sorting leave the caller's list unchanged. After
  // lower-casing, names equal without case are equal byte for byte, so the sort places duplicates
  // next to each other for the check below.
  for (auto& e : entries) lower_case_in_place(e.name);
  std::sort(entries.begin(), entries.end(),
            [](const PackSource& a, const PackSource& b) { return a.name < b.name; });
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackSource& e = entries[i];
    if (e.name.empty() || e.name.size() > pack::kMaxNameLength) {
      error = "name length must be 1 to 255 bytes: " + e.name;
      return false;
    }
    if (e.data.size() >= pack::kMaxEntrySize) {
      error = "entry too large: " + e.name;
      return false;
    }
    if (i > 0 && cp932_equal_nocase(entries[i - 1].name, e.name)) {
      error = "duplicate name: " + e.name;
      return false;
    }
  }
  // Stored bytes of each entry, in order.
  std::vector<std::vector<uint8_t>> stored(entries.size());
  std::vector<uint8_t> mode(entries.size(), pack::kStored);
  uint64_t table_size = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackSource& e = entries[i];
    if (e.compression != 0) {
      stored[i] = try_compress(e.data, options.level, e.compression == 1);
      if (!stored[i].empty()) mode[i] = pack::kZlib;
    }
    table_size += pack::kEntryFixed + e.name.size();
  }
  // Header fields are 32-bit, so the table size with the header, and the entry count, must each
  // fit.
  if (table_size > 0xFFFFFFFFull - pack::kHeaderSize || entries.size() > 0xFFFFFFFFull) {
    error = "entry table too large";
    return false;
  }
  ByteWriter w;
  w.raw(pack::kMagic, 4);
  w.u32(pack::kWriteVersion);
  w.u32(static_cast<uint32_t>(entries.size()));
  w.u32(static_cast<uint32_t>(table_size));
  for (int i = 0; i < 16; ++i) w.u8(0);
  uint64_t data_at = pack::kHeaderSize + table_size;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackSource& e = entries[i];
    const std::vector<uint8_t>& bytes = mode[i] == pack::kZlib ? stored[i] : e.data;
    w.u32(murmur2(e.name));
    w.u8(pack::encode_length(e.name.size()));
    for (char c : e.name) w.u8(pack::scramble(static_cast<uint8_t>(c)));
    w.u8(kind_from_extension(e.name));
    w.u8(mode[i]);
    w.u32(static_cast<uint32_t>(e.data.size()));
    // 0 for stored entries, whose length the reader takes from the size field.
    w.u32(mode[i] == pack::kZlib ? static_cast<uint32_t>(bytes.size()) : 0);
    w.u64(data_at);
    w.u32(murmur2(bytes.data(), bytes.size()));
    // Without recovery, an 8-byte empty record follows each entry. The reader rejects it, so
    // damage there is reported rather than repaired.
    data_at += bytes.size() + (options.recovery ? pack::recovery_record_size(bytes.size()) : 8);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<uint8_t>& bytes = mode[i] == pack::kZlib ? stored[i] : entries[i].data;
    w.raw(bytes.data(), bytes.size());
    if (options.recovery) {
      std::vector<uint8_t> rec = make_recovery_record(bytes.data(), bytes.size());
      w.raw(rec.data(), rec.size());
    } else {
      w.u32(0);  // no record: parity size 0
      w.u32(0);
    }
  }
  out = std::move(w.bytes());
  return true;
}

}  // namespace zv
