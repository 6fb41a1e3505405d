// The real `zorvex` program: options, a short headless run, and a second instance.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host_fixture.h"

namespace zv {
namespace {

using test::ConfigFields;
using test::make_game_folder;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs zorvex with `args`, capturing its output in files beside the build.
ProgramRun run_zorvex(const std::vector<std::string>& args) {
  std::string base = std::string(ZV_BINARY_DIR) + "/host_games/out_" + std::to_string(getpid());
  std::filesystem::create_directories(std::string(ZV_BINARY_DIR) + "/host_games");
  std::vector<std::string> sh = {
      "-c", "exec \"$0\" \"$@\" >'" + base + ".out' 2>'" + base + ".err'", ZV_ZORVEX};
  sh.insert(sh.end(), args.begin(), args.end());
  ProgramRun r;
  int pid = platform::launch_process("/bin/sh", sh);
  if (pid < 0) return r;
  r.status = platform::wait_process(pid);
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  return r;
}

TEST(Zorvex, HelpVersionAndBadOptions) {
  ProgramRun help = run_zorvex({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* opt :
       {"--headless", "--frames N", "--prebuilt", "--title-id TEXT", "--dump-vars FILE",
        "--screenshot FILE", "--record FILE", "--replay FILE", "--help", "--version"}) {
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  }
  EXPECT_EQ(run_zorvex({"--version"}).status, 0);
  ProgramRun bad = run_zorvex({"--frames"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--frames"), std::string::npos);
  EXPECT_EQ(run_zorvex({"--headless", "/no/such/game/folder"}).status, 1);
}

// A folder whose zvbin holds only a valid zvcfg.zbn: three headless frames, then a normal end
// with both end-of-run files written; or, once script loading needs the script files this folder
// lacks, a start-up that ends with status 2, a dump that records the report and no screenshot.
// Never a crash or hang.
TEST(Zorvex, HeadlessPrebuiltRunOfThreeFrames) {
  std::string game = make_game_folder("smoke", ConfigFields{});
  std::string vars = game + "/vars.json";
  std::string shot = game + "/shot.png";
  ProgramRun r = run_zorvex({"--headless", "--frames", "3", "--prebuilt", "--dump-vars", vars,
                             "--screenshot", shot, game});
  ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status << "\n" << r.err;
  if (r.status == 0) {
    std::string json = slurp(vars);
    EXPECT_NE(json.find("\"frames\": 3"), std::string::npos) << json;
    EXPECT_EQ(slurp(shot).substr(1, 3), "PNG");
  } else {
    std::string json = slurp(vars);
    EXPECT_EQ(json.rfind("{\"frames\": 0, \"error\": {\"code\": ", 0), 0u) << json;
    EXPECT_FALSE(std::filesystem::exists(shot));
  }
}

// Headless runs take no instance lock: a second headless run of a running game runs too, and
// asks nothing of the first.
TEST(Zorvex, HeadlessRunsOfOneGameRunSideBySide) {
  std::string game = make_game_folder("instances", ConfigFields{});
  test::reset_everything();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The first instance runs in this process, with no frame limit.
  std::string first_dir = game;
  test::ScopedStep scripts(21, test::empty_script_system);
  std::thread first([&] {
    const char* argv[] = {"zorvex", "--headless", "--prebuilt", first_dir.c_str()};
    host_main(4, argv, nullptr);
  });
  auto wait_until = [](auto pred) {
    for (int i = 0; i < 20000 && !pred(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
  };
  bool running = wait_until([] { return engine().frame_count > 0 || !engine().running; });
  ASSERT_TRUE(running);
  if (engine().running && !stop_requested()) {
    ProgramRun second = run_zorvex({"--headless", "--prebuilt", "--frames", "2", game});
    // It runs (this folder's lack of script files may end it with their report), rather than
    // ending as a second instance.
    EXPECT_TRUE(second.status == 0 || second.status == 2) << second.status << second.err;
    EXPECT_EQ(second.err.find("did not start"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("already running"), std::string::npos) << second.err;
    EXPECT_EQ(platform::headless_raise_count(0), 0);
  }
  request_close();
  first.join();
  ASSERT_EQ(chdir(cwd), 0);
  test::reset_everything();
}

}  // namespace
}  // namespace zv
