/*
 * Turns script path names into real paths under a root folder. resolve_game_path converts the
 * name, splits it with confined_components, then walks the components one by one with
 * match_component. Each step first tries the exact name with stat and falls back to a
 * case-insensitive search of the folder's listing. Listings are kept in g_cache, keyed by folder
 * path (with its trailing '/'), guarded by g_cache_mutex and re-read when the folder's
 * modification time changes; clear_path_cache empties the cache.
 */
#include "storage/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "common/cp932.h"

namespace zv {
namespace {

// Only ASCII A to Z are folded; CP932 double-byte characters and all other bytes are kept as they
// are, so names that differ only there never match each other.
std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct Listing {
  int64_t mtime_sec = -1;
  int64_t mtime_nsec = -1;
  // Pairs sort by folded name first, so every real name with the same folded form sits in one run
  // that lower_bound can find.
  std::vector<std::pair<std::string, std::string>> names;  // folded, real; sorted
};

std::mutex g_cache_mutex;
std::unordered_map<std::string, Listing> g_cache;

bool type_fits(const struct stat& st, PathWant want) {
  if (want == PathWant::kFile) return S_ISREG(st.st_mode);
  if (want == PathWant::kFolder) return S_ISDIR(st.st_mode);
  return true;
}

// The cached listing of folder (re-read when the folder changed).
const Listing* listing(const std::string& folder, const struct stat& st) {
  Listing& l = g_cache[folder];
  // A folder whose mtime is unchanged is served from the cache; a new entry is always read,
  // because a real nanosecond field is never -1.
  if (l.mtime_sec == st.st_mtim.tv_sec && l.mtime_nsec == st.st_mtim.tv_nsec) return &l;
  l.names.clear();
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") l.names.emplace_back(fold(n), std::string(n));
    }
    closedir(d);
  }
  std::sort(l.names.begin(), l.names.end());
  l.mtime_sec = st.st_mtim.tv_sec;
  l.mtime_nsec = st.st_mtim.tv_nsec;
  return &l;
}

// Appends the component of folder that matches comp (exact first, then any case).
bool match_component(std::string& path, const std::string& comp, PathWant want) {
  struct stat st;
  std::string exact = path + comp;
  if (stat(exact.c_str(), &st) == 0 && type_fits(st, want)) {
    path = std::move(exact);
    return true;
  }
  struct stat dst;
  // The fallback needs the folder's own stat for its mtime, so a missing folder fails here.
  if (stat(path.c_str(), &dst) != 0) return false;
  std::string key = fold(comp);
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  const Listing* l = listing(path, dst);
  auto it = std::lower_bound(l->names.begin(), l->names.end(),
                             std::pair<std::string, std::string>(key, std::string()));
  // Several real names can fold to the key (say "Data" and "DATA"); the first in sorted order
  // whose type fits wins.
  for (; it != l->names.end() && it->first == key; ++it) {
    std::string candidate = path + it->second;
    if (stat(candidate.c_str(), &st) == 0 && type_fits(st, want)) {
      path = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

// A drive letter is dropped, empty and "." components are skipped, and ".." removes the last kept
// component but never climbs above the root: "c:/a/../../b/./c" gives b, c.
std::vector<std::string> confined_components(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')))
    p.remove_prefix(2);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.emplace_back(c);
    }
    i = j + 1;
  }
  return parts;
}

bool resolve_game_path(const std::string& root, std::string_view name, std::string& out,
                       PathWant want) {
  std::string utf8;
  cp932_to_utf8(name.substr(0, name.find('\0')), utf8);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  std::vector<std::string> parts = confined_components(utf8);
  if (parts.empty()) return false;
  std::string path = root.empty() ? "./" : root;
  if (path.back() != '/') path += '/';
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    // Every component but the last must be a folder.
    if (!match_component(path, parts[i], last ? want : PathWant::kFolder)) return false;
    if (!last) path += '/';
  }
  out = std::move(path);
  return true;
}

void clear_path_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.clear();
}

}  // namespace zv
