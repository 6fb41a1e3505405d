#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace zv::platform {
namespace {

// Frames the pacer did not wait for advance by its periods at 60 frames per second; a frame it
// waited for ends where the wait ended.
TEST(HeadlessClock, StartsAtZeroAndAdvancesSixtyFramesPerSecond) {
  headless_reset();
  const Backend& b = headless_backend();
  EXPECT_EQ(b.ticks(), 0u);
  uint32_t prev = 0;
  for (int i = 0; i < 60; ++i) {
    b.frame_done();
    uint32_t now = b.ticks();
    EXPECT_TRUE(now - prev == 16 || now - prev == 17);
    prev = now;
  }
  EXPECT_EQ(b.ticks(), 999u);  // the truncated 1/65536 ms step falls just short of 1000
  b.sleep_ms(2);               // real time passes, virtual time does not
  EXPECT_EQ(b.ticks(), 999u);
  b.sleep_until(1030);
  b.frame_done();
  EXPECT_EQ(b.ticks(), 1030u);
  b.sleep_until(5);  // a tick already passed: no change
  EXPECT_EQ(b.ticks(), 1030u);
  EXPECT_EQ(b.local_time().second, 1);
}

TEST(HeadlessWindows, KeepLastPresentedFrameAndEvents) {
  headless_reset();
  const Backend& b = headless_backend();
  WindowDesc d;
  d.width = 3;
  d.height = 2;
  ASSERT_TRUE(b.create_window(0, d));
  EXPECT_FALSE(b.create_window(4, d));
  EXPECT_FALSE(headless_window_shown(0));
  b.show_window(0, true);
  EXPECT_TRUE(headless_window_shown(0));
  // A 3x2 frame inside rows of 4 pixels: the stride's padding must not be copied.
  uint32_t px[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  b.present(0, px, 3, 2, 4, nullptr, 0);
  const HeadlessFrame& f = headless_last_frame(0);
  ASSERT_EQ(f.pixels.size(), 6u);
  EXPECT_EQ(f.pixels[3], 4u);
  EXPECT_EQ(f.pixels[5], 6u);
  // Only the listed rectangles change, cut to the picture; the rest keeps what it showed.
  uint32_t next[8] = {10, 20, 30, 99, 40, 50, 60, 99};
  PresentRect changed[] = {{1, 1, 5, 5}, {0, 0, 1, 1}};
  b.present(0, next, 3, 2, 4, changed, 2);
  EXPECT_EQ(f.pixels, (std::vector<uint32_t>{10, 2, 3, 4, 50, 60}));
  EXPECT_EQ(headless_last_rects(0).size(), 2u);
  // Another size: the whole picture whatever the list says.
  b.present(0, next, 2, 2, 4, changed, 1);
  EXPECT_EQ(f.pixels, (std::vector<uint32_t>{10, 20, 40, 50}));
  EXPECT_EQ(headless_present_count(0), 3);
  b.present(1, px, 3, 2, 4, nullptr, 0);  // no such window: ignored
  EXPECT_TRUE(headless_last_frame(1).pixels.empty());
  // Without kept frames the presents are still counted and their rectangles noted.
  headless_keep_frames(false);
  b.present(0, px, 2, 2, 4, changed, 1);
  EXPECT_EQ(f.pixels, (std::vector<uint32_t>{10, 20, 40, 50}));
  EXPECT_EQ(headless_present_count(0), 4);
  EXPECT_EQ(headless_last_rects(0).size(), 1u);
  headless_keep_frames(true);

  // Shown the first time, the main window took the focus.
  Event e;
  ASSERT_TRUE(b.poll_event(e));
  EXPECT_EQ(e.type, EventType::FocusGained);
  EXPECT_FALSE(b.poll_event(e));
  headless_push_event({EventType::Close, 0, 0, 0, 0, {}});
  b.post_quit(5);
  ASSERT_TRUE(b.poll_event(e));
  EXPECT_EQ(e.type, EventType::Close);
  ASSERT_TRUE(b.poll_event(e));
  EXPECT_EQ(e.type, EventType::Quit);
  EXPECT_EQ(e.code, 5);
}

TEST(HeadlessMessageBox, AnswersTheDefaultButtonAndWritesStderr) {
  const Backend& b = headless_backend();
  struct Case {
    MessageBoxKind kind;
    int default_button;
    int answer;
  };
  const Case cases[] = {
      {MessageBoxKind::Ok, 0, kAnswerOk},
      {MessageBoxKind::OkCancel, 1, kAnswerCancel},
      {MessageBoxKind::YesNo, 0, kAnswerYes},
      {MessageBoxKind::YesNo, 1, kAnswerNo},
      {MessageBoxKind::YesNoCancel, 2, kAnswerCancel},
      {MessageBoxKind::YesNo, 7, kAnswerYes},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // "エラー" in CP932: the box shows it as UTF-8.
    int got = b.message_box("text", "\x83\x47\x83\x89\x81\x5b", c.kind, MessageBoxIcon::Error,
                            c.default_button);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.answer);
    EXPECT_NE(err.find("エラー"), std::string::npos) << err;
    EXPECT_NE(err.find("text"), std::string::npos);
  }
}

TEST(InstanceLock, SecondHolderFailsAndCanAskTheFirstToRaise) {
  std::string name = "test-lock:" + std::to_string(getpid());
  InstanceLock first = acquire_instance_lock(name);
  ASSERT_TRUE(first.held());
  InstanceLock second = acquire_instance_lock(name);
  EXPECT_FALSE(second.held());
  EXPECT_FALSE(take_raise_request(first));
  EXPECT_TRUE(ask_holder_to_raise(name));
  EXPECT_TRUE(take_raise_request(first));
  EXPECT_FALSE(take_raise_request(first));
  release_instance_lock(first);
  EXPECT_FALSE(ask_holder_to_raise(name));
  InstanceLock again = acquire_instance_lock(name);
  EXPECT_TRUE(again.held());
  release_instance_lock(again);
}

TEST(InstanceLock, LongNamesStayDistinct) {
  std::string base(300, 'x');
  InstanceLock a = acquire_instance_lock(base + "a" + std::to_string(getpid()));
  InstanceLock b = acquire_instance_lock(base + "b" + std::to_string(getpid()));
  EXPECT_TRUE(a.held());
  EXPECT_TRUE(b.held());
  release_instance_lock(a);
  release_instance_lock(b);
}

TEST(LaunchProcess, PassesArgumentsUntouched) {
  std::string out = std::string(ZV_BINARY_DIR) + "/launch_test_" + std::to_string(getpid());
  int pid = launch_process("/bin/sh",
                           {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "c'd", "$HOME", "*"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_process(pid), 0);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "a b|c'd|$HOME|*|");
  std::remove(out.c_str());
  EXPECT_EQ(launch_process("/nonexistent/program", {}), -1);
}

TEST(UserFolders, FollowXdgVariables) {
  setenv("XDG_CONFIG_HOME", "/tmp/zv-cfg", 1);
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(config_home(), "/tmp/zv-cfg/");
  EXPECT_EQ(data_home(), "/home/someone/.local/share/");
  EXPECT_EQ(documents_dir(), "/home/someone/Documents/");
  EXPECT_FALSE(executable_path().empty());
  EXPECT_GE(processor_count(), 1);
}

}  // namespace
}  // namespace zv::platform
