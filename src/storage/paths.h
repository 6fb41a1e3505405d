// The one path layer for names that come from scripts: CP932 names in lookup form are converted
// to UTF-8, '\' becomes '/', drive prefixes and leading separators are dropped, "." and ".." are
// applied without ever leaving the root, and each component is matched against the disk
// case-insensitively (an exact match first; folder listings are cached).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The confined components of a UTF-8 path with '/' separators.
std::vector<std::string> confined_components(std::string_view utf8_path);

enum class PathWant { kFile, kFolder, kAny };

// Finds name (CP932, '\' or '/' separators) under root (a UTF-8 folder). On success out holds
// the real UTF-8 path. False when a component does not exist (or is of the wrong type).
bool resolve_game_path(const std::string& root, std::string_view name, std::string& out,
                       PathWant want = PathWant::kFile);

// Drops every cached folder listing.
void clear_path_cache();

}  // namespace zv
