// The interpreter's quick forms (integer LET, IF, block and loop ends run from prepared operands)
// against the general handlers: the same program gives the same variables either way, a handler
// bound over a command wins over its quick form, and a loop made only of quick forms still
// honours a stop.
#include <gtest/gtest.h>

#include <string>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/dump_vars.h"
#include "script/interpreter.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

using test::int_var;

class QuickForms : public ::testing::Test {
 protected:
  void TearDown() override {
    pause_hooks() = PauseHooks{};
    test::reset_all();
  }
  // Runs the source with the quick forms (debug off) or through the general handlers only
  // (debug mode runs every instruction through its handler) and returns the variable dump.
  std::string run(const std::string& text, bool quick) {
    EXPECT_EQ(test::start_source(program_, text), 0);
    scheduler().debug_mode = !quick;
    test::run_frames(2);
    EXPECT_EQ(first_error_code(), 0) << first_error_text();
    std::string dump = dump_vars_json();
    test::reset_all();
    return dump;
  }
  test::Program program_;
};

// Wrapping arithmetic, division and remainder by 0 and -1, comparisons, logic, negation, every
// assignment operator, nested conditions with else branches, and loops with break and continue.
const char* kMixed = R"(int a = 0
int b = 0
int c = 0
int d = 0
int e = 0
int big = 9223372036854775807
int low = 0
label SYSTEM_START
low = -big - 1
loop 40
  a = (a + 7) % 13
  if a > 6
    b += a * 3
  elif a == 2
    b -= 5
  else
    c = c + 1
  end
  if (a & 1) == 1 || a < 2
    d ^= a
  end
  if a == 11
    continue
  end
  e = e * 3 + 1
  if e > 1000000
    e %= 977
  end
end
big += 1
low /= -1
a = 17
a /= 0
b = 17
b %= 0
c = -c
d = low % -1
e = 5
e |= 10
e &= 12
loop
  c += 1
  if c > 100
    break
  end
end
END_PROGRAM
)";

TEST_F(QuickForms, SameVariablesAsTheGeneralHandlers) {
  std::string quick = run(kMixed, true);
  std::string general = run(kMixed, false);
  EXPECT_EQ(quick, general);
  EXPECT_NE(quick.find("\"1005\": -9223372036854775808"), std::string::npos) << quick;
}

int g_let_calls = 0;
int8_t counting_let() {
  ++g_let_calls;
  return 0;
}

TEST_F(QuickForms, BoundHandlerWinsOverTheQuickForm) {
  ASSERT_EQ(test::start_source(program_, R"(int a = 0
label SYSTEM_START
loop 5
  a += 1
end
END_PROGRAM
)"),
            0);
  g_let_calls = 0;
  CommandHandler saved = handler_for(53);
  bind_handler(kCmdLet, counting_let);
  test::run_frames(1);
  bind_handler(kCmdLet, saved);
  EXPECT_EQ(g_let_calls, 5);
  EXPECT_EQ(int_var(1000), 0);
}

int g_pause_polls = 0;
bool stop_after_polls() {
  if (++g_pause_polls == 1000) request_stop();
  return false;
}

TEST_F(QuickForms, EndlessQuickLoopSeesAStop) {
  ASSERT_EQ(test::start_source(program_, R"(int a = 0
label SYSTEM_START
loop
  a += 1
end
)"),
            0);
  g_pause_polls = 0;
  pause_hooks().is_paused = stop_after_polls;
  test::run_frames(1);
  EXPECT_TRUE(stop_requested());
  EXPECT_GE(int_var(1000), 998);
  EXPECT_LE(int_var(1000), 1000);
}

}  // namespace
}  // namespace zv
