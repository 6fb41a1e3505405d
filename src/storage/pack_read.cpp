// Lookups and entry reads against the index, and the pure table and recovery routines.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "storage/codecs.h"
#include "storage/diag.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage/pack_io.h"

namespace zv {
namespace {

std::mutex g_map_mutex;

bool region_inside(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

}  // namespace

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
  out.data = m + (p.base < size ? p.base : size);
  out.size = p.base < size ? size - p.base : 0;
  return true;
}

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
  char stored[pack::kMaxNameLength];
  for (; it != last && it->hash == h; ++it) {
    PackRegion r;
    if (!pack_region(*idx.packs[it->pack], r)) return -2;
    uint64_t at = it->name_offset;
    if (at >= r.size) continue;
    size_t n = pack::decode_length(r.data[at]);
    if (n != name.size() || r.size - at - 1 < n + 1) continue;  // the kind byte must fit too
    for (size_t i = 0; i < n; ++i)
      stored[i] = static_cast<char>(pack::unscramble(r.data[at + 1 + i]));
    if (!cp932_equal_nocase(std::string_view(stored, n), name)) continue;
    hit.pack = static_cast<int32_t>(it->pack);
    hit.entry = static_cast<int32_t>(it - idx.entries.begin());
    hit.kind = r.data[at + 1 + n];
    hit.position = static_cast<int64_t>(at + 1 + n + 1);
    return 2;
  }
  return 0;
}

namespace {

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
  if (murmur2(data, n) == checksum) return true;
  if (!region_inside(record_at, 8, r.size)) return false;
  const uint8_t* record = r.data + record_at;
  uint64_t record_len = 8 + 2ull * load_u32(record + 4) + pack::kBlockSize;
  if (load_u32(record) != pack::kBlockSize || record_len != pack::recovery_record_size(n) ||
      !region_inside(record_at, record_len, r.size))
    return false;
  return check_and_repair(data, n, checksum, record, record_len);
}

int read_stored(const PackRegion& r, const PackFile& p, const EntryFields& f,
                std::atomic<uint8_t>* verified, std::string_view name, std::vector<uint8_t>& out) {
  const uint8_t* src = r.data + f.offset;
  if (f.size) std::memcpy(out.data(), src, f.size);
  if (verified && verified->load(std::memory_order_relaxed)) return 0;
  if (murmur2(out.data(), f.size) == f.checksum) {
    if (verified) verified->store(1, std::memory_order_relaxed);
    return 0;
  }
  if (!verify_bytes(r, out.data(), f.size, f.offset + f.size, f.checksum)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  return 0;
}

// Inflates straight from the mapping. Only damaged data needs its own copy, for the repair.
int read_zlib(const PackRegion& r, const PackFile& p, const EntryFields& f, std::string_view name,
              std::vector<uint8_t>& out) {
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) {
    storage_report(106010, true, {name});
    return -2;
  }
  const uint8_t* src = r.data + f.offset;
  std::vector<uint8_t> repaired;
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t produced = out.size();
    int res = z.decompress(out.data(), &produced, src, f.stored_size);
    if (res == kZOk) {
      if (produced == f.size) return 0;
      storage_report(104100, true, {p.path, name});
      return -2;
    }
    if (res == kZBufError) {
      storage_report(900040, true, {name});
      return -2;
    }
    if (res != kZDataError) {
      storage_report(106010, true, {name});
      return -2;
    }
    if (attempt > 0) break;
    try {
      repaired.assign(src, src + f.stored_size);
    } catch (const std::bad_alloc&) {
      storage_report(104030, true, {name});
      return -3;
    }
    if (!verify_bytes(r, repaired.data(), repaired.size(), f.offset + f.stored_size, f.checksum))
      break;
    src = repaired.data();
  }
  storage_report(104100, true, {p.path, name});
  return -2;
}

}  // namespace

int pack_read_entry(const PackHit& hit, std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  PackIndex& idx = pack_index();
  if (hit.pack < 0 || static_cast<size_t>(hit.pack) >= idx.packs.size()) return -3;
  PackFile& p = *idx.packs[hit.pack];
  PackRegion r;
  if (!pack_region(p, r)) {
    storage_report(901040, true, {p.path});
    return -3;
  }
  if (hit.position < 0 || !region_inside(hit.position, pack::kEntryTail, r.size)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  const uint8_t* tail = r.data + hit.position;
  EntryFields f{tail[0], load_u32(tail + 1), load_u32(tail + 5), load_u64(tail + 9),
                load_u32(tail + 17)};
  if (f.compression > pack::kZlib) {
    storage_report(901040, true, {p.path});
    return -3;
  }
  // A size the stored bytes cannot give is damage, found before anything is allocated for it.
  bool zlib = f.compression == pack::kZlib;
  uint64_t stored = zlib ? f.stored_size : f.size;
  if (f.size >= pack::kMaxEntrySize || stored >= pack::kMaxEntrySize ||
      !region_inside(f.offset, stored, r.size) || (zlib && f.size > zlib_max_output(stored))) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  try {
    out.resize(f.size);
  } catch (const std::bad_alloc&) {
    storage_report(104030, true, {name});
    return -3;
  }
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

void pack_enumerate(const std::function<void(std::string_view name)>& visit) {
  for (auto& pp : pack_index().packs) {
    PackFile& p = *pp;
    PackRegion r;
    if (!pack_region(p, r) || !region_inside(pack::kHeaderSize, p.table_size, r.size)) continue;
    walk_entry_table(
        r.data + pack::kHeaderSize, p.table_size, p.entry_count,
        [&](const TableEntryView& e) { visit(pack::unscramble_name(e.name, e.name_length)); });
  }
}

}  // namespace zv
