// Lookups and entry reads against the index, and the pure table and recovery routines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::mutex g_open_mutex;

// The pack's descriptor, opened on first use and kept; -1 when it cannot be opened.
int pack_fd(PackFile& p) {
  int fd = p.fd.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  std::lock_guard<std::mutex> lock(g_open_mutex);
  fd = p.fd.load(std::memory_order_acquire);
  if (fd < 0) {
    fd = open_read(p.fs_path);
    if (fd >= 0) p.fd.store(fd, std::memory_order_release);
  }
  return fd;
}

// Length of the pack region of its file (0 when unknown).
uint64_t pack_length(const PackFile& p, int fd) {
  int64_t len = fd_length(fd);
  return (len > 0 && static_cast<uint64_t>(len) > p.base) ? static_cast<uint64_t>(len) - p.base : 0;
}

// Reads the stored name at the entry in one read; false when it does not fit the pack.
bool read_stored_name(int fd, const PackFile& p, uint32_t name_offset, std::string& name,
                      uint8_t& kind) {
  uint8_t buf[1 + pack::kMaxNameLength + 1];
  ssize_t got;
  do {
    got = pread(fd, buf, sizeof buf, static_cast<off_t>(p.base + name_offset));
  } while (got < 0 && errno == EINTR);
  if (got < 1) return false;
  size_t n = pack::decode_length(buf[0]);
  if (static_cast<size_t>(got) < n + 2) return false;  // a name running past the end of the file
  name = pack::unscramble_name(buf + 1, n);
  kind = buf[1 + n];
  return true;
}

bool region_inside(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

}  // namespace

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
  auto it = std::lower_bound(idx.entries.begin(), idx.entries.end(), h,
                             [](const PackIndexEntry& e, uint32_t v) { return e.hash < v; });
  std::string stored;
  for (; it != idx.entries.end() && it->hash == h; ++it) {
    PackFile& p = *idx.packs[it->pack];
    int fd = pack_fd(p);
    if (fd < 0) return -2;
    uint8_t kind = 0;
    if (!read_stored_name(fd, p, it->name_offset, stored, kind)) continue;
    if (!cp932_equal_nocase(stored, name)) continue;
    hit.pack = static_cast<int32_t>(it->pack);
    hit.entry = static_cast<int32_t>(it - idx.entries.begin());
    hit.kind = kind;
    hit.position = static_cast<int64_t>(it->name_offset) + 1 + stored.size() + 1;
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

// Runs the check over n bytes; the recovery record follows them in the pack.
bool verify_bytes(int fd, const PackFile& p, uint64_t total, uint8_t* data, size_t n,
                  uint64_t record_at, uint32_t checksum) {
  if (murmur2(data, n) == checksum) return true;
  uint8_t head[8];
  if (!region_inside(record_at, 8, total) || !pread_full(fd, head, 8, p.base + record_at))
    return false;
  uint64_t record_len = 8 + 2ull * load_u32(head + 4) + pack::kBlockSize;
  if (load_u32(head) != pack::kBlockSize || record_len != pack::recovery_record_size(n) ||
      !region_inside(record_at, record_len, total))
    return false;
  std::vector<uint8_t> record(record_len);
  if (!pread_full(fd, record.data(), record.size(), p.base + record_at)) return false;
  return check_and_repair(data, n, checksum, record.data(), record.size());
}

int read_stored(int fd, const PackFile& p, uint64_t total, const EntryFields& f,
                std::string_view name, std::vector<uint8_t>& out) {
  if (!pread_full(fd, out.data(), f.size, p.base + f.offset) ||
      !verify_bytes(fd, p, total, out.data(), f.size, f.offset + f.size, f.checksum)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  return 0;
}

int read_zlib(int fd, const PackFile& p, uint64_t total, const EntryFields& f,
              std::string_view name, std::vector<uint8_t>& out) {
  std::vector<uint8_t> packed;
  try {
    packed.resize(f.stored_size);
  } catch (const std::bad_alloc&) {
    storage_report(104030, true, {name});
    return -3;
  }
  if (!pread_full(fd, packed.data(), packed.size(), p.base + f.offset)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) {
    storage_report(106010, true, {name});
    return -2;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t produced = out.size();
    int r = z.decompress(out.data(), &produced, packed.data(), packed.size());
    if (r == kZOk) {
      if (produced == f.size) return 0;
      storage_report(104100, true, {p.path, name});
      return -2;
    }
    if (r == kZBufError) {
      storage_report(900040, true, {name});
      return -2;
    }
    if (r != kZDataError) {
      storage_report(106010, true, {name});
      return -2;
    }
    if (attempt > 0 || !verify_bytes(fd, p, total, packed.data(), packed.size(),
                                     f.offset + f.stored_size, f.checksum))
      break;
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
  int fd = pack_fd(p);
  if (fd < 0) {
    storage_report(901040, true, {p.path});
    return -3;
  }
  uint64_t total = pack_length(p, fd);
  uint8_t tail[pack::kEntryTail];
  if (hit.position < 0 || !region_inside(hit.position, sizeof tail, total) ||
      !pread_full(fd, tail, sizeof tail, p.base + hit.position)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  EntryFields f{tail[0], load_u32(tail + 1), load_u32(tail + 5), load_u64(tail + 9),
                load_u32(tail + 17)};
  if (f.compression > pack::kZlib) {
    storage_report(901040, true, {p.path});
    return -3;
  }
  uint64_t stored = f.compression == pack::kZlib ? f.stored_size : f.size;
  if (f.size >= pack::kMaxEntrySize || stored >= pack::kMaxEntrySize ||
      !region_inside(f.offset, stored, total)) {
    storage_report(104100, true, {p.path, name});
    return -2;
  }
  try {
    out.resize(f.size);
  } catch (const std::bad_alloc&) {
    storage_report(104030, true, {name});
    return -3;
  }
  int r = f.compression == pack::kZlib ? read_zlib(fd, p, total, f, name, out)
                                       : read_stored(fd, p, total, f, name, out);
  if (r != 0) {
    out.clear();
    out.shrink_to_fit();
  }
  return r;
}

void pack_enumerate(const std::function<void(std::string_view name)>& visit) {
  for (auto& pp : pack_index().packs) {
    PackFile& p = *pp;
    int fd = pack_fd(p);
    if (fd < 0) continue;
    std::vector<uint8_t> table(p.table_size);
    if (!pread_full(fd, table.data(), table.size(), p.base + pack::kHeaderSize)) continue;
    walk_entry_table(table.data(), table.size(), p.entry_count, [&](const TableEntryView& e) {
      visit(pack::unscramble_name(e.name, e.name_length));
    });
  }
}

}  // namespace zv
