// Pack archives: the survey of the game folder, the combined in-memory index sorted by name
// hash, lookups by name and reads of entries (inflate, checksum and one-block repair).
// The index is built once by the start-up thread and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct PackFile {
  std::string path;     // as reported: ".\pac\name.zpf" lower-cased (CP932), or "\x01"
  std::string fs_path;  // where it is opened (UTF-8 file-system path)
  uint64_t base = 0;    // start of the pack inside its file
  uint32_t entry_count = 0;
  uint32_t table_size = 0;
  bool update = false;  // updateN.zpf: its entries replace earlier ones of the same name
  // The whole file, mapped at registration (again on first use after release_pack_files), for
  // lookups and entry reads. Every access to it goes through platform/mapped_guard.h, so a file
  // that shrinks under the mapping gives a failed read, not a fault. The length is written
  // before the pointer is published.
  std::atomic<const uint8_t*> map{nullptr};
  uint64_t map_size = 0;
};

// The bytes of one pack (from its base to the end of its file).
struct PackRegion {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};
// Maps the pack if it is not mapped; false when its file cannot be opened or mapped.
bool pack_region(PackFile& pack, PackRegion& out);

// One index record: 12 bytes, no names.
struct PackIndexEntry {
  uint32_t hash;
  uint32_t pack;
  uint32_t name_offset;  // offset of the name-length byte from the start of its pack
};

struct PackIndex {
  std::vector<std::unique_ptr<PackFile>> packs;
  std::vector<PackIndexEntry> entries;  // sorted by hash
  // Where the entries whose hash has the top 16 bits b start: buckets[b] up to buckets[b + 1].
  // A lookup searches only its bucket, a few entries instead of the whole index. Empty for a
  // small index, which is searched whole.
  std::vector<uint32_t> buckets;
  // One flag per entry: its stored bytes have passed the checksum once. The packs are mapped
  // read-only and do not change under the engine, so a stored entry read again is not hashed
  // again. Damaged entries (repaired or not) are never marked.
  std::unique_ptr<std::atomic<uint8_t>[]> verified;
  int64_t total_entries = 0;  // every registered entry, disabled duplicates included
  bool packed_mode = false;
  bool attached = false;
  std::string attached_exe;  // the executable holding the attached pack
  uint64_t attached_base = 0;
};

PackIndex& pack_index();
// Unmaps every pack and empties the index (start of a survey; tests).
void reset_pack_index();
// Unmaps every pack; each is mapped again by path on its next use. Only while no read runs.
void release_pack_files();

// The block behind the executable that points to an attached pack.
struct AttachedPack {
  bool present = false;
  bool screen_saver = false;
  uint64_t base = 0;     // where the pack starts in the executable
  std::string title_id;  // the title identifier stored beside the pack; empty when none
};
// Given the executable and its ZV_RES value (its length without attachment), finds the block.
AttachedPack probe_attached_pack(const std::string& exe_path, uint32_t res_value);
// Makes the next survey register only the attached pack inside exe_path.
void use_attached_pack(const std::string& exe_path, uint64_t base);

// Survey hooks; the defaults are the engine's: only a "pac" folder directly under the game folder
// is entered.
struct SurveyLimits {
  int max_folders = 1000;
  int max_depth = 32;
  std::function<bool(std::string_view name, int parent_depth)> descend;
};

// Surveys game_folder (UTF-8 path) and builds the index. 0, or -1 after a report.
int survey_pack_folder(const std::string& game_folder, const SurveyLimits& limits = {});

// A lookup's result.
struct PackHit {
  int32_t pack = -1;
  int32_t entry = -1;
  uint8_t kind = 0;
  int64_t position = 0;  // the byte after the kind byte, relative to the pack's start
};

// name must be in lookup form. 2 found, 0 not found, -2 a pack with a matching hash cannot be
// opened.
int pack_lookup(std::string_view name, PackHit& hit);

// Reads the entry found by pack_lookup into out. 0, -2 damaged or undecodable (reported),
// -3 unopenable or out of memory (reported). requested_name appears in reports.
int pack_read_entry(const PackHit& hit, std::string_view requested_name, std::vector<uint8_t>& out);

// A pack's entry table, read whole from its file; false when the file cannot be read or holds no
// such table.
bool read_pack_table(const PackFile& pack, std::vector<uint8_t>& table);

// Every entry name of every pack, in pack order and table order (disabled duplicates included).
void pack_enumerate(const std::function<void(std::string_view name)>& visit);

// ---- Pure routines over bytes (used by the survey and the reader; fuzzed) ----

struct TableEntryView {
  uint32_t hash;
  uint32_t offset;  // of the name-length byte, within the table
  const uint8_t* name;
  size_t name_length;
  uint8_t kind;
};
// Walks count entries; false when an entry's fixed fields or name would leave the table.
bool walk_entry_table(const uint8_t* table, size_t size, uint32_t count,
                      const std::function<void(const TableEntryView&)>& visit);

// The check and repair of n stored bytes against checksum with a recovery record of record_len
// bytes (starting with P and B). True when the bytes (repaired or not) match the checksum.
bool check_and_repair(uint8_t* data, size_t n, uint32_t checksum, const uint8_t* record,
                      size_t record_len);

}  // namespace zv
