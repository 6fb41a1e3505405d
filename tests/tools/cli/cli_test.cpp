// zvcom, zvpack, zvdump and zvcg as an author meets them: --help explains every option,
// --version answers, status 0 success / 1 failure / 2 bad command line, values range-checked;
// and what the tools and the engine tell about a game's title identifier and its names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// status stays -1 when the tool did not exit normally, as on a signal.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path work() {
  // Made once per process and named by pid, so test processes running at once keep their own
  // capture files; a previous run's folder is removed first.
  static fs::path dir = [] {
    fs::path d = fs::path(ZV_BINARY_DIR) / ("tools_cli_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Single quotes leave nothing special to the shell; each ' becomes '\'' (close, escaped quote,
  // reopen), so it's turns into 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs program with args from the work folder, capturing both streams.
ToolRun run(const std::string& program, const std::vector<std::string>& args) {
  // Running from the work folder makes relative operands such as x.zpf or main.zvs, and the two
  // capture files, resolve there.
  std::string cmd = "cd " + quoted(work().string()) + " && " + quoted(program);
  for (const std::string& a : args) cmd += " " + quoted(a);
  // Each run overwrites both capture files, so out and err hold only this run's output.
  cmd += " >out.txt 2>err.txt";
  ToolRun r;
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status here; WEXITSTATUS applies only when the child exited
  // normally.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(work() / "out.txt");
  r.err = slurp(work() / "err.txt");
  return r;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // Binary mode keeps the text byte for byte, with no newline translation.
  std::ofstream(p, std::ios::binary) << text;
}

// A 1 x 1 BMP picture (24-bit, one blue pixel).
std::string tiny_bmp() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    b += static_cast<char>(v);
    b += static_cast<char>(v >> 8);
  };
  // File size, reserved, pixel offset; header size, 1 x 1, one plane, 24 bits, no compression,
  // pixel bytes, resolution, colours.
  for (uint32_t v : {58u, 0u, 54u, 40u, 1u, 1u}) u32(v);
  u16(1);
  u16(24);
  for (uint32_t v : {0u, 4u, 2835u, 2835u, 0u, 0u}) u32(v);
  // Three colour bytes and one padding byte, since each BMP row is padded to a multiple of four
  // bytes.
  b += std::string("\xC8\x00\x00\x00", 4);
  return b;
}

// A small game: a project with its title identifier, a script, a picture.
fs::path make_game(const std::string& name, const std::string& script) {
  fs::path g = work() / name;
  // This title_id is what the engine and zvdump fall back on without --title-id.
  write(g / "game.zvp", "title_id = cli-game\nwidth = 320\nheight = 240\nscript = main.zvs\n");
  write(g / "main.zvs", script);
  write(g / "cg" / "bg.bmp", tiny_bmp());
  return g;
}

struct Tool {
  const char* name;
  const char* path;
  std::vector<const char*> help_mentions;  // every option the help must explain
};

const Tool kTools[] = {
    {"zvcom", ZV_ZVCOM, {"-o OUT_DIR", "--help", "--version", "exit status"}},
    {"zvpack",
     ZV_ZVPACK,
     {"create", "list", "verify", "extract", "attach", "--no-recovery", "--store", "--level N",
      "--title-id", "--project", "--screen-saver", "exit status"}},
    {"zvdump", ZV_ZVDUMP, {"--title-id ID", "--help", "--version", "exit status"}},
    {"zvcg", ZV_ZVCG, {"-m METHOD", "-q QUALITY", "--info", "--help", "--version", "exit status"}},
};

TEST(ToolCommandLines, HelpVersionAndUsageErrorsAlike) {
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    // Each tool must answer --help with status 0 and name every entry of help_mentions on stdout.
    ToolRun help = run(t.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* m : t.help_mentions) EXPECT_NE(help.out.find(m), std::string::npos) << m;
    ToolRun version = run(t.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind at position 0 is a prefix test: the version line starts with the tool name and a
    // space.
    EXPECT_EQ(version.out.rfind(std::string(t.name) + " ", 0), 0u) << version.out;
    // An unknown option exits with 2 and names the tool and --help on stderr; no arguments at all
    // is a usage error too.
    ToolRun bad = run(t.path, {"--no-such-option"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(std::string(t.name) + ": "), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
    EXPECT_EQ(run(t.path, {}).status, 2);
  }
}

TEST(ToolCommandLines, ValuesAreCheckedAndFailuresAreStatusOne) {
  // A real content folder, so the create cases fail only on their --level value.
  write(work() / "content" / "a.txt", "a");
  // Status 2 marks a bad command line: out-of-range, malformed or missing values (levels 1 to 12,
  // quality 0 to 101), wrong operands, unknown commands; status 1 marks a file that cannot be
  // read.
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* says;  // on stderr
  } cases[] = {
      {ZV_ZVPACK, {"create", "x.zpf", "content", "--level", "99"}, 2, "1 to 12"},
      {ZV_ZVPACK, {"create", "x.zpf", "content", "--level", "0"}, 2, "1 to 12"},
      {ZV_ZVPACK, {"create", "x.zpf", "content", "--level", "5x"}, 2, "1 to 12"},
      {ZV_ZVPACK, {"create", "x.zpf", "content", "--level"}, 2, "1 to 12"},
      {ZV_ZVPACK, {"list"}, 2, "wrong number of operands for 'list'"},
      {ZV_ZVPACK, {"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {ZV_ZVPACK, {"list", "--store", "x.zpf"}, 2, "'--store' is not an option of 'list'"},
      {ZV_ZVPACK, {"attach", "a", "b", "c", "--title-id", "x", "--project", "y"}, 2, "not both"},
      {ZV_ZVPACK, {"list", "missing.zpf"}, 1, "cannot read missing.zpf"},
      {ZV_ZVCG, {"-q", "102", "in.png", "out.zcg"}, 2, "0 to 101"},
      {ZV_ZVCG, {"-q", "x", "in.png", "out.zcg"}, 2, "0 to 101"},
      {ZV_ZVCG, {"-m", "gzip", "in.png", "out.zcg"}, 2, "unknown method 'gzip'"},
      {ZV_ZVCG, {"in.png"}, 2, "one INPUT and one OUTPUT.zcg"},
      {ZV_ZVCG, {"missing.png", "out.zcg"}, 1, "cannot read missing.png"},
      {ZV_ZVDUMP, {"--title-id"}, 2, "--title-id needs a value"},
      {ZV_ZVDUMP, {"missing.zbn"}, 1, "cannot read missing.zbn"},
      {ZV_ZVCOM, {"-o"}, 2, "-o needs a folder"},
      {ZV_ZVCOM, {"a.zvp", "b.zvp"}, 2, "one project file only"},
      {ZV_ZVCOM, {"missing.zvp"}, 1, "cannot read project file"},
      // A script given in place of the project: one line that says what to give.
      {ZV_ZVCOM, {"main.zvs"}, 2, "main.zvs is a script; give the project file (*.zvp)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string() : c.args[0]);
    ToolRun r = run(c.program, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // That message must be one line: exactly one newline on stderr.
  std::string one_line = run(ZV_ZVCOM, {"main.zvs"}).err;
  EXPECT_EQ(std::count(one_line.begin(), one_line.end(), '\n'), 1) << one_line;
}

TEST(ToolCommandLines, PackListHeadsItsColumns) {
  write(work() / "listed" / "cg" / "a.txt", "hello");
  // The pack stores paths relative to the packed folder with backslash separators, as cg\a.txt in
  // the listing shows.
  ASSERT_EQ(run(ZV_ZVPACK, {"create", "listed.zpf", "listed"}).status, 0);
  ToolRun r = run(ZV_ZVPACK, {"list", "listed.zpf"});
  EXPECT_EQ(r.status, 0);
  // The header line is compared with its exact spacing.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "kind comp        size     stored name");
  EXPECT_NE(r.out.find("cg\\a.txt"), std::string::npos) << r.out;
}

// zvcom: the project must have its entry label; literal file names that match nothing are
// warned about; the symbol file names variables and labels, and zvdump shows the names.
TEST(ToolCommandLines, CompilerChecksTheGameAndWritesItsSymbols) {
  // Without a SYSTEM_START label compiling fails with status 1, the report placed at main.zvs:1:1.
  fs::path none = make_game("no_entry", "int a\nlabel start\nwait 1\n");
  ToolRun r = run(ZV_ZVCOM, {(none / "game.zvp").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("main.zvs:1:1: no script has 'label SYSTEM_START'"), std::string::npos)
      << r.err;

  fs::path g = make_game("symbols",
                         "int score = 3\nlocal text who\nlabel SYSTEM_START\n"
                         "LAYER_IMAGE path=\"bg\" number=0 file=\"cg/bg\"\n"
                         "LAYER_IMAGE path=\"x\" number=1 file=\"cg/missing.png\"\n"
                         "score = score + 1\nEND_PROGRAM\n");
  r = run(ZV_ZVCOM, {(g / "game.zvp").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // cg/bg, given without extension, is found as cg/bg.bmp, so no warning quotes it.
  EXPECT_EQ(r.err.find("cg/bg\""), std::string::npos) << r.err;  // found as cg/bg.bmp
  EXPECT_NE(r.err.find("main.zvs:5:31: warning: picture file \"cg/missing.png\" matches no file "
                       "in the game folder"),
            std::string::npos)
      << r.err;
  std::string symbols = slurp(g / "zvbin" / "zvsym.txt");
  EXPECT_NE(symbols.find("var 1000 score\n"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("var 1001 who main.zvs\n"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("label SYSTEM_START main.zvs 3\n"), std::string::npos) << symbols;
  ToolRun dump = run(ZV_ZVDUMP, {(g / "zvbin").string()});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dump.out.find("(1000 score)"), std::string::npos) << dump.out;
  // The engine's dump keeps "vars" by number and adds the names between "unsupported" and it.
  fs::path vars = work() / "symbols.json";
  // The engine runs headless for three frames on the compiled game; score starts at 3 and the
  // script adds 1, giving 4.
  ToolRun game = run(ZV_ZORVEX, {"--headless", "--prebuilt", "--frames", "3", "--dump-vars",
                                 vars.string(), g.string()});
  EXPECT_EQ(game.status, 0) << game.err;
  std::string json = slurp(vars);
  EXPECT_NE(json.find("\"unsupported\": [], \"names\": {\"1000\": \"score\", \"1001\": \"who\"}, "
                      "\"vars\": {\"1000\": 4"),
            std::string::npos)
      << json;
}

// Without --title-id the engine and zvdump use the project file's; a wrong identifier is told
// as such, with how to give the right one.
TEST(ToolCommandLines, TitleIdFromTheProjectAndTheHintWhenItIsWrong) {
  // n is set to 7, then the script waits in a loop, so the engine stops at its frame limit with
  // status 0.
  fs::path g = make_game("title", "int n\nlabel SYSTEM_START\nn = 7\nloop\n  wait 1\nend\n");
  ASSERT_EQ(run(ZV_ZVCOM, {(g / "game.zvp").string()}).status, 0);
  fs::path vars = work() / "title.json";
  ToolRun ok = run(ZV_ZORVEX, {"--headless", "--prebuilt", "--frames", "2", "--dump-vars",
                               vars.string(), g.string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(slurp(vars).find("\"1000\": 7"), std::string::npos) << slurp(vars);
  EXPECT_EQ(run(ZV_ZVDUMP, {(g / "zvbin").string()}).status, 0);

  // A wrong --title-id stops the engine with status 2: a report line starting with 104010 and a
  // space, then one line naming the file and the two ways to give the right id.
  ToolRun wrong = run(
      ZV_ZORVEX, {"--headless", "--prebuilt", "--frames", "2", "--title-id", "other", g.string()});
  EXPECT_EQ(wrong.status, 2);
  std::istringstream lines(wrong.err);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(first.rfind("104010 ", 0), 0u) << wrong.err;
  EXPECT_EQ(second,
            "zvt00000.zbn cannot be deciphered with the title id 'other' (from --title-id); give "
            "the game's id with --title-id ID, or keep its project file (*.zvp) in the game folder")
      << wrong.err;
  // zvdump with the same wrong id fails with 1 and puts its hint on stdout, not stderr.
  ToolRun dump = run(ZV_ZVDUMP, {"--title-id", "other", (g / "zvbin").string()});
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.out.find("hint: this file cannot be deciphered with the title id 'other'"),
            std::string::npos)
      << dump.out;
}

// A picture that is not found is no error; in debug mode the author hears of it on stderr.
TEST(ToolCommandLines, DebugModeWarnsOfAMissingPicture) {
  const char* script =
      "label SYSTEM_START\nLAYER_IMAGE path=\"bg\" number=0 file=\"cg/nothing\"\nEND_PROGRAM\n";
  for (int debug : {0, 1}) {
    fs::path g = make_game("missing_picture_" + std::to_string(debug), script);
    // The project is rewritten with a debug key; everything else matches make_game's.
    write(g / "game.zvp", "title_id = cli-game\nwidth = 320\nheight = 240\ndebug = " +
                              std::to_string(debug) + "\nscript = main.zvs\n");
    ToolRun c = run(ZV_ZVCOM, {(g / "game.zvp").string()});
    EXPECT_EQ(c.status, 0) << c.err;
    // The compiler warns whatever the debug setting; only the engine's message depends on it, and
    // neither run fails.
    EXPECT_NE(c.err.find("warning: picture file \"cg/nothing\" matches no file"), std::string::npos)
        << c.err;
    ToolRun r = run(ZV_ZORVEX, {"--headless", "--prebuilt", "--frames", "3", g.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("picture 'cg/nothing' not found") != std::string::npos, debug == 1)
        << r.err;
  }
}

// Reports on stderr: the code and the first line, then one English line with the file, the line
// and the operands.
TEST(ToolCommandLines, ReportsCarryAnEnglishLine) {
  // Each script fails at run time: no END_PROGRAM, index 5 of a three-element array, a goto
  // through a text variable to a label that does not exist.
  struct Case {
    const char* name;
    const char* script;
    const char* english;
  } cases[] = {
      {"past_end", "label SYSTEM_START\nwait 1\n",
       "main.zvs:2: main.zvs ran past its last instruction: END_PROGRAM missing?"},
      {"index", "int a[3]\nint i = 5\nlabel SYSTEM_START\na[i] = 1\nEND_PROGRAM\n",
       "main.zvs:4: index 5 of variable a (1000) is outside 0..2 (dimension 1)"},
      {"label", "text t = \"nowhere\"\nlabel SYSTEM_START\ngoto (t)\n",
       "main.zvs:3: label 'nowhere' does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path g = make_game(c.name, c.script);
    ASSERT_EQ(run(ZV_ZVCOM, {(g / "game.zvp").string()}).status, 0);
    ToolRun r = run(ZV_ZORVEX, {"--headless", "--prebuilt", "--frames", "5", g.string()});
    // A run-time report stops the engine with status 2.
    EXPECT_EQ(r.status, 2) << r.err;
    std::istringstream lines(r.err);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // The first line must have its space at index 6, after a six-character code.
    EXPECT_TRUE(first.size() > 7 && first[6] == ' ') << r.err;
    EXPECT_EQ(second, c.english) << r.err;
  }
}

}  // namespace
}  // namespace zv
