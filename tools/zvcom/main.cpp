// zvcom: compiles a game project's scripts into the files of zvbin/.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler.h"
#include "link.h"

namespace {

void usage(FILE* to) {
  std::fputs(
      "usage: zvcom [-o OUT_DIR] PROJECT_FILE\n"
      "  Compiles the scripts the project file lists into OUT_DIR (default: the zvbin\n"
      "  folder next to the project file). Errors are printed as file:line:column: message.\n"
      "  --help     this text\n"
      "  --version  the compiler's version\n"
      "exit status: 0 compiled, 1 errors in the sources or the project, 2 bad command line\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  // The engine's development mode, and setting a game folder up for it (zvcom/link.h).
  if (argc == 2 && !std::strcmp(argv[1], "zv")) return zv::zvcom::run_link_mode();
  if (argc == 3 && !std::strcmp(argv[1], "init")) return zv::zvcom::run_init(argv[2]);
  std::string project, out_dir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      usage(stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::puts("zvcom 0.1.0");
      return 0;
    }
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (argv[i][0] == '-' || !project.empty()) {
      usage(stderr);
      return 2;
    } else {
      project = argv[i];
    }
  }
  if (project.empty()) {
    usage(stderr);
    return 2;
  }
  std::vector<std::string> diags;
  bool ok = zv::zvcom::compile_project(project, out_dir, diags);
  for (const std::string& d : diags) std::fprintf(stderr, "%s\n", d.c_str());
  if (!ok) {
    std::fprintf(stderr, "zvcom: %zu error(s)\n", diags.size());
    return 1;
  }
  return 0;
}
