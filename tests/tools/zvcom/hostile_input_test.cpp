// Sources built to exhaust the compiler: deep nesting, very long chains, include chains, and
// includes that name devices, pipes, folders or huge files. Each either compiles or stops with a
// diagnostic; none may crash, hang or grow without bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace zv::zvcom::test {
namespace {

namespace fs = std::filesystem;

std::string times(const std::string& s, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) r += s;
  return r;
}

// `n` parts joined by `sep`.
std::string chain(const std::string& part, const std::string& sep, int n) {
  return part + times(sep + part, n - 1);
}

// Files 0 to n-1 where file k includes file k+1 `fan` times; the last holds `leaf`.
std::vector<SourceFile> include_tree(int n, int fan, const std::string& leaf) {
  std::vector<SourceFile> files;
  for (int k = 0; k < n; ++k) {
    std::string next = "include \"f" + std::to_string(k + 1) + ".zvs\"\n";
    files.push_back({"f" + std::to_string(k) + ".zvs", k + 1 < n ? times(next, fan) : leaf});
  }
  return files;
}

// A folder holding a subfolder, a pipe, a regular include and a sparse file past the size limit.
fs::path hostile_folder() {
  fs::path dir = fs::path(ZV_BINARY_DIR) / "zvcom_hostile_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "ok.zvs") << "int b\n";
  std::ofstream(dir / "big.zvs").close();
  fs::resize_file(dir / "big.zvs", (uint64_t{64} << 20) + 1);
  EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  return dir;
}

struct Case {
  std::string source;  // main.zvs
  const char* diag;    // a substring of the first diagnostic; nullptr: compiles
  std::vector<SourceFile> extra = {};
};

TEST(HostileInput, CompilesOrReportsWithoutExhaustingTheMachine) {
  const std::string decl = "int a, arr[4]\ntext t\n";
  const Case cases[] = {
      // Nesting: 256 levels are fine, the next one is refused where it opens.
      {decl + "a = " + times("(", 256) + "1" + times(")", 256), nullptr},
      {decl + "a = " + times("(", 257) + "1" + times(")", 257),
       "main.zvs:3:261: expression nested deeper than 256 levels"},
      {decl + "a = " + times("(", 5000) + "1" + times(")", 5000), "nested deeper than 256"},
      {decl + "a = " + times("str(num(", 129) + "1" + times("))", 129), "nested deeper than 256"},
      {decl + "a = " + times("!", 256) + "a", nullptr},
      {decl + "a = " + times("- ", 100000) + "a", "nested deeper than 256"},
      {decl + "a = " + times("arr[", 10000) + "0" + times("]", 10000), "nested deeper than 256"},
      // Flat chains of any length, folded and generated without recursion.
      {decl + "int s = " + chain("1", " + ", 100000) + "\na = " + chain("a", " * ", 100000),
       nullptr},
      {decl + "t = " + chain("\"x\"", " + ", 100000), "more than 1023 texts"},
      {decl + "t = " + chain("\"x\"", " + ", 1023), nullptr},
      // The engine's own limits: open index lists, stack entries.
      {decl + "a = " + times("arr[", 32) + "0" + times("]", 32), nullptr},
      {decl + "a = " + times("arr[", 33) + "0" + times("]", 33),
       "main.zvs:3:5: indexes nested deeper than 32 levels"},
      {decl + "a = " + times("1 || 1 && 1 | 1 ^ 1 & 1 == 1 < 1 + 1 * (", 114) + "1" +
           times(")", 114),
       "expression needs more than 1024 evaluation stack entries"},
      // Includes: chains and trees.
      {"include \"f0.zvs\"", nullptr, include_tree(256, 1, "int b")},
      {"include \"f0.zvs\"", "f255.zvs:1:9: includes nested deeper than 256 levels",
       include_tree(2000, 1, "int b")},
      {"include \"f0.zvs\"", "a script file and its includes hold more than 64 MiB",
       include_tree(16, 2, "// " + std::string(64 << 10, 'x'))},
      // Includes that are not regular files of a bounded size.
      {"include \"ok.zvs\"", nullptr},
      {"include \"/dev/zero\"", "main.zvs:1:9: cannot read included file /dev/zero"},
      {"include \"sub\"", "main.zvs:1:9: cannot read included file sub"},
      {"include \"pipe\"", "main.zvs:1:9: cannot read included file pipe"},
      {"include \"big.zvs\"", "main.zvs:1:9: cannot read included file big.zvs"},
  };
  const fs::path dir = hostile_folder();
  for (const Case& c : cases) {
    const std::string what = c.source.substr(0, 80);
    Project p;
    p.scripts = {"main.zvs"};
    p.base_dir = dir.string();
    std::vector<SourceFile> files = c.extra;
    files.push_back({"main.zvs", c.source});
    Output out;
    std::vector<std::string> diags;
    bool ok = compile(p, files, out, diags);
    if (!c.diag) {
      EXPECT_TRUE(ok) << what << "\n" << joined(diags);
      continue;
    }
    EXPECT_FALSE(ok) << what;
    ASSERT_FALSE(diags.empty()) << what;
    EXPECT_NE(diags[0].find(c.diag), std::string::npos) << what << "\n" << diags[0];
    EXPECT_LE(diags.size(), 2u) << what << "\n" << joined(diags);
  }
}

// The project file and the script files it names are read by the same rules as includes.
TEST(HostileInput, ProjectAndScriptFilesMustBeRegularFiles) {
  const fs::path dir = hostile_folder();
  struct {
    std::string project;  // a path, or the text of g.zvp when it has a newline
    const char* diag;
  } cases[] = {
      {"/dev/zero", "/dev/zero:1:1: cannot read project file"},
      {(dir / "sub").string(), "sub:1:1: cannot read project file"},
      {(dir / "pipe").string(), "pipe:1:1: cannot read project file"},
      // A script that cannot be read is reported at the project line naming it.
      {"title_id = t\nscript = /dev/zero\n", "g.zvp:2:1: cannot read script file /dev/zero"},
      {"title_id = t\nscript = sub\n", "g.zvp:2:1: cannot read script file sub"},
      {"title_id = t\n\nscript = big.zvs\n", "g.zvp:3:1: cannot read script file big.zvs"},
  };
  for (const auto& c : cases) {
    std::string path = c.project;
    if (path.find('\n') != std::string::npos) {
      path = (dir / "g.zvp").string();
      std::ofstream(path) << c.project;
    }
    std::vector<std::string> diags;
    EXPECT_FALSE(compile_project(path, (dir / "out").string(), diags)) << c.project;
    EXPECT_NE(joined(diags).find(c.diag), std::string::npos) << c.project << "\n" << joined(diags);
  }
}

}  // namespace
}  // namespace zv::zvcom::test
