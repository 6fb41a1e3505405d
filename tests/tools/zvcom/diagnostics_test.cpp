// Every diagnostic: file:line:column: message, all errors of a run, nothing written on error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace zv::zvcom::test {
namespace {

// `diag` is a prefix: only its length is compared against the first diagnostic, so messages may
// carry further text after it.
struct Case {
  const char* source;
  const char* diag;
};

const Case kCases[] = {
    {"a = 1", "main.zvs:1:1: unknown variable a"},
    {"int a\na = \"x\"", "main.zvs:2:5: a number variable needs a number value"},
    {"text t\nt -= \"a\"", "main.zvs:2:3: texts take only = and +="},
    {"int a\nif a\nelse\nelif a\nend", "main.zvs:4:1: elif after else"},
    {"else", "main.zvs:1:1: else without if"},
    {"end", "main.zvs:1:1: end without if, while or loop"},
    {"loop", "main.zvs:1:1: loop without end"},
    {"int a\nif \"x\"\nend",
     "main.zvs:2:4: a condition must be a number (compare texts with == or !=)"},
    {"break", "main.zvs:1:1: break outside a loop"},
    {"loop\ncontinue 2\nend", "main.zvs:2:1: continue depth 2 exceeds the loops around it"},
    {"loop\nbreak 0\nend", "main.zvs:2:7: the depth must be 1 or more"},
    {"goto nowhere", "main.zvs:1:6: unknown label nowhere"},
    {"call nowhere", "main.zvs:1:6: unknown label nowhere"},
    {"label x\nlabel x", "main.zvs:2:7: label x already defined at main.zvs:1"},
    {"label x y", "main.zvs:1:9: label needs exactly one name"},
    {"LAYER_IMAGE nothing=1", "main.zvs:1:13: LAYER_IMAGE has no argument nothing"},
    {"LAYER_IMAGE alpha=300",
     "main.zvs:1:13: argument alpha of LAYER_IMAGE: 300 is outside 0 to 256"},
    {"WINDOW_HIDE window=-1",
     "main.zvs:1:13: argument window of WINDOW_HIDE: -1 is outside 0 to 3"},
    {"LAYER_IMAGE path=5", "main.zvs:1:13: argument path of LAYER_IMAGE needs a text"},
    {"LAYER_IMAGE x=\"5\"", "main.zvs:1:13: argument x of LAYER_IMAGE needs a number"},
    {"LAYER_IMAGE x=1 x=2", "main.zvs:1:17: argument x given twice"},
    {"MATH target=5 sqrt", "main.zvs:1:6: argument target of MATH needs a variable"},
    {"TEXT_APPEND text=1", "main.zvs:1:13: TEXT_APPEND takes a text literal"},
    {"int a[2]\na = 1", "main.zvs:2:1: array a needs 1 index(es) (write a[] for the whole array)"},
    {"int a\na[1] = 2", "main.zvs:2:1: variable a has 0 dimension(s), 1 index(es) given"},
    {"int a\na = 1 + \"x\"", "main.zvs:2:7: operator + mixes text and number (use str() or num())"},
    {"int a\na = 1.5 % 2", "main.zvs:2:9: operator % needs integer operands"},
    {"text t\nt = \"a\" < \"b\"", "main.zvs:2:9: operator < does not apply to texts"},
    {"int a = b", "main.zvs:1:9: unknown variable b"},
    {"int a = 1, a", "main.zvs:1:12: variable a is already declared"},
    {"int int", "main.zvs:1:5: 'int' is a reserved word"},
    {"int a[0]", "main.zvs:1:7: dimension size must be 1 to 4000000"},
    {"int a[2000][2001]", "main.zvs:1:5: more than 4000000 elements"},
    {"class 5 int a", "main.zvs:1:7: class must be 1, 2, 3 or 4"},
    {"x = @", "main.zvs:1:5: unexpected character '@'"},
    // A character CP932 cannot hold is named, at its own column.
    {"text t = \"\xC3\xA9\"",
     "main.zvs:1:11: text literal: '\xC3\xA9' (U+00E9) cannot be held in CP932"},
    {"text t = \"a\xE2\x9C\x93\"",
     "main.zvs:1:12: text literal: '\xE2\x9C\x93' (U+2713) cannot be held in CP932"},
    {"> ok \xE2\x9C\x93", "main.zvs:1:6: '\xE2\x9C\x93' (U+2713) cannot be held in CP932"},
    // Hints for what newcomers write.
    {"int a\nif a = 4\nend", "main.zvs:2:6: '=' assigns; compare with '=='"},
    {"int a\nwhile a = 4\nend", "main.zvs:2:9: '=' assigns; compare with '=='"},
    {"int a\nif a\nelse if a\nend", "main.zvs:3:6: write 'elif', not 'else if'"},
    {"int a\na = (1 + (2 * 3)", "main.zvs:2:5: '(' is not closed"},
    {"text t\nt = str(1 + 2", "main.zvs:2:8: '(' is not closed"},
    {"int a\na = (1 2)", "main.zvs:2:8: ')' expected"},
    // Unknown names: the nearest known ones, not a list of everything.
    {"int score\nscroe = 1", "main.zvs:2:1: unknown variable scroe (did you mean score?)"},
    {"int x\nx = $frame_cuont",
     "main.zvs:2:5: unknown system variable $frame_cuont (did you mean $frame_count?)"},
    {"LAYER_IMGE path=\"a\"",
     "main.zvs:1:1: unknown command LAYER_IMGE (did you mean LAYER_IMAGE?)"},
    {"LAYER_IMAGE alpah=3",
     "main.zvs:1:13: LAYER_IMAGE has no argument alpah (did you mean alpha?)"},
    {"LAYER_IMAGE zzzzzz=3",
     "main.zvs:1:13: LAYER_IMAGE has no argument zzzzzz (its arguments are listed in "
     "docs/commands.md)"},
    {"label start\ngoto strat", "main.zvs:2:6: unknown label strat (did you mean start?)"},
    {"text t = \"abc", "main.zvs:1:10: unterminated text literal"},
    {"text t = \"\\q\"", "main.zvs:1:10: unknown escape \\q"},
    {"int a\na = 9223372036854775808", "main.zvs:2:5: integer literal out of range"},
    {"int a\n> {a", "main.zvs:2:3: '{' without '}' in message text"},
    {"> a } b", "main.zvs:1:5: '}' without '{' in message text (write }} for a brace)"},
    {"include \"nope.zvs\"", "main.zvs:1:9: cannot read included file nope.zvs"},
    {"include \"main.zvs\"", "main.zvs:1:9: file main.zvs includes itself"},
    {"label f\ncall f(int _, real)", "main.zvs:2:19: unexpected ')'"},
    {"label f\ncall f(_)",
     "main.zvs:2:8: a skipped parameter needs its kind: int _, real _ or text _"},
    {"label f\ncall f(text 1)", "main.zvs:2:13: parameter kind does not match its value"},
    {"raw 300", "main.zvs:1:5: a command code is 0 to 255"},
    {"raw 1 {id=1 hex=\"F\"}", "main.zvs:1:17: hex needs pairs of hexadecimal digits"},
    {"raw 1 {bogus=1}", "main.zvs:1:8: unknown key bogus (id sel op spare len off expr hex text)"},
    {"wait \"x\"", "main.zvs:1:6: wait needs a number"},
    {"42", "main.zvs:1:1: statement expected"},
    {"frobnicate", "main.zvs:1:1: unknown command frobnicate"},
};

// Every case must fail, write no output file at all, and put the expected message first. The
// ASSERT on empty diagnostics ends the whole loop, so one silent failure hides the cases after it.
TEST(Diagnostics, EachErrorIsReportedWithItsPosition) {
  for (const Case& c : kCases) {
    Compiled r = compile_text(c.source);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_TRUE(r.out.empty()) << c.source;
    ASSERT_FALSE(r.diags.empty()) << c.source;
    EXPECT_EQ(r.diags[0].substr(0, std::string(c.diag).size()), c.diag) << c.source;
  }
}

TEST(Diagnostics, EveryErrorOfARunIsReported) {
  Compiled r = compile_text("a = 1\nint b\nb = \"x\"\nif b\n");
  ASSERT_EQ(r.diags.size(), 3u) << joined(r.diags);
  EXPECT_EQ(r.diags[0], "main.zvs:1:1: unknown variable a");
  EXPECT_EQ(r.diags[1], "main.zvs:3:5: a number variable needs a number value");
  EXPECT_EQ(r.diags[2], "main.zvs:4:1: if without end");
}

// Per-line errors come first, in line order. Checks on the whole project follow, reported at 1:1.
// Because `height = x` failed, the height stays at 600, which the screen size message shows. The
// caption of 129 bytes is one over the 128-byte limit. No title_id is given.
TEST(Diagnostics, ProjectFileErrors) {
  Project p;
  std::vector<std::string> d;
  EXPECT_FALSE(parse_project("g.zvp",
                             "width = 100\nheight = x\nbogus = 1\ncaption = \"" +
                                 std::string(129, 'c') + "\"\nimage_order = tiff\n",
                             p, d));
  EXPECT_EQ(joined(d),
            "g.zvp:2:10: height needs a number\n"
            "g.zvp:3:1: unknown project key bogus\n"
            "g.zvp:4:11: caption longer than 128 bytes\n"
            "g.zvp:5:15: image_order lists up to 7 of: png bmp jpg gif psb webp\n"
            "g.zvp:1:1: screen size must be 0 x 0 (desktop) or 128..8192 x 16..8192, not 100 x "
            "600\n"
            "g.zvp:1:1: the project needs a title_id\n");
}

TEST(Diagnostics, CommandLineExitStatusAndOutput) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(ZV_BINARY_DIR) / "zvcom_cli_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each temporary ofstream is closed at the end of its statement, so the file is complete before
  // std::system runs the compiler.
  std::ofstream(dir / "g.zvp") << "title_id = t\nscript = main.zvs\n";
  std::ofstream(dir / "main.zvs") << "label SYSTEM_START\nwait 1\n";
  std::string zvcom = std::string(ZV_BINARY_DIR) + "/tools/zvcom/zvcom ";
  EXPECT_EQ(std::system((zvcom + (dir / "g.zvp").string()).c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "zvbin" / "zvt00000.zbn"));
  // ofstream truncates by default, so main.zvs now holds only the two faulty lines.
  std::ofstream(dir / "main.zvs") << "wait \"x\"\nbreak\n";
  std::string err = (dir / "err.txt").string();
  // std::system returns a wait status, so WEXITSTATUS extracts the exit code. Only stderr is
  // redirected to err.txt, which shows that diagnostics go there.
  int rc = std::system((zvcom + (dir / "g.zvp").string() + " 2> " + err).c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  std::ifstream in(err);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("main.zvs:1:6: wait needs a number"), std::string::npos) << all;
  EXPECT_NE(all.find("main.zvs:2:1: break outside a loop"), std::string::npos) << all;
}

}  // namespace
}  // namespace zv::zvcom::test
