// zvcom: compiles a game project's scripts into the files of zvbin/.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler.h"
#include "link.h"

namespace {

constexpr const char* kUsage =
    "usage: zvcom [-o OUT_DIR] PROJECT_FILE.zvp\n"
    "       zvcom --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Compiles the scripts the project file lists into the files of zvbin/.\n"
    "  -o OUT_DIR  where the compiled files go (default: the zvbin folder next to the project\n"
    "              file)\n"
    "Errors are printed as file:line:column: message (every error of the run; nothing is\n"
    "written then); warnings as file:line:column: warning: message.\n"
    "\n"
    "exit status: 0 compiled, 1 errors in the sources or the project, 2 bad command line\n";

int usage_error(const std::string& why) {
  std::fprintf(stderr, "zvcom: %s\n%sTry 'zvcom --help'.\n", why.c_str(), kUsage);
  return 2;
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// The link modes match only their exact argument counts; anything else goes through option
// parsing.
int main(int argc, char** argv) {
  // The engine's development mode, and setting a game folder up for it (zvcom/link.h).
  if (argc == 2 && !std::strcmp(argv[1], "zv")) return zv::zvcom::run_link_mode();
  if (argc == 3 && !std::strcmp(argv[1], "init")) return zv::zvcom::run_init(argv[2]);
  std::string project, out_dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("zvcom " ZV_VERSION);
      return 0;
    }
    if (a == "-o") {
      if (i + 1 >= argc) return usage_error("-o needs a folder");
      out_dir = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else if (!project.empty()) {
      return usage_error("one project file only");
    } else {
      project = a;
    }
  }
  if (project.empty()) return usage_error("give the project file (*.zvp)");
  // The check is case-sensitive; the hint repeats the path as a `script =` line for the project
  // file.
  if (ends_with(project, ".zvs")) {
    std::fprintf(stderr,
                 "zvcom: %s is a script; give the project file (*.zvp) that lists it "
                 "(script = %s)\n",
                 project.c_str(), project.c_str());
    return 2;
  }
  std::vector<std::string> diags;
  bool ok = zv::zvcom::compile_project(project, out_dir, diags);
  size_t errors = 0;
  for (const std::string& d : diags) {
    std::fprintf(stderr, "%s\n", d.c_str());
    // Every diagnostic without ": warning: " counts as an error. Warnings alone never fail the
    // run, and the count is printed only on failure.
    if (d.find(": warning: ") == std::string::npos) ++errors;
  }
  if (!ok) {
    std::fprintf(stderr, "zvcom: %zu error(s)\n", errors);
    return 1;
  }
  return 0;
}
