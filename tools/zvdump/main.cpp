// zvdump: prints compiled script files in readable form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/project_title.h"
#include "printer.h"
#include "script/compiled_files.h"

namespace {

namespace fs = std::filesystem;

// Printed with every command-line error, and before kHelp for --help.
constexpr const char* kUsage =
    "usage: zvdump [--title-id ID] PATH...\n"
    "       zvdump --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Prints compiled files in readable form. PATH is a zvbin folder (every compiled file in it)\n"
    "or one compiled file.\n"
    "  --title-id ID  the game's title identifier: instruction files are deciphered with its\n"
    "                 key. Without it, the title_id of the project file (*.zvp) in the folder\n"
    "                 that holds zvbin (or in zvbin itself) is used.\n"
    "A command table (zvc.zbn) in the same folder names the commands and arguments.\n"
    "\n"
    "exit status: 0 all files read, 1 a file was malformed or unreadable, 2 bad command line\n";

// Exit status 2 marks a bad command line, as kHelp states.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "zvdump: %s\n%sTry 'zvdump --help'.\n", why.c_str(), kUsage);
  return 2;
}

// The title_id of the first project file (by name) in the folder or the one above it.
std::string nearby_title_id(const fs::path& folder) {
  // The folder itself is searched before its parent, and within each the .zvp files are taken in
  // sorted name order, so the choice is repeatable. The first file whose title id parses wins.
  for (const fs::path& dir : {folder, folder.parent_path()}) {
    std::vector<fs::path> projects;
    std::error_code ec;
    // An empty path means the current directory. The error_code form stops at an unreadable folder
    // instead of throwing.
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() == ".zvp") projects.push_back(it->path());
    }
    std::sort(projects.begin(), projects.end());
    for (const fs::path& p : projects) {
      std::ifstream in(p, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string id;
      if (zv::project_file_title_id(text, id)) return id;
    }
  }
  // Returns empty when no project file gives an id; the caller still passes it on to build the
  // key.
  return {};
}

bool dump_one_file(const std::string& p, const std::string& title, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zvdump: cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zv::dump::Context ctx;
  ctx.key = zv::cf::script_key(title);
  ctx.title_id = title;
  // Command and variable names come from zvc.zbn and zvsym.txt beside the file. When either is
  // missing or fails to parse, the dump goes on without those names.
  std::ifstream tin(fs::path(p).parent_path() / "zvc.zbn", std::ios::binary);
  if (tin) {
    std::vector<uint8_t> t((std::istreambuf_iterator<char>(tin)), std::istreambuf_iterator<char>());
    zv::CommandTable table;
    if (zv::read_command_table(t.data(), t.size(), table)) ctx.commands = std::move(table);
  }
  std::ifstream sym(fs::path(p).parent_path() / "zvsym.txt", std::ios::binary);
  if (sym) {
    std::string text((std::istreambuf_iterator<char>(sym)), std::istreambuf_iterator<char>());
    ctx.var_names = zv::dump::read_symbol_names(text);
  }
  // dump_file chooses the reader by file name alone, so only the name part of the path is passed.
  return zv::dump::dump_file(fs::path(p).filename().string(), d, ctx, out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  bool has_title = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --help and --version act at once, whatever else is on the command line.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("zvdump " ZV_VERSION);
      return 0;
    }
    if (a == "--title-id") {
      if (i + 1 >= argc) return usage_error("--title-id needs a value");
      title = argv[++i];
      has_title = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) return usage_error("give a zvbin folder or a compiled file");
  bool ok = true;
  for (const std::string& p : paths) {
    std::string out;
    std::error_code ec;
    const bool folder = fs::is_directory(p, ec);
    fs::path where = folder ? fs::path(p) : fs::path(p).parent_path();
    // The folder is made absolute so that a relative path such as "zvbin" still has a parent to
    // search.
    std::string id = has_title ? title : nearby_title_id(fs::absolute(where, ec));
    // The dump runs before && ok so that a failed path does not stop later ones. Output, including
    // error lines, is written for each path.
    ok = (folder ? zv::dump::dump_folder(p, id, out) : dump_one_file(p, id, out)) && ok;
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  // Returns 1 if any path failed.
  return ok ? 0 : 1;
}
