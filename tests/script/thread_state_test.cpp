/*
 * Checks that a script thread's position, block, call and loop stacks and current file turn into a
 * text and back again. The fixture installs fake script files before each test, and
 * switch_thread_file and the file name at the end of the text resolve against them. fill puts a
 * thread in file 1 with every stack in use and a loop counter above 32 bits. RoundTrip restores
 * that thread and compares the texts; the rejection tests check that a failed restore leaves the
 * target thread untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/errors.h"
#include "script/fake_files.h"
#include "script/script_thread.h"

namespace zv {
namespace {

class StateText : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_error_state();
    engine().stop_requested = false;
    test::install_fake_files();
  }
  void TearDown() override { test::remove_fake_files(); }

  // A thread in file 1 with every stack in use, counters beyond 32 bits.
  static void fill(ScriptThread& t) {
    // Switching to file 1 first gives the thread the file whose name, sub/Lib.zs, ends the text.
    ASSERT_TRUE(switch_thread_file(t, 1));
    t.ip = 39;
    t.text_block[0] = 0xDEADBEEF;
    t.block_depth = 3;
    for (int i = 0; i < 3; ++i) t.block(i) = BlockFrame{uint8_t(i), 10 + i, 20 + i};
    t.call_depth = 2;
    t.call(0).ret_block_depth = 1;
    t.call(0).ret_loop_depth = 0;
    t.call(0).ret_ip = 77;
    t.call(0).ret_file = 0;
    t.call(1).ret_block_depth = 2;
    t.call(1).ret_loop_depth = 1;
    t.call(1).ret_ip = 5;
    t.call(1).ret_file = 2;
    t.loop_depth = 2;
    // 5000000000 needs more than 32 bits, so the round trip shows the counter is not cut to 32
    // bits.
    t.loop(0) = LoopFrame{1, 3, 9, 5000000000LL, -1};
    t.loop(1) = LoopFrame{2, 30, 35, 2, 3};
  }
};

TEST_F(StateText, RoundTrip) {
  ScriptThread a;
  fill(a);
  std::string text = thread_state_text(a);
  EXPECT_EQ(text.substr(0, 16), "abacadaeafagahai");
  EXPECT_EQ(text.substr(text.size() - 10), "sub/Lib.zs");
  for (size_t i = 0; i + 10 < text.size(); ++i) ASSERT_TRUE(text[i] >= 'a' && text[i] <= 'p');

  ScriptThread b;
  ASSERT_TRUE(switch_thread_file(b, 0));
  // b starts in file 0, and the restore moves it to file 1 as named in the text.
  ASSERT_EQ(restore_thread_state(b, text, "THREAD_START"), 0);
  EXPECT_EQ(thread_state_text(b), text);
  EXPECT_EQ(b.file_no, 1);
  EXPECT_EQ(b.ip, 39);
  EXPECT_EQ(b.loop(0).counter, 5000000000LL);
  EXPECT_EQ(b.loop(0).count, -1);
  EXPECT_EQ(b.call(1).ret_file, 2);
  EXPECT_EQ(b.text_block[0], 0xDEADBEEFu);
}

TEST_F(StateText, FileNameMatchesWithoutCase) {
  ScriptThread a;
  fill(a);
  std::string text = thread_state_text(a);
  text.replace(text.size() - 10, 10, "SUB/lib.ZS");
  ScriptThread b;
  EXPECT_EQ(restore_thread_state(b, text, "THREAD_START"), 0);
  EXPECT_EQ(b.file_no, 1);
}

TEST_F(StateText, RejectsMalformedTexts) {
  ScriptThread a;
  fill(a);
  const std::string good = thread_state_text(a);
  // with overwrites repl.size() characters at pos, so each variant keeps the length of good.
  auto with = [&](size_t pos, std::string_view repl) {
    std::string s = good;
    s.replace(pos, repl.size(), repl);
    return s;
  };
  // The replacement name has the same length, so only the unknown file fails, with 102130 rather
  // than the format code 900000.
  std::string unknown = good.substr(0, good.size() - 10) + "nosuch.zsx";
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {"", 900000},
      {good.substr(0, 15), 900000},
      {with(0, "b"), 900000},
      {with(16, "eb"), 900000},                   // block depth 65
      {with(17, "z"), 900000},                    // a letter outside a-p
      {good.substr(0, 40), 900000},               // cut inside the block stack
      {good.substr(0, good.size() - 1), 900000},  // name shorter than its length
      {good + "x", 900000},                       // bytes after the name
      {unknown, 102130},
  };
  // Errors are reset for each case, and every failed restore must leave b as it was: file 2, ip 4
  // and no blocks.
  for (const Case& c : cases) {
    reset_error_state();
    ScriptThread b;
    ASSERT_TRUE(switch_thread_file(b, 2));
    b.ip = 4;
    EXPECT_EQ(restore_thread_state(b, c.text, "THREAD_START"), c.code) << c.text;
    EXPECT_EQ(first_error_code(), c.code);
    EXPECT_EQ(b.ip, 4);  // unchanged
    EXPECT_EQ(b.file_no, 2);
    EXPECT_EQ(b.block_depth, 0);
  }
}

TEST_F(StateText, RejectsPositionsOutsideTheFile) {
  ScriptThread a;
  ASSERT_TRUE(switch_thread_file(a, 2));
  // third.zs, file 2, has 7 instructions, so ip 6 is the last accepted position and 7 is refused.
  a.ip = 6;
  std::string text = thread_state_text(a);
  ScriptThread b;
  EXPECT_EQ(restore_thread_state(b, text, "X"), 0);
  a.ip = 7;  // third.zs has 7 instructions
  text = thread_state_text(a);
  EXPECT_EQ(restore_thread_state(b, text, "X"), 900000);
  // A return file number beyond the script count.
  a.ip = 1;
  a.call_depth = 1;
  a.call(0).ret_file = 3;
  EXPECT_EQ(restore_thread_state(b, thread_state_text(a), "X"), 900000);
}

}  // namespace
}  // namespace zv
