// The debug four-corner abort end to end on the headless platform: the pointer is placed in a
// screen corner before each frame of a busy script.
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/errors.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "script/scheduler.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

// Every frame runs more than 1024 instructions, so the pointer is looked at in every frame.
const char* kBusy = R"(int a = 0
label SYSTEM_START
loop
  loop 600
    a += 1
  end
  wait 1
end
)";

struct Corner {
  int x, y;
};
// Top-left, bottom-left, top-right, bottom-right of the headless 1920 x 1080 desktop, each
// within 8 pixels of the corner.
constexpr Corner kCorners[] = {{0, 0}, {7, 1079}, {1919, 3}, {1912, 1072}};

class CornerAbort : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::headless_reset();
    test::reset_all();
  }
  // Starts the script and runs one frame per position; true when the program was stopped.
  bool run(bool debug, std::initializer_list<Corner> positions) {
    EXPECT_EQ(test::start_source(program_, kBusy), 0);
    scheduler().debug_mode = debug;
    for (const Corner& c : positions) {
      platform::headless_set_pointer(c.x, c.y);
      test::run_frames(1);
    }
    EXPECT_EQ(first_error_code(), 0) << first_error_text();
    return stop_requested();
  }
  test::Program program_;
};

TEST_F(CornerAbort, AllFourCornersInDebugModeStop) {
  EXPECT_TRUE(run(true, {kCorners[0], kCorners[1], kCorners[2], kCorners[3]}));
}

TEST_F(CornerAbort, NothingHappensOtherwise) {
  // Three corners, a point just outside the fourth, then the same four corners without debug.
  EXPECT_FALSE(run(true, {kCorners[0], kCorners[1], kCorners[2], {1911, 1071}, {960, 540}}));
  test::reset_all();
  EXPECT_FALSE(run(false, {kCorners[0], kCorners[1], kCorners[2], kCorners[3]}));
}

}  // namespace
}  // namespace zv
