/*
 * Implements the zvpack tool: create packs a folder's files, list and verify read a pack through
 * parse_pack and unpack_entry, extract writes entries under a folder after checking each name, and
 * attach appends an attach block and a pack to an engine executable. The first word of the
 * executable's zv_res section records where the appended data starts. zvpack_main parses the
 * options, then runs one command; commands return 0 on success and 1 on failure with messages on
 * the error stream, and command-line mistakes return 2. Output files from create and attach go
 * through a temporary file that is renamed into place.
 */
#include "zvpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "common/hash.h"
#include "common/project_title.h"
#include "storage/codecs.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage/pack_io.h"
#include "storage/pack_writer.h"
#include "storage/paths.h"

namespace zv {
namespace {

// Printed with --help and after every command-line error.
constexpr char kUsage[] =
    "usage: zvpack create OUT.zpf FOLDER [--no-recovery] [--store] [--level N]\n"
    "       zvpack list PACK\n"
    "       zvpack verify PACK\n"
    "       zvpack extract PACK FOLDER\n"
    "       zvpack attach ENGINE PACK OUT [--title-id ID | --project FILE.zvp] [--screen-saver]\n"
    "       zvpack --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "create   packs every file below FOLDER (names relative to it) into OUT.zpf\n"
    "  --no-recovery  leave out the recovery records that let the engine mend one damaged\n"
    "                 block of an entry (smaller pack)\n"
    "  --store        store every entry as it is, without zlib compression\n"
    "  --level N      zlib compression level, 1 (fastest) to 12 (smallest); default 9\n"
    "list     one line per entry: kind code, compression, size, stored size, name\n"
    "verify   checks every entry's name hash, checksum and size; exit status 1 on a problem\n"
    "extract  writes every entry below FOLDER (names that would leave it are refused)\n"
    "attach   writes OUT: the ENGINE executable with PACK attached, a self-contained game\n"
    "  --title-id ID       store the game's title identifier in OUT, so that it runs without\n"
    "                      --title-id\n"
    "  --project FILE.zvp  store the title_id of this project file\n"
    "  --screen-saver      OUT starts in screen-saver mode\n"
    "\n"
    "exit status: 0 success, 1 failure (messages on stderr), 2 bad command line\n";

// Reads the whole file at its current length; false when opening, measuring or reading fails,
// leaving errno from the failing call for the caller's message.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  int fd = open_read(path);
  if (fd < 0) return false;
  int64_t len = fd_length(fd);
  bool ok = len >= 0;
  if (ok) {
    out.resize(static_cast<size_t>(len));
    ok = pread_full(fd, out.data(), out.size(), 0);
  }
  close(fd);
  return ok;
}

// Retries writes cut off by EINTR and continues after short writes; a write that returns 0 counts
// as failure so the loop cannot spin.
bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes through a temporary file and renames it into place.
bool write_file(const std::string& path, const std::vector<uint8_t>& data, mode_t mode) {
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write_all(fd, data.data(), data.size());
  ok = (close(fd) == 0) && ok;
  // The mode given to open is reduced by the process umask, so it is set again explicitly; attach
  // depends on this for the 0755 of an executable.
  if (ok) ok = fchmodat(AT_FDCWD, tmp.c_str(), mode, 0) == 0;
  // The rename happens only after the full write and close succeeded, so a failure leaves any
  // existing file at path untouched and the temporary is removed.
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Every regular file below folder, as paths relative to it, sorted.
bool collect_files(const std::string& folder, const std::string& rel,
                   std::vector<std::string>& out) {
  // folder ends in '/' and rel is empty or ends in '/', so plain concatenation forms the path; a
  // subfolder that cannot be opened fails the whole listing.
  DIR* d = opendir((folder + rel).c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  // Names are sorted per folder by byte value, so the same tree always gives the same order.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    struct stat st;
    std::string r = rel + n;
    // stat follows symbolic links, so linked files and folders are included; names whose stat
    // fails are skipped, and kinds other than folders and regular files are ignored.
    if (stat((folder + r).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!collect_files(folder, r + "/", out)) return false;
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(r);
    }
  }
  return true;
}

std::string with_slash(std::string folder) {
  // Returned whole for the empty name: GCC 12 at -O3 warns (-Wrestrict) on assigning "." and
  // appending to it here.
  if (folder.empty()) return "./";
  // Guarantees the trailing '/' that plain concatenation of relative names relies on.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Pack names are stored in CP932; this gives their UTF-8 form for messages.
std::string shown(const std::string& cp932_name) {
  return cp932_to_utf8(cp932_name);
}

// Reads the pack and parses it at offset 0, printing the reason on err when either step fails.
bool load_pack(const std::string& path, std::vector<uint8_t>& file,
               std::vector<PackedEntry>& entries, FILE* err) {
  std::string error;
  if (!read_file(path, file)) {
    std::fprintf(err, "zvpack: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!parse_pack(file, 0, entries, error)) {
    std::fprintf(err, "zvpack: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Creates the folders of rel below root, refusing symbolic links on the way.
bool make_parents(const std::string& root, const std::vector<std::string>& parts) {
  // Walks every component except the last, which is the file name: for parts {"a", "b", "c.txt"}
  // it makes root/a and root/a/b. lstat is used so an existing symbolic link, even one to a
  // folder, fails instead of being followed.
  std::string path = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += parts[i];
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (mkdir(path.c_str(), 0755) != 0) {
      return false;
    }
    path += '/';
  }
  return true;
}

// The entry name as components under the target folder; false for names that would leave it.
bool extraction_parts(const std::string& cp932_name, std::vector<std::string>& parts) {
  std::string utf8;
  cp932_to_utf8(cp932_name, utf8);
  // Backslashes count as separators, so a name written with backslashes splits into the same
  // components as with slashes.
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  // Absolute names and names with a drive letter such as "C:" are refused before splitting.
  if (utf8.empty() || utf8[0] == '/' || (utf8.size() >= 2 && utf8[1] == ':')) return false;
  parts.clear();
  size_t i = 0;
  // The bound includes size() so a trailing slash yields an empty last component and is refused;
  // "a//b" fails on the empty middle part and "x/../y" on "..".
  while (i <= utf8.size()) {
    size_t j = utf8.find('/', i);
    if (j == std::string::npos) j = utf8.size();
    std::string c = utf8.substr(i, j - i);
    // An embedded NUL is refused because the path handed to the C calls would end there.
    if (c.empty() || c == "." || c == ".." || c.find('\0') != std::string::npos) return false;
    parts.push_back(c);
    i = j + 1;
  }
  return !parts.empty();
}

}  // namespace

// Reads the header at base, so a pack appended to a larger file can be read in place; the entry
// table follows the header directly. entries is cleared first and may hold the entries read so far
// when false is returned.
bool parse_pack(const std::vector<uint8_t>& file, uint64_t base, std::vector<PackedEntry>& entries,
                std::string& error) {
  entries.clear();
  ByteReader r(file.data(), file.size());
  if (!r.seek(base) || !r.has(pack::kHeaderSize) || std::memcmp(r.cursor(), pack::kMagic, 4) != 0) {
    error = "not a pack archive";
    return false;
  }
  r.skip(4);
  uint32_t version = r.u32();
  uint32_t count = r.u32();
  uint32_t table_size = r.u32();
  r.skip(16);
  // Only versions older than kMinVersion are refused; newer ones are read with the same layout.
  if (version < pack::kMinVersion) {
    error = "format version " + std::to_string(version) + " is too old";
    return false;
  }
  // bytes yields null when table_size runs past the file's end.
  const uint8_t* table = r.bytes(table_size);
  if (!table) {
    error = "entry table runs past the end of the file";
    return false;
  }
  bool inside = walk_entry_table(table, table_size, count, [&](const TableEntryView& v) {
    ByteReader t(table, table_size);
    t.seek(v.offset + 1 + v.name_length + 1);
    PackedEntry e;
    e.name = pack::unscramble_name(v.name, v.name_length);
    e.hash = v.hash;
    e.kind = v.kind;
    // The fields after the name: compression (1 byte), size, stored size, offset (8 bytes) and
    // checksum.
    e.compression = t.u8();
    e.size = t.u32();
    e.stored_size = t.u32();
    e.offset = t.u64();
    e.checksum = t.u32();
    entries.push_back(std::move(e));
  });
  if (!inside) {
    error = "entry table is shorter than its entries";
    return false;
  }
  return true;
}

// The entry's offset counts from base. The stored bytes are checked against the checksum; on a
// mismatch the recovery data expected right after them is handed to check_and_repair, and repaired
// is set when that mends them. Stored entries are returned as they are; zlib entries are inflated
// into exactly size bytes.
bool unpack_entry(const std::vector<uint8_t>& file, uint64_t base, const PackedEntry& e,
                  std::vector<uint8_t>& out, bool& repaired, std::string& error) {
  repaired = false;
  // When base lies past the file's end, total is 0 and every entry fails the bounds test.
  uint64_t total = file.size() > base ? file.size() - base : 0;
  // For a zlib entry the bytes in the file are stored_size long; otherwise they are size long.
  uint64_t n = e.compression == pack::kZlib ? e.stored_size : e.size;
  if (e.compression > pack::kZlib) {
    error = "unknown compression " + std::to_string(e.compression);
    return false;
  }
  // Comparing n with total minus offset, after offset is known not to exceed total, keeps the sum
  // from overflowing.
  if (e.size >= pack::kMaxEntrySize || n >= pack::kMaxEntrySize || e.offset > total ||
      n > total - e.offset) {
    error = "stored bytes lie outside the file";
    return false;
  }
  // Refuses a declared size larger than zlib_max_output allows for n stored bytes, before a buffer
  // of that size is allocated.
  if (e.compression == pack::kZlib && e.size > zlib_max_output(n)) {
    error = "declares more than its stored bytes can inflate to";
    return false;
  }
  std::vector<uint8_t> stored(file.begin() + (base + e.offset),
                              file.begin() + (base + e.offset + n));
  if (murmur2(stored.data(), stored.size()) != e.checksum) {
    uint64_t rec = e.offset + n;
    // Null when the stored bytes end exactly at total or beyond it, so no recovery data can
    // follow.
    const uint8_t* record = rec <= total ? file.data() + base + rec : nullptr;
    if (!record ||
        !check_and_repair(stored.data(), stored.size(), e.checksum, record, total - rec)) {
      error = "damaged and not repairable";
      return false;
    }
    repaired = true;
  }
  if (e.compression == pack::kStored) {
    out = std::move(stored);
    return true;
  }
  out.assign(e.size, 0);
  size_t produced = out.size();
  int r = zlib_decompress_libdeflate(out.data(), &produced, stored.data(), stored.size());
  // The output buffer is exactly size bytes, so a buffer error means the data inflates to more
  // than that; any other failure or a shorter result is reported as not inflating to its size.
  if (r != kZOk || produced != e.size) {
    error = r == kZBufError ? "inflates to more than its size" : "does not inflate to its size";
    return false;
  }
  return true;
}

// Each file name is converted to CP932 and normalised; any name without a CP932 form, any
// unreadable file or a build failure aborts the whole pack with status 1 and nothing is written.
int zvpack_create(const std::string& out_path, const std::string& folder_in,
                  const CreateOptions& options, FILE* err) {
  std::string folder = with_slash(folder_in);
  std::vector<std::string> files;
  if (!collect_files(folder, "", files)) {
    std::fprintf(err, "zvpack: cannot list %s\n", folder.c_str());
    return 1;
  }
  std::vector<PackSource> sources;
  for (const std::string& rel : files) {
    PackSource s;
    if (!utf8_to_cp932(rel, s.name)) {
      std::fprintf(err, "zvpack: %s: name has no CP932 form\n", rel.c_str());
      return 1;
    }
    cp932_normalise_name(s.name);
    if (!read_file(folder + rel, s.data)) {
      std::fprintf(err, "zvpack: cannot read %s\n", (folder + rel).c_str());
      return 1;
    }
    // Without --store the compression chosen by PackSource's default is kept.
    if (options.store_only) s.compression = 0;
    sources.push_back(std::move(s));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  PackWriteOptions w;
  w.recovery = options.recovery;
  w.level = options.level;
  if (!build_pack(std::move(sources), w, bytes, error)) {
    std::fprintf(err, "zvpack: %s\n", error.c_str());
    return 1;
  }
  if (!write_file(out_path, bytes, 0644)) {
    std::fprintf(err, "zvpack: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

int zvpack_list(const std::string& pack_path, FILE* out, FILE* err) {
  std::vector<uint8_t> file;
  std::vector<PackedEntry> entries;
  if (!load_pack(pack_path, file, entries, err)) return 1;
  std::fprintf(out, "%4s %-5s %10s %10s %s\n", "kind", "comp", "size", "stored", "name");
  for (const PackedEntry& e : entries)
    std::fprintf(out, "%4u %-5s %10u %10u %s\n", e.kind, e.compression ? "zlib" : "store", e.size,
                 e.compression ? e.stored_size : e.size, shown(e.name).c_str());
  return 0;
}

// A name-hash mismatch, an entry that cannot be unpacked and an entry that needed repair each
// count as a problem, so one entry can add two; any problem gives exit status 1.
int zvpack_verify(const std::string& pack_path, FILE* out, FILE* err) {
  std::vector<uint8_t> file;
  std::vector<PackedEntry> entries;
  if (!load_pack(pack_path, file, entries, err)) return 1;
  int bad = 0;
  for (const PackedEntry& e : entries) {
    std::vector<uint8_t> data;
    std::string error;
    bool repaired = false;
    // The hash is over the name as stored, in CP932.
    if (murmur2(e.name) != e.hash) {
      std::fprintf(out, "%s: name hash does not match (never found)\n", shown(e.name).c_str());
      ++bad;
    }
    if (!unpack_entry(file, 0, e, data, repaired, error)) {
      std::fprintf(out, "%s: %s\n", shown(e.name).c_str(), error.c_str());
      ++bad;
    } else if (repaired) {
      std::fprintf(out, "%s: one damaged block, repairable\n", shown(e.name).c_str());
      ++bad;
    }
  }
  std::fprintf(out, "%zu entries, %d with problems\n", entries.size(), bad);
  return bad ? 1 : 0;
}

int zvpack_extract(const std::string& pack_path, const std::string& folder_in, FILE* err) {
  std::vector<uint8_t> file;
  std::vector<PackedEntry> entries;
  if (!load_pack(pack_path, file, entries, err)) return 1;
  std::string root = with_slash(folder_in);
  // The result is ignored so an existing folder is fine; a real failure shows up when the entries
  // are written.
  mkdir(root.c_str(), 0755);
  int status = 0;
  // A refused name, a damaged entry or a failed write is reported and the loop moves on; status
  // becomes 1 but the other entries are still written.
  for (const PackedEntry& e : entries) {
    std::vector<std::string> parts;
    std::vector<uint8_t> data;
    std::string error;
    bool repaired;
    if (!extraction_parts(e.name, parts)) {
      std::fprintf(err, "zvpack: %s: refused, the name leaves the target folder\n",
                   shown(e.name).c_str());
      status = 1;
      continue;
    }
    if (!unpack_entry(file, 0, e, data, repaired, error)) {
      std::fprintf(err, "zvpack: %s: %s\n", shown(e.name).c_str(), error.c_str());
      status = 1;
      continue;
    }
    std::string path = root;
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
    int fd = -1;
    if (make_parents(root, parts))
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write_all(fd, data.data(), data.size());
    if (fd >= 0) ok = (close(fd) == 0) && ok;
    if (!ok) {
      std::fprintf(err, "zvpack: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}

// The output is the engine's bytes, the attach block and the pack bytes, in that order; the first
// word of zv_res is set to the engine's length, which is where the attach block starts.
int zvpack_attach(const std::string& engine_path, const std::string& pack_path,
                  const std::string& out_path, bool screen_saver, FILE* err,
                  const std::string& title_id) {
  std::vector<uint8_t> exe, packed;
  std::vector<PackedEntry> entries;
  if (!read_file(engine_path, exe)) {
    std::fprintf(err, "zvpack: cannot read %s\n", engine_path.c_str());
    return 1;
  }
  if (!load_pack(pack_path, packed, entries, err)) return 1;
  uint64_t at, len;
  if (!find_elf_section(exe, "zv_res", at, len) || len < 4) {
    std::fprintf(err, "zvpack: %s has no zv_res section\n", engine_path.c_str());
    return 1;
  }
  // An engine that already carries a pack is cut back to its own length first.
  uint32_t value = load_u32(exe.data() + at);
  // Treated as already attached only when the stored word is not 4, points past the word itself
  // and inside the file, and kAttachMagic sits there; the engine is then cut at that offset before
  // the new block goes on.
  if (value != 4 && value >= at + 4 && value < exe.size() && value + 4 <= exe.size() &&
      std::memcmp(exe.data() + value, pack::kAttachMagic, 4) == 0)
    exe.resize(value);
  // The offset is stored as a 32-bit word, so an engine of 4 GiB or more cannot be attached.
  if (exe.size() > 0xFFFFFFFFu) {
    std::fprintf(err, "zvpack: %s is too large\n", engine_path.c_str());
    return 1;
  }
  store_u32(exe.data() + at, static_cast<uint32_t>(exe.size()));
  std::vector<uint8_t> block = make_attach_block_with_title(screen_saver, title_id);
  // An empty block means the title identifier was longer than kMaxAttachedTitle.
  if (block.empty()) {
    std::fprintf(err, "zvpack: the title identifier is longer than %zu bytes\n",
                 pack::kMaxAttachedTitle);
    return 1;
  }
  exe.insert(exe.end(), block.begin(), block.end());
  exe.insert(exe.end(), packed.begin(), packed.end());
  if (!write_file(out_path, exe, 0755)) {
    std::fprintf(err, "zvpack: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

namespace {

// Prints the reason and the usage text on stderr and gives exit status 2.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "zvpack: %s\n%sTry 'zvpack --help'.\n", why.c_str(), kUsage);
  return 2;
}

// A whole number in [lo, hi]; false otherwise.
bool parse_int(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  // Rejects the empty string, trailing characters, overflow and values outside the range: "9x"
  // fails on the trailing x, and "13" against 1 to 12 fails the range.
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || errno || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// The title_id line of a project file (the value as the compiler reads it, quotes aside).
bool project_title(const std::string& path, std::string& id, FILE* err) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes)) {
    std::fprintf(err, "zvpack: cannot read %s\n", path.c_str());
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  // project_file_title_id finds the title_id line in the project file's text.
  if (project_file_title_id(text, id)) return true;
  std::fprintf(err, "zvpack: %s has no title_id line\n", path.c_str());
  return false;
}

}  // namespace

int zvpack_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("a command is needed");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::puts("zvpack " ZV_VERSION);
    return 0;
  }
  const std::string& cmd = args[0];
  // Options after the command; the rest are its operands.
  CreateOptions o;
  bool saver = false;
  std::string title_id, project;
  std::vector<std::string> operands;
  // Options are recognised only after the command; anything not starting with "--", including
  // "-x", is an operand, and an option that belongs to another command is an error.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and advances i past it; null when the option
    // is last.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    bool for_create = cmd == "create", for_attach = cmd == "attach";
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      operands.push_back(a);
    } else if (for_create && a == "--no-recovery") {
      o.recovery = false;
    } else if (for_create && a == "--store") {
      o.store_only = true;
    } else if (for_create && a == "--level") {
      const std::string* v = value();
      if (!v || !parse_int(*v, 1, 12, o.level))
        return usage_error("--level needs a whole number from 1 to 12");
    } else if (for_attach && a == "--screen-saver") {
      saver = true;
    } else if (for_attach && (a == "--title-id" || a == "--project")) {
      const std::string* v = value();
      if (!v || v->empty()) return usage_error(a + " needs a value");
      (a == "--title-id" ? title_id : project) = *v;
    } else {
      return usage_error("'" + a + "' is not an option of '" + cmd + "'");
    }
  }
  auto want = [&](size_t n) { return operands.size() == n; };
  if (cmd == "create" && want(2)) return zvpack_create(operands[0], operands[1], o, stderr);
  if (cmd == "list" && want(1)) return zvpack_list(operands[0], stdout, stderr);
  if (cmd == "verify" && want(1)) return zvpack_verify(operands[0], stdout, stderr);
  if (cmd == "extract" && want(2)) return zvpack_extract(operands[0], operands[1], stderr);
  if (cmd == "attach" && want(3)) {
    // Checked only after all options are read, so the order of the two options on the command line
    // does not matter.
    if (!title_id.empty() && !project.empty())
      return usage_error("give --title-id or --project, not both");
    if (!project.empty() && !project_title(project, title_id, stderr)) return 1;
    // Only a warning: the attach still goes ahead without a stored title identifier.
    if (title_id.empty())
      std::fprintf(stderr,
                   "zvpack: no title identifier stored (--title-id or --project); the game will "
                   "need --title-id to run\n");
    return zvpack_attach(operands[0], operands[1], operands[2], saver, stderr, title_id);
  }
  // Separates a known command with the wrong number of operands from an unknown command, for the
  // message.
  bool known =
      cmd == "create" || cmd == "list" || cmd == "verify" || cmd == "extract" || cmd == "attach";
  return usage_error(known ? "wrong number of operands for '" + cmd + "'"
                           : "unknown command '" + cmd + "'");
}

}  // namespace zv
