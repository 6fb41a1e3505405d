/*
 * Finds and reads game files. locate_resource fills a ResourceHandle from the first source that
 * has the name: the preload cache, the compiler files, then packs and loose files in the order
 * packs_first picks. read_resource takes the resource lock and dispatches on the handle's source
 * through read_by_source, either inline or on the file-read thread. resolve_resource first
 * normalises a script name and tries configured extensions. All settings live in one
 * function-local LoaderState, set by the setters before lookups run.
 */
#include "storage/loader.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "storage/codecs.h"
#include "storage/diag.h"
#include "storage/pack.h"
#include "storage/pack_format.h"
#include "storage/pack_io.h"
#include "storage/paths.h"
#include "storage/read_thread.h"

namespace zv {
namespace {

// Names of this length or more would be cut by the request slot; they are refused instead.
constexpr size_t kMaxName = 1023;

struct LoaderState {
  LoaderConfig config;
  std::vector<CompilerFile> compiler_files;
  PreloadLookup preload = nullptr;
  std::string root;
  FileReadThread reader;
  bool use_thread = false;
  const std::atomic<bool>* stop = nullptr;  // reads fail once it is set
};

LoaderState& state() {
  static LoaderState s;
  return s;
}

// Precedence: an explicit root, then the engine's resource folder, then the game folder, then
// "./".
std::string loose_root() {
  const LoaderState& s = state();
  if (!s.root.empty()) return s.root;
  const EngineState& e = engine();
  if (!e.resource_folder.empty()) return e.resource_folder;
  if (!e.game_folder.empty()) return e.game_folder;
  return "./";
}

// An attached pack always puts packs first. Otherwise the mode's config flag decides, and both
// flags default to packs first.
bool packs_first() {
  const PackIndex& idx = pack_index();
  if (idx.attached) return true;
  return idx.packed_mode ? !state().config.loose_first_packed
                         : !state().config.loose_first_development;
}

// pack_lookup's 0 or -2 passes through untouched. Only a hit (2) writes the handle.
int locate_pack(std::string_view name, ResourceHandle& h) {
  PackHit hit;
  int r = pack_lookup(name, hit);
  if (r != 2) return r;
  h.source = kSourcePack;
  h.pack_index = hit.pack;
  h.entry_index = hit.entry;
  h.entry_position = hit.position;
  h.kind = hit.kind;
  return 2;
}

// Returns 0 when the name does not resolve to a path. The kind is only set when derive_kind is
// true.
int locate_loose(std::string_view name, ResourceHandle& h, bool derive_kind) {
  std::string path;
  if (!resolve_game_path(loose_root(), name, path)) return 0;
  h.source = kSourceLoose;
  h.loose_path = std::move(path);
  if (derive_kind) h.kind = kind_from_extension(name);
  return 1;
}

std::string utf8_name(std::string_view name) {
  return cp932_to_utf8(name);
}

// Every failure shows a box and returns -3. h.data may be left resized on failure, and
// read_resource clears it.
int read_loose(ResourceHandle& h, std::string_view name) {
  int fd = open_read(h.loose_path);
  if (fd < 0) {
    storage_message_box(utf8_name(name) + " ファイルを読み込めませんでした。");
    return -3;
  }
  int64_t len = fd_length(fd);
  int r = -3;
  // kMaxEntrySize is 0x80000000, so a 2 GiB file is refused and one byte less is read.
  if (len >= 0 && static_cast<uint64_t>(len) >= pack::kMaxEntrySize) {
    // Sizes travel as signed 32-bit values: a file of 2 GiB or more is refused for its size.
    storage_message_box(utf8_name(name) + " ファイルは 2 GB 以上あるため読み込めません。");
  } else {
    try {
      // resize can throw bad_alloc, which the catch below turns into the out-of-memory box. A
      // negative length (size unknown) falls to the read-error box.
      if (len >= 0) h.data.resize(static_cast<size_t>(len));
      if (len >= 0 && pread_full(fd, h.data.data(), h.data.size(), 0))
        r = 0;
      else
        storage_message_box(utf8_name(name) + " read Error.");
    } catch (const std::bad_alloc&) {
      storage_message_box("メモリ不足のためファイルを読み込めませんでした。");
    }
  }
  close(fd);
  return r;
}

// Rebuilds the PackHit from the fields locate_pack stored in the handle.
int read_pack(ResourceHandle& h, std::string_view name) {
  PackHit hit;
  hit.pack = h.pack_index;
  hit.entry = h.entry_index;
  hit.kind = h.kind;
  hit.position = h.entry_position;
  return pack_read_entry(hit, name, h.data);
}

int read_by_source(ResourceHandle& h, std::string_view name) {
  LoaderState& s = state();
  // A compiler file is copied from memory, and the index is checked against the list first.
  if (h.source == kSourceCompiler) {
    if (h.compiler_file_index < 0 ||
        static_cast<size_t>(h.compiler_file_index) >= s.compiler_files.size())
      return -3;
    try {
      h.data = s.compiler_files[h.compiler_file_index].data;
    } catch (const std::bad_alloc&) {
      storage_report(kErrReadMemory, true, {name});
      return -3;
    }
    return 0;
  }
  // A preload-cache hit has no file bytes to read here.
  if (h.source == kSourceCache) {
    storage_message_box("キャッシュ読み込みエラーです。");
    return -1;
  }
  if (h.source != kSourceLoose && h.source != kSourcePack) return -3;
  auto job = [&]() { return h.source == kSourceLoose ? read_loose(h, name) : read_pack(h, name); };
  // Inline reads check the stop flag themselves. The reader thread was given the flag at start.
  if (s.use_thread) return s.reader.run(job);
  if (s.stop && s.stop->load()) return -3;
  return job();
}

// Drops a leading ':' and '.' segments, and lets '..' remove the segment before it; the name has
// '/' separators.
std::string normalise_components(std::string_view p) {
  // Example: ":/a/./b/../c/" drops ":/", keeps a, skips ".", lets ".." pop b, keeps c, and ends
  // with an empty part, giving "a/c". A leading ".." has nothing to pop and is dropped. The final
  // segment is pushed without the "."/".." checks.
  if (!p.empty() && p[0] == ':') p.remove_prefix(p.size() > 1 && p[1] == '/' ? 2 : 1);
  std::vector<std::string_view> parts;
  size_t i = 0;
  for (;;) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) {
      parts.push_back(p.substr(i));
      break;
    }
    std::string_view c = p.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  // A lone empty part is kept, so "" stays "".
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // one trailing '/'
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out;
}

// Every '\' to '/' (before) or '/' to '\' (after), stepping over second bytes.
void swap_separators(std::string& s, char from, char to) {
  // cp932_char_len steps over two-byte characters, so a second byte equal to the separator is not
  // changed.
  for (size_t i = 0; i < s.size();) {
    size_t n = cp932_char_len(s, i);
    if (n == 1 && s[i] == from) s[i] = to;
    i += n;
  }
}

// Case-insensitive suffix test, true for the first extension that matches.
bool ends_with_any(std::string_view name, std::initializer_list<const char*> exts) {
  for (const char* e : exts) {
    size_t n = std::strlen(e);
    if (name.size() >= n && cp932_equal_nocase(name.substr(name.size() - n), e)) return true;
  }
  return false;
}

}  // namespace

void set_loader_config(const LoaderConfig& config) {
  state().config = config;
}
const LoaderConfig& loader_config() {
  return state().config;
}
void set_compiler_files(std::vector<CompilerFile> files) {
  state().compiler_files = std::move(files);
}
void set_preload_lookup(PreloadLookup lookup) {
  state().preload = lookup;
}
void set_resource_root(std::string utf8_folder) {
  state().root = std::move(utf8_folder);
}

int locate_resource(std::string_view name, ResourceHandle& h, bool derive_kind) {
  LoaderState& s = state();
  h.source = kSourceNone;
  if (s.preload) {
    int group = -1, slot = -1;
    uint8_t kind = 0;
    // The preload callback runs under the cache lock.
    std::lock_guard<std::mutex> lock(cache_lock());
    if (s.preload(name, &group, &slot, &kind)) {
      h.source = kSourceCache;
      h.cache_group = group;
      h.cache_slot = slot;
      h.kind = kind;
      return kSourceCache;
    }
  }
  // Linear case-insensitive scan; the first matching compiler file wins.
  for (size_t i = 0; i < s.compiler_files.size(); ++i) {
    if (!cp932_equal_nocase(s.compiler_files[i].name, name)) continue;
    h.source = kSourceCompiler;
    h.compiler_file_index = static_cast<int32_t>(i);
    if (derive_kind) h.kind = kind_from_extension(name);
    return kSourceCompiler;
  }
  if (packs_first()) {
    int r = locate_pack(name, h);
    // Only "not found" (0) falls back to the other source. A pack that cannot be opened (-2) is
    // returned without trying loose files.
    return r != 0 ? r : locate_loose(name, h, derive_kind);
  }
  int r = locate_loose(name, h, derive_kind);
  return r != 0 ? r : locate_pack(name, h);
}

int read_resource(ResourceHandle& h, std::string_view name, bool report_missing, bool do_lookup) {
  // The whole lookup and read run under the resource lock, so reads are serialised.
  std::lock_guard<std::mutex> lock(resource_lock());
  h.data.clear();
  if (do_lookup) {
    int r = locate_resource(name, h, true);
    if (r <= 0) {
      // 0 means the file is missing; a negative result means a pack could not be opened.
      if (report_missing) storage_report(r == 0 ? kErrMissingFile : kErrPackOpen, true, {name});
      return -1;
    }
  }
  if (read_by_source(h, name) != 0) {
    h.data.clear();
    return -1;
  }
  return 0;
}

int resolve_resource(std::string_view in, std::string& out, ResourceHandle& h, int mode) {
  // The name is cut at its first NUL. It is normalised with '/' separators, lower-cased, then
  // turned back to '\' for lookup.
  std::string name(in.substr(0, in.find('\0')));
  swap_separators(name, '\\', '/');
  name = normalise_components(name);
  lower_case_in_place(name);
  swap_separators(name, '/', '\\');
  out = name;
  if (name.size() > kMaxName) return -1;
  // Maps locate's results: negative gives -1, found gives 0, not found gives 1. out always holds
  // the candidate last tried.
  auto try_name = [&](const std::string& candidate) {
    out = candidate;
    if (candidate.size() > kMaxName) return -1;
    int r = locate_resource(candidate, h, true);
    return r < 0 ? -1 : (r > 0 ? 0 : 1);
  };
  // Example: "BG\Sky" in mode 0 becomes "bg\sky", then tries "bg\sky.png", ".bmp" and so on in
  // image_order until one is found or fails. A name already ending in an image extension,
  // including .zcg and .psd, is tried once as is.
  if (mode == 0 &&
      !ends_with_any(name, {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp", ".zcg", ".psd"})) {
    static const char* kImage[] = {nullptr, ".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
    int r = 1;
    // Codes of 0 or above 6 are skipped. If all are skipped, r stays 1 (not found).
    for (uint8_t code : state().config.image_order) {
      if (code == 0 || code > 6) continue;
      r = try_name(name + kImage[code]);
      if (r != 1) return r;
    }
    return r;
  }
  if (mode == 1 && !ends_with_any(name, {".wav", ".ogg"})) {
    static const char* kSound[] = {nullptr, ".ogg", ".wav"};
    int r = 1;
    for (uint8_t code : state().config.sound_order) {
      if (code == 0 || code > 2) continue;
      r = try_name(name + kSound[code]);
      if (r != 1) return r;
    }
    return r;
  }
  // Mode 9, or a name that already has a matching extension, gets a single lookup.
  return try_name(name);
}

void start_file_read_thread(const std::atomic<bool>* stop, bool own_thread) {
  LoaderState& s = state();
  // Without a given flag, the engine's stop_requested is used. The thread only starts when
  // own_thread is set.
  s.stop = stop ? stop : &engine().stop_requested;
  if (!own_thread) return;
  s.reader.start(s.stop);
  s.use_thread = true;
}

void stop_file_read_thread() {
  LoaderState& s = state();
  if (s.use_thread) s.reader.stop();
  s.use_thread = false;
  s.stop = nullptr;
}

int survey_packs() {
  Components& c = components();
  // Components are loaded only when none of zlib, PNG and Snappy is marked loaded.
  if (!c.zlib.loaded && !c.png.loaded && !c.snappy.loaded) load_components();
  const EngineState& e = engine();
  if (e.attached_pack) use_attached_pack(e.exe_path, e.attached_pack_base);
  std::string folder = e.game_folder.empty() ? std::string("./") : e.game_folder;
  if (survey_pack_folder(folder) != 0) return -1;
  // The index's mode flags are copied into the engine state after the survey.
  if (pack_index().packed_mode) engine().packed_mode = true;
  if (pack_index().attached) engine().attached_pack = true;
  // Save data is always compressed with Snappy: without it the engine cannot start.
  if (!components().snappy.loaded) return -1;
  return 0;
}

bool read_resource(std::string_view name, std::vector<uint8_t>& out) {
  ResourceHandle h;
  std::string resolved;
  // Mode 9 tries no extensions. The lookup done here fills h, so the read below skips its own
  // lookup and does not report a missing name.
  if (resolve_resource(name, resolved, h, 9) != 0) return false;
  if (read_resource(h, resolved, false, false) != 0) return false;
  out = std::move(h.data);
  return true;
}

}  // namespace zv
