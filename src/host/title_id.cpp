/*
 * Picks the game's title identifier in a fixed order of preference: the command-line value, then
 * the identifier attached to the executable, then the first project file in the game folder
 * (sorted by name) whose text yields an identifier, and finally the built-in default. Each choice
 * carries an origin text for reports. Project files are read whole, and only when they are no
 * larger than 1 MiB.
 */
#include "host/title_id.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/project_title.h"
#include "host/command_line.h"
#include "platform/platform.h"

namespace zv {
namespace {

// 1 << 20 is 1,048,576 bytes; a larger project file is passed over instead of being read.
constexpr uint64_t kMaxProjectFile = 1 << 20;

bool read_small_file(const std::string& path, std::string& text) {
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return false;
  bool ok = f.size <= kMaxProjectFile;
  if (ok) {
    text.assign(static_cast<size_t>(f.size), '\0');
    // An empty file needs no read, so the result is true with empty text and project_file_title_id
    // decides what that means.
    ok = text.empty() || platform::read_file_at(f, 0, text.data(), text.size());
  }
  // The file is closed on every path after a successful open, including the oversized one.
  platform::close_read_file(f);
  return ok;
}

// The project files of the folder, by name.
std::vector<std::string> project_files(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  // Any error ends the listing quietly; a folder that cannot be opened gives an empty list, so the
  // default identifier is used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // is_regular_file drops directories whose names happen to end in .zvp.
    if (p.extension() == ".zvp" && it->is_regular_file(ec)) out.push_back(p.filename().string());
  }
  // Sorting makes the choice independent of the order in which the directory lists its entries.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TitleIdChoice choose_title_id(bool has_command_line_id, const std::string& command_line_id,
                              const std::string& attached_id, const std::string& game_folder) {
  if (has_command_line_id) return {command_line_id, "--title-id"};
  if (!attached_id.empty()) return {attached_id, "this executable (zvpack attach)"};
  // Several project files: the first by name that names an identifier.
  for (const std::string& name : project_files(game_folder)) {
    std::string text, id;
    // The path is built by plain concatenation, so game_folder must already end in '/'. A file
    // that cannot be read or names no identifier is skipped, and the next file by name is tried.
    if (read_small_file(game_folder + name, text) && project_file_title_id(text, id)) {
      return {id, game_folder + name};
    }
  }
  return {kDefaultTitleId, "the default, the demo game's"};
}

}  // namespace zv
