// zvdump: prints compiled script files in readable form.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "printer.h"
#include "script/compiled_files.h"

namespace {

void usage(FILE* to) {
  std::fputs(
      "usage: zvdump [--title-id ID] PATH...\n"
      "  PATH is a zvbin folder (every compiled file in it) or one compiled file. Instruction\n"
      "  files are deciphered with the key of the title identifier; a command table found in\n"
      "  the same folder names the commands and arguments.\n"
      "exit status: 0 all files read, 1 a file was malformed or unreadable, 2 bad command line\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string title = "";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      usage(stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--title-id") && i + 1 < argc)
      title = argv[++i];
    else if (argv[i][0] == '-') {
      usage(stderr);
      return 2;
    } else
      paths.push_back(argv[i]);
  }
  if (paths.empty()) {
    usage(stderr);
    return 2;
  }
  bool ok = true;
  for (const std::string& p : paths) {
    std::string out;
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      ok = zv::dump::dump_folder(p, title, out) && ok;
    } else {
      std::ifstream in(p, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "zvdump: cannot read %s\n", p.c_str());
        ok = false;
        continue;
      }
      std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      zv::dump::Context ctx;
      ctx.key = zv::cf::script_key(title);
      std::vector<uint8_t> t;
      std::ifstream tin(fs::path(p).parent_path() / "zvc.zbn", std::ios::binary);
      zv::CommandTable table;
      if (tin) {
        t.assign(std::istreambuf_iterator<char>(tin), std::istreambuf_iterator<char>());
        if (zv::read_command_table(t.data(), t.size(), table)) ctx.commands = std::move(table);
      }
      ok = zv::dump::dump_file(fs::path(p).filename().string(), d, ctx, out) && ok;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return ok ? 0 : 1;
}
