// Script files and their includes, read into the lines of one script file each.
#include "compiler_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>

namespace zv::zvcom {
namespace {

namespace fs = std::filesystem;

// Sources are regular files of at most this size; a script file with everything it includes
// holds no more either.
constexpr uint64_t kMaxSourceBytes = uint64_t{64} << 20;
// Include chains deeper than this are refused before the reader's recursion could exhaust the
// stack.
constexpr size_t kMaxIncludeDepth = 256;

}  // namespace

// Reads a regular file of at most kMaxSourceBytes. Folders, devices (which may stream without
// end) and pipes are refused; the checks are made on the opened file.
bool read_source_file(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= kMaxSourceBytes;
  text.clear();
  if (ok) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The file may have grown since fstat.
    ok = text.size() + static_cast<size_t>(n) <= kMaxSourceBytes;
    if (ok) text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool Compiler::load(const std::string& name, std::string& text) {
  for (const SourceFile& f : files_)
    if (f.name == name) {
      text = f.text;
      return true;
    }
  fs::path p = project_.base_dir.empty() ? fs::path(name) : fs::path(project_.base_dir) / name;
  return read_source_file(p.string(), text);
}

// A script file of the project that cannot be read: reported at the project line naming it when
// the project came from a file.
void Compiler::missing_script(const std::string& name) {
  const auto& names = project_.scripts;
  size_t i = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  if (project_.project_file.empty() || i >= project_.script_lines.size()) {
    diags_.error(name, 1, 1, "cannot read script file");
    return;
  }
  fs::path p = project_.base_dir.empty() ? fs::path(name) : fs::path(project_.base_dir) / name;
  diags_.error(project_.project_file, project_.script_lines[i], 1,
               "cannot read script file " + name + " (looked for " + p.string() + ")");
}

void Compiler::flatten(const std::string& name, std::vector<Line>& lines,
                       std::set<std::string>& active, const Line* from, int from_col) {
  if (active.size() > kMaxIncludeDepth) {
    error(*from, from_col,
          "includes nested deeper than " + std::to_string(kMaxIncludeDepth) + " levels");
    return;
  }
  std::string text;
  if (!load(name, text)) {
    if (from)
      error(*from, from_col, "cannot read included file " + name);
    else
      missing_script(name);
    return;
  }
  if (active.count(name)) {
    error(*from, from_col, "file " + name + " includes itself");
    return;
  }
  // Every inclusion counts, so that files included over and over cannot swell without bound.
  if (loaded_bytes_ > kMaxSourceBytes) return;  // reported once
  loaded_bytes_ += text.size();
  if (loaded_bytes_ > kMaxSourceBytes) {
    const char* msg = "a script file and its includes hold more than 64 MiB";
    if (from)
      error(*from, from_col, msg);
    else
      diags_.error(name, 1, 1, msg);
    return;
  }
  active.insert(name);
  names_.push_back(name);
  const std::string* fname = &names_.back();
  std::istringstream in(text);
  std::string s;
  int number = 0;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (number == 1 && s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
    size_t p = s.find_first_not_of(" \t");
    if (p != std::string::npos && s.compare(p, 7, "include") == 0 &&
        (p + 7 == s.size() || s[p + 7] == ' ' || s[p + 7] == '\t')) {
      Line ln{fname, number, s};
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      if (!lex_line(s, toks, ec, msg)) {
        error(ln, ec, msg);
        continue;
      }
      if (toks.size() != 2 || toks[1].kind != Tok::String) {
        error(ln, toks[0].col, "include needs one file name in double quotes");
        continue;
      }
      fs::path inc = fs::path(name).parent_path() / toks[1].text;
      // Keep the Line of the include alive for diagnostics inside flatten.
      auto keep = std::make_unique<Line>(ln);
      flatten(inc.lexically_normal().generic_string(), lines, active, keep.get(), toks[1].col);
      continue;
    }
    lines.push_back({fname, number, s});
  }
  active.erase(name);
}

}  // namespace zv::zvcom
