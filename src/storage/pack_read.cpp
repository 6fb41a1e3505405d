// Lookups and entry reads against the index, and the pure table and recovery routines.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "core/error_codes.h"
#include "platform/mapped_guard.h"
#include "storage/codecs.h"
#include "storage/diag.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage/pack_io.h"

namespace zv {
namespace {

// Held while a pack with a null map pointer is mapped, so two callers of pack_region do not both
// map it.
std::mutex g_map_mutex;

// Written without offset + length, which could overflow. Example: offset 10, length 5, total 12
// gives 5 > 2, so false.
bool region_inside(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

}  // namespace

// Double-checked mapping. The unlocked acquire load serves the common case, and the second load
// under the lock stops a waiting thread from mapping a pack another thread just mapped. map_size
// is written before the release store, so a reader that sees the pointer also sees the size.
bool pack_region(PackFile& p, PackRegion& out) {
  const uint8_t* m = p.map.load(std::memory_order_acquire);
  if (!m) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    m = p.map.load(std::memory_order_acquire);
    if (!m) {
      MappedFile f;
      if (!map_file(p.fs_path, f)) return false;
      p.map_size = f.size;
      p.map.store(f.data, std::memory_order_release);
      m = f.data;
    }
  }
  uint64_t size = p.map_size;
  // A base past the end gives an empty region, so every later bounds check fails.
  out.data = m + (p.base < size ? p.base : size);
  out.size = p.base < size ? size - p.base : 0;
  return true;
}

// Each entry is a 32-bit hash, a length code, the scrambled name, then the kind byte and further
// fixed fields. The walk returns false when an entry's fixed part or name would run past size. The
// offset passed to visit is that of the length code within the table.
bool walk_entry_table(const uint8_t* table, size_t size, uint32_t count,
                      const std::function<void(const TableEntryView&)>& visit) {
  size_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < pack::kEntryFixed) return false;
    const uint8_t* e = table + pos;
    size_t n = pack::decode_length(e[4]);
    if (size - pos - pack::kEntryFixed < n) return false;
    visit({load_u32(e), static_cast<uint32_t>(pos + 4), e + 5, n, e[5 + n]});
    pos += pack::kEntryFixed + n;
  }
  return true;
}

// The record holds the block size, the block count, the low 16 bits of a CRC32 per block and the
// XOR of all blocks, each zero-padded to 1024 bytes. One damaged block can be rebuilt; the final
// murmur2 check decides whether the repair worked.
bool check_and_repair(uint8_t* data, size_t n, uint32_t checksum, const uint8_t* record,
                      size_t record_len) {
  if (murmur2(data, n) == checksum) return true;
  ByteReader r(record, record_len);
  uint32_t parity_size = r.u32();
  uint32_t blocks = r.u32();
  // Only a record that fits the data is used: 1024-byte blocks, one check per block.
  if (!r.ok() || parity_size != pack::kBlockSize ||
      blocks != (n + pack::kBlockSize - 1) / pack::kBlockSize)
    return false;
  const uint8_t* checks = r.bytes(2ull * blocks);
  const uint8_t* parity = r.bytes(pack::kBlockSize);
  if (!checks || !parity) return false;
  uint8_t sum[pack::kBlockSize] = {};
  // Example: n = 2500 gives blocks of 1024, 1024 and 452 bytes. sum[k] is the XOR of every block's
  // byte k, and the short last block adds nothing past 452.
  for (size_t at = 0; at < n; ++at) sum[at % pack::kBlockSize] ^= data[at];
  for (uint32_t j = 0; j < blocks; ++j) {
    size_t start = static_cast<size_t>(j) * pack::kBlockSize;
    size_t len = std::min(pack::kBlockSize, n - start);
    if ((crc32(0, data + start, len) & 0xFFFF) == load_u16(checks + 2 * j)) continue;
    // The other blocks' XOR at k is sum[k] ^ data[start + k], so the repaired byte is
    // data ^ sum ^ parity.
    for (size_t k = 0; k < len; ++k)
      if (parity[k] != sum[k]) data[start + k] ^= static_cast<uint8_t>(sum[k] ^ parity[k]);
  }
  return murmur2(data, n) == checksum;
}

// Returns 2 on a hit, 0 when no entry has the name, and -2 when a candidate's pack cannot be
// mapped. Buckets narrow the range only when build_index made them; otherwise the whole sorted
// list is searched.
int pack_lookup(std::string_view name, PackHit& hit) {
  PackIndex& idx = pack_index();
  uint32_t h = murmur2(name);
  auto first = idx.entries.begin(), last = idx.entries.end();
  if (idx.buckets.size() == pack::kHashBuckets + 1) {
    first = idx.entries.begin() + idx.buckets[h >> 16];
    last = idx.entries.begin() + idx.buckets[(h >> 16) + 1];
  }
  auto it = std::lower_bound(first, last, h,
                             [](const PackIndexEntry& e, uint32_t v) { return e.hash < v; });
  // The length code, the name and the kind byte.
  uint8_t rec[1 + pack::kMaxNameLength + 1];
  char stored[pack::kMaxNameLength];
  // Entries can share a hash, so each candidate's stored name is read from the mapping and
  // compared. A candidate is skipped if its record is cut short by the region end or its copy
  // fails.
  for (; it != last && it->hash == h; ++it) {
    PackRegion r;
    if (!pack_region(*idx.packs[it->pack], r)) return -2;
    uint64_t at = it->name_offset;
    if (at >= r.size) continue;
    size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof rec, r.size - at));
    if (!mapped_copy(rec, r.data + at, got)) continue;
    size_t n = pack::decode_length(rec[0]);
    if (n != name.size() || got < n + 2) continue;  // the kind byte must fit too
    for (size_t i = 0; i < n; ++i) stored[i] = static_cast<char>(pack::unscramble(rec[1 + i]));
    if (!cp932_equal_nocase(std::string_view(stored, n), name)) continue;
    hit.pack = static_cast<int32_t>(it->pack);
    hit.entry = static_cast<int32_t>(it - idx.entries.begin());
    hit.kind = rec[1 + n];
    // The position just past the kind byte, where the fields read by pack_read_entry begin.
    hit.position = static_cast<int64_t>(at + 1 + n + 1);
    return 2;
  }
  return 0;
}

namespace {

// stored_size is used only for zlib entries. offset is measured from the pack base.
struct EntryFields {
  uint8_t compression;
  uint32_t size;
  uint32_t stored_size;
  uint64_t offset;
  uint32_t checksum;
};

// Runs the check over n bytes; the recovery record follows the stored bytes in the pack.
bool verify_bytes(const PackRegion& r, uint8_t* data, size_t n, uint64_t record_at,
                  uint32_t checksum) {
  // Stored bytes that already match, as in read_zlib's copy, need no record. A pack written
  // without recovery has a record with parity size 0, which fails the test below, so the entry
  // counts as damaged.
  if (murmur2(data, n) == checksum) return true;
  uint8_t head[8];
  if (!region_inside(record_at, sizeof head, r.size) ||
      !mapped_copy(head, r.data + record_at, sizeof head))
    return false;
  uint64_t record_len = 8 + 2ull * load_u32(head + 4) + pack::kBlockSize;
  if (load_u32(head) != pack::kBlockSize || record_len != pack::recovery_record_size(n) ||
      !region_inside(record_at, record_len, r.size))
    return false;
  std::vector<uint8_t> record(record_len);
  return mapped_copy(record.data(), r.data + record_at, record.size()) &&
         check_and_repair(data, n, checksum, record.data(), record.size());
}

// Reports the pack path and entry name and gives -2.
int damaged(const PackFile& p, std::string_view name) {
  storage_report(kErrDamagedPackEntry, true, {p.path, name});
  return -2;
}

int read_stored(const PackRegion& r, const PackFile& p, const EntryFields& f,
                std::atomic<uint8_t>* verified, std::string_view name, std::vector<uint8_t>& out) {
  if (!mapped_copy(out.data(), r.data + f.offset, f.size)) return damaged(p, name);
  // Once the bytes have matched their checksum, later reads skip hashing. A repaired read does not
  // set the flag, so it is checked again next time.
  if (verified && verified->load(std::memory_order_relaxed)) return 0;
  if (murmur2(out.data(), f.size) == f.checksum) {
    if (verified) verified->store(1, std::memory_order_relaxed);
    return 0;
  }
  if (!verify_bytes(r, out.data(), f.size, f.offset + f.size, f.checksum)) return damaged(p, name);
  return 0;
}

// One inflate from the mapping, run under the fault guard.
struct Inflate {
  const ZlibComponent* z;
  uint8_t* dst;
  size_t produced;
  const uint8_t* src;
  size_t src_len;
  int result;
};

void run_inflate(void* arg) {
  auto* i = static_cast<Inflate*>(arg);
  i->result = i->z->decompress(i->dst, &i->produced, i->src, i->src_len);
}

// Inflates straight from the mapping. Only damaged data needs its own copy, for the repair.
int read_zlib(const PackRegion& r, const PackFile& p, const EntryFields& f, std::string_view name,
              std::vector<uint8_t>& out) {
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) {
    storage_report(kErrInflateMemory, true, {name});
    return -2;
  }
  const uint8_t* src = r.data + f.offset;
  std::vector<uint8_t> repaired;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // produced starts as the capacity of out and holds the inflated length afterwards.
    Inflate job{&z, out.data(), out.size(), src, f.stored_size, kZDataError};
    // The first attempt reads the mapping; a fault there means the pack changed under us.
    if (!mapped_run(run_inflate, &job)) return damaged(p, name);
    int res = job.result;
    // Success counts only when the output is exactly f.size bytes.
    if (res == kZOk) return job.produced == f.size ? 0 : damaged(p, name);
    if (res == kZBufError) {
      storage_report(kErrInflateBuffer, true, {name});
      return -2;
    }
    if (res != kZDataError) {
      storage_report(kErrInflateMemory, true, {name});
      return -2;
    }
    // The second attempt used repaired bytes, so another data error means damage.
    if (attempt > 0) break;
    try {
      repaired.resize(f.stored_size);
    } catch (const std::bad_alloc&) {
      storage_report(kErrReadMemory, true, {name});
      return -3;
    }
    // The checksum covers the stored zlib bytes, so a copy is verified and repaired with the
    // record that follows them before the second inflate.
    if (!mapped_copy(repaired.data(), src, repaired.size()) ||
        !verify_bytes(r, repaired.data(), repaired.size(), f.offset + f.stored_size, f.checksum))
      break;
    src = repaired.data();
  }
  return damaged(p, name);
}

}  // namespace

// Returns 0 with out holding the entry, or -2 after reporting damage or an inflate failure.
// Returns -3 for a bad pack number, an unmappable pack, an unknown compression or a lack of
// memory. On any failure out is emptied and its memory released.
int pack_read_entry(const PackHit& hit, std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  PackIndex& idx = pack_index();
  if (hit.pack < 0 || static_cast<size_t>(hit.pack) >= idx.packs.size()) return -3;
  PackFile& p = *idx.packs[hit.pack];
  PackRegion r;
  if (!pack_region(p, r)) {
    storage_report(kErrPackOpen, true, {p.path});
    return -3;
  }
  // The tail holds the compression byte, the size, the stored size, a 64-bit data offset and the
  // checksum.
  uint8_t tail[pack::kEntryTail];
  if (hit.position < 0 || !region_inside(hit.position, pack::kEntryTail, r.size) ||
      !mapped_copy(tail, r.data + hit.position, sizeof tail))
    return damaged(p, name);
  EntryFields f{tail[0], load_u32(tail + 1), load_u32(tail + 5), load_u64(tail + 9),
                load_u32(tail + 17)};
  if (f.compression > pack::kZlib) {
    storage_report(kErrPackOpen, true, {p.path});
    return -3;
  }
  // A size the stored bytes cannot give is damage, found before anything is allocated for it.
  bool zlib = f.compression == pack::kZlib;
  uint64_t stored = zlib ? f.stored_size : f.size;
  if (f.size >= pack::kMaxEntrySize || stored >= pack::kMaxEntrySize ||
      !region_inside(f.offset, stored, r.size) || (zlib && f.size > zlib_max_output(stored)))
    return damaged(p, name);
  try {
    out.resize(f.size);
  } catch (const std::bad_alloc&) {
    storage_report(kErrReadMemory, true, {name});
    return -3;
  }
  // The flag is used only when hit.entry indexes the current entries and the flag array exists.
  std::atomic<uint8_t>* verified =
      hit.entry >= 0 && static_cast<size_t>(hit.entry) < idx.entries.size() && idx.verified
          ? &idx.verified[hit.entry]
          : nullptr;
  int res = zlib ? read_zlib(r, p, f, name, out) : read_stored(r, p, f, verified, name, out);
  if (res != 0) {
    out.clear();
    out.shrink_to_fit();
  }
  return res;
}

// Reads with pread rather than from the mapping. The base must lie within the file, and the whole
// table must fit after the header, counted from the base.
bool read_pack_table(const PackFile& p, std::vector<uint8_t>& table) {
  int fd = open_read(p.fs_path);
  if (fd < 0) return false;
  int64_t len = fd_length(fd);
  bool ok = len >= 0 && p.base <= static_cast<uint64_t>(len) &&
            region_inside(pack::kHeaderSize, p.table_size, static_cast<uint64_t>(len) - p.base);
  if (ok) {
    table.resize(p.table_size);
    ok = pread_full(fd, table.data(), table.size(), p.base + pack::kHeaderSize);
  }
  close(fd);
  return ok;
}

// Visits every name in every readable pack in registration order, including names overridden by
// update packs. A pack whose table cannot be read is skipped, and a walk stops at the first entry
// that runs past its table.
void pack_enumerate(const std::function<void(std::string_view name)>& visit) {
  std::vector<uint8_t> table;
  for (auto& pp : pack_index().packs) {
    const PackFile& p = *pp;
    if (!read_pack_table(p, table)) continue;
    walk_entry_table(table.data(), table.size(), p.entry_count, [&](const TableEntryView& e) {
      visit(pack::unscramble_name(e.name, e.name_length));
    });
  }
}

}  // namespace zv
