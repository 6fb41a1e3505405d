// The survey and the combined index.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "storage/diag.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage/pack_io.h"

namespace zv {
namespace {

// The one index shared by every survey and lookup. reset_pack_index empties it and
// survey_pack_folder fills it again.
PackIndex g_index;
// Set by use_attached_pack and kept across resets. While g_use_attached is true, each survey
// registers only the pack at g_attached_base inside g_attached_exe instead of walking folders.
std::string g_attached_exe;
uint64_t g_attached_base = 0;
bool g_use_attached = false;

// Shown in a message box when a pack table cannot be read or walked.
constexpr char kSurveyFailed[] = "パックファイルの調査に失敗しました。";

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower_ascii_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

// 1-9 for "updateN.zpf" (any case), else 0.
int update_number(std::string_view file_name) {
  // Example: "Update3.ZPF" lowers to "update3.zpf", eleven characters, and gives 3. "update10.zpf"
  // has twelve characters, gives 0 and is surveyed as an ordinary pack.
  std::string l = lower_ascii_copy(file_name);
  if (l.size() == 11 && l.compare(0, 6, "update") == 0 && l[6] >= '1' && l[6] <= '9' &&
      l.compare(7, 4, ".zpf") == 0)
    return l[6] - '0';
  return 0;
}

// A folder waiting in the breadth-first queue. depth is 1 for the game folder itself, and shown is
// the lower-cased CP932 path with backslashes used in reports.
struct Folder {
  std::string fs_path;  // ends in '/'
  std::string shown;    // ".", ".\pac"
  int depth;
};

// An unreadable folder gives an empty list, so it is treated as empty rather than as an error.
std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  // Sorted so surveys (and duplicate reports) do not depend on the file system's order.
  std::sort(names.begin(), names.end());
  return names;
}

// Reads the header of a candidate pack and appends it. 1 registered, 0 ignored (not a pack),
// -1 after a report.
int register_pack(const std::string& fs_path, const std::string& shown, uint64_t base,
                  bool update) {
  // The header is read at base: a 4-byte magic, then the version, entry count and table size as
  // 32-bit values. A file without the magic returns 0 with no report, so stray .zpf files are
  // skipped.
  int fd = open_read(fs_path);
  if (fd < 0) {
    storage_report(kErrPackOpen, true, {shown});
    return -1;
  }
  uint8_t head[16];
  bool read = pread_full(fd, head, sizeof head, base);
  if (!read || std::memcmp(head, pack::kMagic, 4) != 0) {
    close(fd);
    return 0;
  }
  close(fd);
  uint32_t version = load_u32(head + 4);
  uint32_t count = load_u32(head + 8);
  if (version < pack::kMinVersion) {
    storage_report(kErrPackVersion, true, {shown});
    return -1;
  }
  if (g_index.packs.size() >= static_cast<size_t>(pack::kMaxPacks)) {
    storage_report(kErrTooManyPacks, true, {pack::kMaxPacks});
    return -1;
  }
  // Counts accumulate over every registered pack, so the limit applies to their sum, not to one
  // pack.
  g_index.total_entries += count;
  if (g_index.total_entries > pack::kMaxEntries) {
    storage_report(kErrTooManyPackEntries, true, {static_cast<int>(pack::kMaxEntries)});
    return -1;
  }
  // The whole file stays mapped for later reads through pack_region. The table itself is read
  // separately by read_pack_table in build_index.
  MappedFile m;
  if (!map_file(fs_path, m)) {
    storage_report(kErrPackOpen, true, {shown});
    return -1;
  }
  auto p = std::make_unique<PackFile>();
  p->path = shown;
  p->fs_path = fs_path;
  p->base = base;
  p->entry_count = count;
  p->table_size = load_u32(head + 12);
  p->update = update;
  p->map_size = m.size;
  p->map.store(m.data);
  g_index.packs.push_back(std::move(p));
  return 1;
}

// Ordinary packs are registered as they are found. updateN.zpf files wait in slot and are
// registered afterwards in ascending N, so they follow every ordinary pack and override its
// entries in build_index. Without limits.descend, the only folder entered is one named "pac" (any
// case) directly inside the game folder.
int walk_folders(const std::string& game_folder, const SurveyLimits& limits) {
  // slot[n] holds the file-system path and shown path of updateN.zpf. A later name with the same
  // N, such as "update1.zpf" sorted after "Update1.zpf", replaces the earlier one.
  std::string slot[pack::kUpdateSlots + 1][2];
  std::deque<Folder> queue;
  queue.push_back({game_folder, ".", 1});
  // The game folder counts as the first folder, so with max_folders 1 any subfolder that is
  // entered fails the survey.
  int folders = 1;
  while (!queue.empty()) {
    Folder f = std::move(queue.front());
    queue.pop_front();
    for (const std::string& name : list_folder(f.fs_path)) {
      std::string fs = f.fs_path + name;
      struct stat st;
      if (stat(fs.c_str(), &st) != 0) continue;
      // For example, "Data.ZPF" inside "pac" becomes ".\pac\data.zpf".
      std::string shown = f.shown + "\\" + utf8_to_cp932(name);
      lower_case_in_place(shown);
      if (S_ISDIR(st.st_mode)) {
        // Rejected folders are skipped before the limit checks, so they never count toward
        // max_folders or max_depth.
        bool enter = limits.descend ? limits.descend(name, f.depth)
                                    : (f.depth <= 1 && lower_ascii_copy(name) == "pac");
        if (!enter) continue;
        if (folders >= limits.max_folders) {
          storage_report(kErrTooManyFolders, true);
          return -1;
        }
        if (f.depth + 1 > limits.max_depth) {
          storage_report(kErrFoldersTooDeep, true);
          return -1;
        }
        ++folders;
        queue.push_back({fs + "/", shown, f.depth + 1});
        continue;
      }
      if (!S_ISREG(st.st_mode) || name.size() < 4 ||
          lower_ascii_copy(name.substr(name.size() - 4)) != ".zpf")
        continue;
      if (int n = update_number(name)) {
        slot[n][0] = fs;
        slot[n][1] = shown;
      } else if (register_pack(fs, shown, 0, false) < 0) {
        return -1;
      }
    }
  }
  for (int n = 1; n <= pack::kUpdateSlots; ++n)
    if (!slot[n][0].empty() && register_pack(slot[n][0], slot[n][1], 0, true) < 0) return -1;
  return 0;
}

// Entries recorded so far, chained by hash for the duplicate check.
struct DuplicateCheck {
  // Indexes are stored plus one so that 0 ends a chain.
  std::unordered_map<uint32_t, uint32_t> head;  // hash -> latest entry + 1
  std::vector<uint32_t> next;                   // entry -> earlier entry + 1 with that hash
  std::vector<std::pair<const uint8_t*, uint8_t>> name;  // scrambled name and its length
  // 1 while the entry is current, 0 once an update pack holds the same name. Indexes follow the
  // order in which build_index pushes entries into its own list.
  std::vector<uint8_t> alive;
};

// Names are unscrambled and compared with ASCII letters folded.
bool same_name(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
  if (an != bn) return false;
  return cp932_equal_nocase(pack::unscramble_name(a, an), pack::unscramble_name(b, bn));
}

// Adds one entry; -1 after reporting an ordinary duplicate.
int check_duplicate(DuplicateCheck& dc, const TableEntryView& e, bool update) {
  // The index this entry gets, equal to the number added before it, which keeps alive aligned with
  // build_index's list.
  uint32_t self = static_cast<uint32_t>(dc.alive.size());
  auto [it, fresh] = dc.head.try_emplace(e.hash, 0);
  // Walks earlier entries with the same hash, newest first. Dead ones are skipped, so a name
  // overridden by update1 and again by update2 is only compared with its current copy.
  for (uint32_t i = it->second; i != 0; i = dc.next[i - 1]) {
    uint32_t other = i - 1;
    if (!dc.alive[other]) continue;
    auto [on, ol] = dc.name[other];
    if (!same_name(on, ol, e.name, e.name_length)) continue;
    // Example: two ordinary packs both holding "bg\a.png" fail the survey. An update pack holding
    // it marks the earlier entry dead and keeps its own.
    if (!update) {
      storage_report(kErrDuplicatePackEntry, true, {pack::unscramble_name(e.name, e.name_length)});
      return -1;
    }
    dc.alive[other] = 0;
  }
  dc.next.push_back(it->second);
  it->second = self + 1;
  dc.name.emplace_back(e.name, static_cast<uint8_t>(e.name_length));
  dc.alive.push_back(1);
  return 0;
}

// Reads each pack's table in registration order and records every entry with its pack and the
// offset of its length code from the pack base. It drops entries overridden by update packs and
// sorts the rest by hash, pack and offset. For a large index it also builds prefix counts over the
// top 16 bits of the hash.
int build_index() {
  std::vector<PackIndexEntry> all;
  all.reserve(static_cast<size_t>(g_index.total_entries));
  DuplicateCheck dc;
  // Every table stays in memory until the index is built: the duplicate check compares names in
  // them across packs.
  std::vector<std::vector<uint8_t>> tables(g_index.packs.size());
  for (size_t p = 0; p < g_index.packs.size(); ++p) {
    PackFile& pf = *g_index.packs[p];
    if (!read_pack_table(pf, tables[p])) {
      storage_message_box(kSurveyFailed);
      return -1;
    }
    const uint8_t* table = tables[p].data();
    int dup = 0;
    bool inside =
        walk_entry_table(table, pf.table_size, pf.entry_count, [&](const TableEntryView& e) {
          if (dup < 0) return;
          // A pack containing "zvbin\zvcfg.zbn" switches the index into packed mode.
          if (e.name_length == 15 &&
              cp932_equal_nocase(pack::unscramble_name(e.name, 15), "zvbin\\zvcfg.zbn"))
            g_index.packed_mode = true;
          dup = check_duplicate(dc, e, pf.update);
          all.push_back({e.hash, static_cast<uint32_t>(p),
                         static_cast<uint32_t>(pack::kHeaderSize + e.offset)});
        });
    if (dup < 0) return -1;
    if (!inside) {
      storage_message_box(kSurveyFailed);
      return -1;
    }
  }
  g_index.entries.clear();
  g_index.entries.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (dc.alive[i]) g_index.entries.push_back(all[i]);
  // One verified flag per surviving entry, indexed by the position after the sort below, which is
  // what hit.entry holds.
  g_index.verified = std::make_unique<std::atomic<uint8_t>[]>(g_index.entries.size());
  // Entries with equal hashes stay in pack registration order, so a lookup tries them in that
  // order.
  std::sort(g_index.entries.begin(), g_index.entries.end(),
            [](const PackIndexEntry& a, const PackIndexEntry& b) {
              if (a.hash != b.hash) return a.hash < b.hash;
              if (a.pack != b.pack) return a.pack < b.pack;
              return a.name_offset < b.name_offset;
            });
  // A small index is searched whole: its buckets would cost more to build than they save.
  g_index.buckets.clear();
  if (g_index.entries.size() < pack::kBucketedEntries) return 0;
  g_index.buckets.assign(pack::kHashBuckets + 1, 0);
  // Counting at top+1 and then prefix-summing leaves buckets[b]..buckets[b+1] as the range for top
  // bits b. Example: top bits 0, 0, 2 give counts 0,2,0,1 and sums 0,2,2,3.
  for (const PackIndexEntry& e : g_index.entries) ++g_index.buckets[(e.hash >> 16) + 1];
  for (size_t b = 1; b < g_index.buckets.size(); ++b) g_index.buckets[b] += g_index.buckets[b - 1];
  return 0;
}

}  // namespace

PackIndex& pack_index() {
  return g_index;
}

// Each mapping is exchanged for nullptr before unmapping, so a later pack_region call maps the
// file again. The packs stay registered.
void release_pack_files() {
  for (auto& p : g_index.packs) {
    MappedFile m{p->map.exchange(nullptr), p->map_size};
    unmap_file(m);
    p->map_size = 0;
  }
}

// The attached-pack choice made by use_attached_pack is left as it is.
void reset_pack_index() {
  release_pack_files();
  g_index.packs.clear();
  g_index.entries.clear();
  g_index.entries.shrink_to_fit();
  g_index.verified.reset();
  g_index.buckets.clear();
  g_index.total_entries = 0;
  g_index.packed_mode = false;
  g_index.attached = false;
}

namespace {

// The title record between the block and the pack, when the space there holds one whole.
void read_attached_title(int fd, uint64_t block_at, uint32_t pack_offset, std::string& out) {
  // room is the pack offset counted from the block start, so it covers the block and anything
  // between the block and the pack.
  const uint64_t room = pack_offset;
  constexpr uint64_t kFirst = pack::kAttachBlockSize + pack::kAttachTitleHeader;
  uint8_t head[pack::kAttachTitleHeader];
  if (room < kFirst || !pread_full(fd, head, sizeof head, block_at + pack::kAttachBlockSize) ||
      std::memcmp(head, pack::kAttachTitleMagic, 4) != 0) {
    return;
  }
  uint32_t len = load_u32(head + 4);
  // Example: make_attach_block_with_title with a 10-byte title stores a pack offset of block plus
  // header plus 10, so room - kFirst is 10 and the title is read exactly. Any other length leaves
  // out unchanged.
  if (len == 0 || len > pack::kMaxAttachedTitle || len > room - kFirst) return;
  std::string id(len, '\0');
  if (pread_full(fd, id.data(), len, block_at + kFirst)) out = std::move(id);
}

}  // namespace

// res_value is the attach block's offset in the executable. The values 0 and 4, an offset equal to
// the file length, an unreadable block or a wrong magic leave present false. The pack base is the
// block offset plus the pack offset stored in the block.
AttachedPack probe_attached_pack(const std::string& exe_path, uint32_t res_value) {
  AttachedPack out;
  int fd = open_read(exe_path);
  if (fd < 0) return out;
  int64_t len = fd_length(fd);
  uint8_t block[pack::kAttachBlockSize];
  if (res_value != 4 && res_value != 0 && len > 0 && static_cast<uint64_t>(len) != res_value &&
      pread_full(fd, block, sizeof block, res_value) &&
      std::memcmp(block, pack::kAttachMagic, 4) == 0) {
    out.present = true;
    out.base = static_cast<uint64_t>(res_value) + load_u32(block + 4);
    out.screen_saver = load_u32(block + 8) != 0;
    read_attached_title(fd, res_value, load_u32(block + 4), out.title_id);
  }
  close(fd);
  return out;
}

// An empty path turns attached mode off for later surveys.
void use_attached_pack(const std::string& exe_path, uint64_t base) {
  g_use_attached = !exe_path.empty();
  g_attached_exe = exe_path;
  g_attached_base = base;
}

// Returns -1 after the failing step has reported, leaving the index partly filled until the next
// reset.
int survey_pack_folder(const std::string& game_folder, const SurveyLimits& limits) {
  reset_pack_index();
  // An empty folder means the current directory. A trailing '/' is added so names can be appended
  // directly.
  std::string folder = game_folder.empty() ? "./" : game_folder;
  if (folder.back() != '/') folder += '/';
  if (g_use_attached) {
    g_index.attached = true;
    g_index.packed_mode = true;
    g_index.attached_exe = g_attached_exe;
    g_index.attached_base = g_attached_base;
    // Attached mode always sets packed mode and registers a single non-update pack at its base
    // inside the executable.
    if (register_pack(g_attached_exe, "\x01", g_attached_base, false) < 0) return -1;
  } else if (walk_folders(folder, limits) < 0) {
    return -1;
  }
  return build_index();
}

}  // namespace zv
