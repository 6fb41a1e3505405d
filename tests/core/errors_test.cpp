// Error reporter: text lookup order, the position frame, the first-report rule, the stop rule and
// reports from other threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/byte_writer.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/script_system.h"

namespace zv {
namespace {

std::vector<int> g_shown;
// Records the code of every report the presenter is asked to show.
void capture(int code, const std::string&) {
  g_shown.push_back(code);
}

bool g_has_position = false;
// Supplies a script position only while g_has_position is set; otherwise it returns false.
bool fake_position(std::string& file, uint32_t& line) {
  if (!g_has_position) return false;
  file = "scripts/main.txt";
  line = 42;
  return true;
}

// The buffer starts with the 8 header bytes, then the entry count and a zero word, both
// little-endian. Each code follows with its NUL-terminated text. For example, two entries put
// 2,0,0,0 at bytes 8..11.
std::vector<uint8_t> zve(std::initializer_list<std::pair<uint32_t, std::string>> entries) {
  std::vector<uint8_t> out = {'Z', 'V', 'E', 0, 1, 0, 0, 0};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(entries.size()));
  put32(0);
  for (const auto& [code, text] : entries) {
    put32(code);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  return out;
}

class ErrorsTest : public ::testing::Test {
 protected:
  // Marks the calling test thread as the main thread, so its reports go straight to capture.
  void SetUp() override {
    reset_error_state();
    set_error_presenter(capture);
    set_script_position_source(fake_position);
    set_error_main_thread();
    g_shown.clear();
    g_has_position = false;
  }
  void TearDown() override {
    set_error_presenter(nullptr);
    set_script_position_source(nullptr);
    reset_error_state();
  }
};

// 100010 keeps a text other than the file's, and 108010 takes the file's first entry rather than
// the duplicate. An unknown code gets a fallback text with a bracketed tag.
TEST_F(ErrorsTest, LookupOrderBuiltinThenFileThenFallback) {
  auto file = zve({{100010, "file text"}, {108010, "undefined %s"}, {108010, "second"}});
  ASSERT_TRUE(load_error_texts(file.data(), file.size()));
  EXPECT_EQ(lookup_error_text(100010),
            "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc5\x82\xb7\x81"
            "B");
  EXPECT_EQ(lookup_error_text(108010), "undefined %s");
  EXPECT_NE(lookup_error_text(123456).find("[\x93\xe0\x95\x94\x83G\x83\x89\x81[]"),
            std::string::npos);
}

TEST_F(ErrorsTest, MalformedTextFilesAreRejected) {
  auto good = zve({{1, "a"}, {2, "b"}});
  // Every truncated prefix of a valid file, including the empty one, is refused.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(load_error_texts(good.data(), cut)) << cut;
  auto negative = zve({});
  // Bytes 8..11 hold the entry count, so setting them to 0xFFFFFFFF gives a count the loader
  // refuses.
  negative[8] = 0xff, negative[9] = 0xff, negative[10] = 0xff, negative[11] = 0xff;
  EXPECT_FALSE(load_error_texts(negative.data(), negative.size()));
}

TEST_F(ErrorsTest, OnlyTheFirstReportIsShownAndFatalRaisesStop) {
  auto file = zve({{101000, "%s %s %lld %d %d"}, {160010, "second"}});
  ASSERT_TRUE(load_error_texts(file.data(), file.size()));
  // The arguments fill the file's format in order. The second report is neither shown nor
  // recorded. With no script position, the file is empty and the line is 1.
  report(101000, true, {"LAYER", "x", 8193LL, 128, 8192});
  report(160010, true);
  EXPECT_EQ(g_shown, std::vector<int>{101000});
  EXPECT_EQ(first_error_code(), 101000);
  EXPECT_EQ(first_error_text(), "LAYER x 8193 128 8192");
  EXPECT_TRUE(first_error_fatal());
  EXPECT_EQ(last_report_file(), "");
  EXPECT_EQ(last_report_line(), 1u);
  EXPECT_TRUE(stop_requested());
}

TEST_F(ErrorsTest, ScriptFrameOnlyWhileAThreadRuns) {
  auto file = zve({{108010, "undefined"}});
  ASSERT_TRUE(load_error_texts(file.data(), file.size()));
  g_has_position = true;
  // With a position, the text starts with a bracketed header and the file name followed by a blank
  // line. It holds the line number 42 and ends with the message.
  report(108010, false);
  EXPECT_EQ(first_error_text().rfind("[\x91\xce\x8f\xdb\x83t\x83@\x83"
                                     "C\x83\x8b]\nscripts/main.txt\n\n",
                                     0),
            0u);
  EXPECT_NE(first_error_text().find("42 \x8ds\x96\xda"), std::string::npos);
  EXPECT_EQ(first_error_text().substr(first_error_text().size() - 9), "undefined");
  EXPECT_EQ(last_report_file(), "scripts/main.txt");
  EXPECT_EQ(last_report_line(), 42u);
  EXPECT_FALSE(first_error_fatal());
}

TEST_F(ErrorsTest, FileFormatsAreBoundedAndCutOnACharacterBoundary) {
  // A hostile format: %n prints literally and a huge width cannot overflow the buffer.
  std::string long_text(5000, 'a');
  // A limit of 4095 bytes would end on this lone lead byte, so the text is cut to 4094.
  long_text[4094] = '\x82';  // a lead byte straddling the 4095-byte limit
  auto file = zve({{900030, "%n%99999d"}, {900050, long_text}});
  ASSERT_TRUE(load_error_texts(file.data(), file.size()));
  report_plain(900030, false, {1});
  EXPECT_LE(first_error_text().size(), 4095u);
  // Reset clears the first report, and the texts are loaded again before the second report.
  reset_error_state();
  ASSERT_TRUE(load_error_texts(file.data(), file.size()));
  report_plain(900050, false);
  EXPECT_EQ(first_error_text().size(), 4094u);
}

TEST_F(ErrorsTest, ReportsFromOtherThreadsAreShownByTheMainThread) {
  // A report from another thread is recorded as the first error at once but is shown only by
  // flush_thread_reports on the main thread. The second flush shows nothing more.
  std::thread t([] { report_plain(104010, false, {"zvbin\\x.zbn"}); });
  t.join();
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(first_error_code(), 104010);
  flush_thread_reports();
  flush_thread_reports();
  EXPECT_EQ(g_shown, std::vector<int>{104010});
}

// Switches start at 1. Indices 0 and 122 are ignored, while 121 reads as a valid switch.
// reset_error_state turns switch 1 back on.
TEST_F(ErrorsTest, ErrorSwitchesStartOnAndIgnoreBadIndices) {
  EXPECT_EQ(error_switch(1), 1);
  set_error_switch(1, 0);
  set_error_switch(0, 0);
  set_error_switch(122, 0);
  EXPECT_EQ(error_switch(1), 0);
  EXPECT_EQ(error_switch(121), 1);
  reset_error_state();
  EXPECT_EQ(error_switch(1), 1);
}

}  // namespace
}  // namespace zv
