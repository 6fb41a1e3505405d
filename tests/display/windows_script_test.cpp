// Window 0's screen size as the scripts' range checks see it.
#include <gtest/gtest.h>

#include "common/command_codes.h"
#include "core/errors.h"
#include "display/windows.h"
#include "script/command_table.h"
#include "script/program.h"

namespace zv::test {
namespace {

// Checks 26 and 27 accept 0 to the screen width or height minus 1.
TEST(ScreenRangeChecks, FollowWindowZerosScreenSize) {
  struct Case {
    int width, height;
    uint8_t check;
    int64_t value;
    int error;
  } cases[] = {
      {640, 480, 26, 639, 0},  {640, 480, 26, 640, 101000},  {640, 480, 26, 700, 101000},
      {640, 480, 27, 479, 0},  {640, 480, 27, 480, 101000},  {1280, 720, 26, 1000, 0},
      {1280, 720, 27, 719, 0}, {1280, 720, 27, 720, 101000},
  };
  for (const Case& c : cases) {
    Program p;
    p.script(0, {{15, {{c.check, Expr().i64(c.value)}}}, {13, {}}});
    p.label("SYSTEM_START", 0, 0);
    ASSERT_EQ(create_window_records(), 0);
    ASSERT_EQ(allocate_main_frame(c.width, c.height), 0);
    ASSERT_EQ(start(p), 0);
    bind_handler(kCmdEndProgram, halt);
    run_frames(1);
    EXPECT_EQ(first_error_code(), c.error)
        << c.width << "x" << c.height << " check " << int{c.check} << " value " << c.value;
    reset_all();
    reset_windows();
  }
}

}  // namespace
}  // namespace zv::test
