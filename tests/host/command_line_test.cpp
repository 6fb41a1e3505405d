/*
 * Tests parse_command_line through a helper that inserts the program name before the arguments.
 * The cases cover every option, start commands, "--" ending option parsing, help and version
 * exits, and arguments that must be refused. Each case fills a fresh HostOptions and checks the
 * ParseResult outcome and message.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace zv {
namespace {

ParseResult parse(std::vector<const char*> args, HostOptions& out) {
  // Inserts "zorvex" as argv[0] so each test lists only its arguments; args is taken by value, so
  // the caller's list is not changed.
  args.insert(args.begin(), "zorvex");
  return parse_command_line(static_cast<int>(args.size()), args.data(), out);
}

TEST(CommandLine, ReadsEveryOption) {
  HostOptions o;
  ParseResult r = parse({"--headless", "--frames", "3", "--prebuilt", "--title-id=demo",
                         "--dump-vars", "v.json", "--screenshot", "s.png", "game", "extra"},
                        o);
  ASSERT_EQ(r.outcome, ParseOutcome::Run) << r.message;
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.prebuilt);
  EXPECT_TRUE(o.has_frame_limit);
  EXPECT_EQ(o.frame_limit, 3u);
  EXPECT_EQ(o.title_id, "demo");
  // Output paths are made absolute: the engine changes into the game folder before writing them.
  EXPECT_EQ(o.dump_vars_path, std::filesystem::absolute("v.json").string());
  EXPECT_EQ(o.screenshot_path, std::filesystem::absolute("s.png").string());
  EXPECT_EQ(o.game_dir, "game");
  // Non-option words are kept in order in args, and the first one also becomes game_dir.
  EXPECT_EQ(o.args, (std::vector<std::string>{"game", "extra"}));
}

TEST(CommandLine, StartCommandsAreArgumentsNotTheGameFolder) {
  // "/info" and "/ZVCFG" stay in args but leave game_dir empty.
  for (const char* cmd : {"/info", "/ZVCFG"}) {
    HostOptions o;
    ASSERT_EQ(parse({cmd}, o).outcome, ParseOutcome::Run);
    EXPECT_TRUE(o.game_dir.empty());
    EXPECT_EQ(o.args.at(0), cmd);
  }
  HostOptions o;
  // After "--", a word that looks like an option becomes the game folder and sets no flag.
  ASSERT_EQ(parse({"--", "--headless"}, o).outcome, ParseOutcome::Run);
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.game_dir, "--headless");
}

TEST(CommandLine, HelpVersionAndMistakes) {
  HostOptions o;
  ParseResult help = parse({"--help"}, o);
  EXPECT_EQ(help.outcome, ParseOutcome::ExitOk);
  // The help text must name each option together with its placeholder word.
  for (const char* opt : {"--headless", "--frames N", "--prebuilt", "--title-id TEXT",
                          "--dump-vars FILE", "--screenshot FILE", "--help", "--version"}) {
    EXPECT_NE(help.message.find(opt), std::string::npos) << opt;
  }
  EXPECT_EQ(parse({"--version"}, o).outcome, ParseOutcome::ExitOk);
  // These must each end with ExitBad: a missing, non-numeric, negative, trailing-junk or zero
  // frame count, a value given to a plain flag, an unknown option, an empty path and a missing
  // path.
  const std::vector<std::vector<const char*>> bad = {
      {"--frames"},      {"--frames", "x"}, {"--frames", "-1"},  {"--frames", "3x"},
      {"--frames", "0"},  // a run of no frames is not a run
      {"--headless=1"},  {"--nope"},        {"--dump-vars", ""}, {"--screenshot"},
  };
  for (const auto& args : bad) {
    HostOptions b;
    ParseResult r = parse(args, b);
    EXPECT_EQ(r.outcome, ParseOutcome::ExitBad) << args[0];
    EXPECT_NE(r.message.find("zorvex: "), std::string::npos);
  }
}

}  // namespace
}  // namespace zv
