// The debug log's rules: a fresh log with a header for each run, the 10 MB warning, deletion,
// and the environment report's removal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/engine_state.h"
#include "devtools/debug_log.h"

namespace zv {
namespace {

platform::LocalTime fixed_clock() {
  platform::LocalTime t;
  t.year = 2026, t.month = 3, t.day = 4, t.hour = 5, t.minute = 6, t.second = 7;
  return t;
}

const std::string kHeader =
    "//----------------------------------------------------------------------------\n"
    "//\u25a0"
    "26/03/04 time=05:06:07\n"
    "//----------------------------------------------------------------------------\n";

class DebugLog : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(ZV_BINARY_DIR) + "/devtools_games/log_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    engine().game_folder = dir_;
    engine().resource_folder = dir_;
    reset_debug_log();
    set_debug_log_clock(fixed_clock);
  }
  void TearDown() override { set_debug_log_clock(nullptr); }
  std::string log() {
    std::ifstream in(dir_ + kDebugLogName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void entry(const std::string& text) { append_log(kDebugLogName, true, "%s", {text}); }
  std::string dir_;
};

TEST_F(DebugLog, TheFirstEntryOfARunReplacesTheLogUnderAHeader) {
  std::ofstream(dir_ + kDebugLogName) << "last run\n";
  entry("one \x82\xa0");  // あ in CP932, written as UTF-8
  entry("two");
  EXPECT_EQ(log(), kHeader + "one \u3042\ntwo\n");
  EXPECT_EQ(debug_log_bytes_written(), log().size());
  // Deleted during the run, the log comes back without a header.
  delete_log();
  EXPECT_FALSE(std::filesystem::exists(dir_ + kDebugLogName));
  entry("three");
  EXPECT_EQ(log(), "three\n");
}

TEST_F(DebugLog, EntriesAfterTenMegabytesAreFollowedByTheWarning) {
  entry(std::string(kDebugLogLimit, 'x'));  // brings the count past the limit: no warning
  EXPECT_GT(debug_log_bytes_written(), kDebugLogLimit);
  EXPECT_EQ(log().find("10MB"), std::string::npos);
  testing::internal::CaptureStderr();
  entry("after");
  std::string err = testing::internal::GetCapturedStderr();
  std::string text = log();
  const std::string tail = text.substr(kHeader.size() + kDebugLogLimit + 1);
  EXPECT_EQ(tail.rfind("after\nlog \u304c 10MB \u3092\u8d85\u3048\u307e\u3057\u305f\u3002\n\n", 0),
            0u)
      << tail.substr(0, 80);
  EXPECT_NE(tail.find("\tdebuglog.txt \u3092"), std::string::npos);
  EXPECT_NE(err.find("[message box] log \u304c 10MB"), std::string::npos) << err;
}

TEST_F(DebugLog, TheEnvironmentReportIsRemoved) {
  std::ofstream(dir_ + "info.txt") << "old";
  remove_environment_report();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "info.txt"));
  remove_environment_report();  // a missing file is no error
}

}  // namespace
}  // namespace zv
