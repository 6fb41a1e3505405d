/*
 * Serves a running engine's development mode and prepares game folders for it. run_link_mode finds
 * the engine's pid, opens its command block, reads the game folder from it and compiles into
 * memory. It then stores the result, file count and size words, setting kDone last and waking the
 * engine. After the engine reports its files block ready, the compiled files are written into that
 * block. Blocks closes both shared blocks on every exit and removes them once the engine process
 * is gone. Folder and file names are matched case-insensitively, ASCII letters only.
 */
#include "link.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "compiler.h"
#include "compiler_parts.h"
#include "devtools/link_format.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/shared_memory.h"

namespace zv::zvcom {
namespace {
namespace fs = std::filesystem;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool same_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The entry of `dir` named `name` in any case (an exact match first); empty when none.
fs::path entry_nocase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // The exact name is tried first with symlink_status, so a dangling link still counts. A listing
  // error ends the scan with an empty path.
  if (fs::exists(fs::symlink_status(dir / name, ec))) return dir / name;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (same_nocase(e.path().filename().string(), name)) return e.path();
  return {};
}

int engine_pid() {
  std::string v = platform::environment_variable(link::kEngineEnv);
  char* end = nullptr;
  // The variable must be all digits and positive. Example: "123x" leaves `end` on 'x', so the
  // parent process is used instead.
  long pid = std::strtol(v.c_str(), &end, 10);
  if (!v.empty() && *end == '\0' && pid > 0) return static_cast<int>(pid);
  return static_cast<int>(getppid());
}

// The blocks of one engine, released (and, when the engine is gone, removed) on the way out.
struct Blocks {
  int pid = 0;
  platform::SharedBlock command;
  platform::SharedBlock files;
  std::string files_name;
  ~Blocks() {
    platform::close_shared_block(files);
    platform::close_shared_block(command);
    if (pid > 0 && !platform::process_alive(pid)) {
      platform::remove_shared_block(command_name());
      platform::remove_shared_block(files_name);
    }
  }
  // Built from the same base, user id and pid scheme as files_name.
  std::string command_name() const {
    return platform::shared_block_name(link::kCommandBlockBase, platform::current_user_id(), pid);
  }
};

bool compile_game(const std::string& folder, Output& out) {
  std::string error;
  std::string project_file = find_project_file(folder, error);
  if (project_file.empty()) {
    std::fprintf(stderr, "zvcom: %s\n", error.c_str());
    return false;
  }
  std::vector<std::string> diags;
  std::string text;
  Project p;
  bool ok = read_source_file(project_file, text);
  if (!ok) diags.push_back(project_file + ":1:1: cannot read project file");
  // Parsing runs only when the read succeeded; the project file's folder becomes base_dir before
  // compiling into `out`.
  ok = ok && parse_project(project_file, text, p, diags);
  if (ok) {
    p.base_dir = fs::path(project_file).parent_path().string();
    ok = compile(p, {}, out, diags);
  }
  for (const std::string& d : diags) std::fprintf(stderr, "%s\n", d.c_str());
  if (!ok) std::fprintf(stderr, "zvcom: %zu error(s)\n", diags.size());
  return ok;
}

// Waits for the engine's files block; false when the engine went away first.
bool wait_for_files_block(Blocks& b) {
  for (;;) {
    // Polls: ready on 1, false once the engine process is gone, otherwise it waits on the word
    // with a bound of 10 and checks again.
    uint32_t ready = platform::load_shared_word(b.command, link::kFilesReady);
    if (ready == 1) return true;
    if (!platform::process_alive(b.pid)) return false;
    platform::wait_shared_word(b.command, link::kFilesReady, ready, 10);
  }
}

}  // namespace

std::string find_project_file(const std::string& game_dir, std::string& error) {
  fs::path exact = entry_nocase(game_dir, "game.zvp");
  if (!exact.empty()) return exact.string();
  std::vector<fs::path> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(game_dir, ec)) {
    std::string ext = e.path().extension().string();
    // Any case of the extension counts, and only regular files are collected.
    if (same_nocase(ext, ".zvp") && e.is_regular_file(ec)) found.push_back(e.path());
  }
  if (found.size() == 1) return found[0].string();
  error = found.empty() ? "no project file (game.zvp) in " + game_dir
                        : "several project files in " + game_dir + "; name one game.zvp";
  return {};
}

int run_link_mode() {
  Blocks b;
  b.pid = engine_pid();
  const uint32_t uid = platform::current_user_id();
  b.files_name = platform::shared_block_name(link::kFilesBlockBase, uid, b.pid);
  std::string error;
  if (!platform::open_shared_block(b.command_name(), link::kCommandBlockSize, b.command, error) ||
      platform::load_shared_word(b.command, link::kMarker) != link::kMarkerValue) {
    std::fprintf(stderr, "zvcom: no engine to hand the files to (%s)\n",
                 error.empty() ? "not an engine's block" : error.c_str());
    return 2;
  }
  std::string folder;
  if (!link::read_folder(b.command.data, folder)) {
    std::fprintf(stderr, "zvcom: the engine's game folder has no end\n");
    return 2;
  }

  Output out;
  bool ok = compile_game(folder, out);
  std::vector<link::OutgoingFile> files;
  if (ok) {
    // Each output is handed over as cf::kDir, a backslash, then its name.
    for (const auto& [name, bytes] : out)
      files.push_back({std::string(cf::kDir) + "\\" + name, bytes.data(), bytes.size()});
  }
  size_t size = link::files_block_size(files);
  // A zero block size is treated as files too large to hand over.
  if (ok && size == 0) {
    std::fprintf(stderr, "zvcom: the compiled files are too large to hand over\n");
    ok = false;
  }
  if (!ok) files.clear();
  // kDone is stored last and then woken, after the result, count and size words it announces.
  platform::store_shared_word(b.command, link::kResult, ok ? link::kResultSuccess : 0);
  platform::store_shared_word(b.command, link::kFileCount, static_cast<uint32_t>(files.size()));
  platform::store_shared_word(b.command, link::kFilesSize,
                              files.empty() ? 0 : static_cast<uint32_t>(size));
  platform::store_shared_word(b.command, link::kDone, 1);
  platform::wake_shared_word(b.command, link::kDone);

  // Even after a failure, waits for the engine's go-ahead before returning.
  if (!wait_for_files_block(b)) return 2;
  if (!files.empty()) {
    if (!platform::open_shared_block(b.files_name, size, b.files, error) ||
        !link::write_files(b.files.data, b.files.size, files)) {
      std::fprintf(stderr, "zvcom: the engine's files block cannot be filled (%s)\n",
                   error.c_str());
      // Clears the success already published so the engine sees the failure.
      platform::store_shared_word(b.command, link::kResult, 0);
      return 2;
    }
  }
  // The game folder stays the working folder.
  link::write_folder(b.command.data, folder);
  return ok ? 0 : 1;
}

int run_init(const std::string& game_dir) {
  std::error_code ec;
  if (!fs::is_directory(game_dir, ec)) {
    std::fprintf(stderr, "zvcom: '%s' is not a folder\n", game_dir.c_str());
    return 1;
  }
  const std::string self = platform::executable_path();
  if (self.empty()) {
    std::fprintf(stderr, "zvcom: cannot tell where this program is\n");
    return 1;
  }
  fs::path dir = game_dir;
  // Each level reuses an existing folder of that name in any case (for example "System");
  // create_directories does nothing when it exists.
  for (const char* part : {"system", "ZVCom"}) {
    fs::path existing = entry_nocase(dir, part);
    dir = existing.empty() ? dir / part : existing;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
      std::fprintf(stderr, "zvcom: cannot make the folder '%s'\n", dir.c_str());
      return 1;
    }
  }
  fs::path link = entry_nocase(dir, "zvcom");
  if (link.empty()) link = dir / "zvcom";
  // An existing link is replaced, but a real file or folder of that name is left alone.
  if (fs::exists(fs::symlink_status(link, ec))) {
    if (!fs::is_symlink(fs::symlink_status(link, ec))) {
      std::fprintf(stderr, "zvcom: '%s' exists and is not a link; remove it first\n", link.c_str());
      return 1;
    }
    fs::remove(link, ec);
  }
  fs::create_symlink(self, link, ec);
  if (ec) {
    std::fprintf(stderr, "zvcom: cannot make the link '%s': %s\n", link.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::printf("%s -> %s\n", link.c_str(), self.c_str());
  return 0;
}

}  // namespace zv::zvcom
