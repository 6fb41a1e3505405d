// The interpreter's quick forms (integer LET, IF and ELSE_IF, block and loop ends, breaks and
// continues, integer CALL and RETURN, run from prepared operands, IF blocks run without counting
// their frame) against the general handlers: the same program gives the same variables and the
// same first report either way, a handler bound over a command wins over its quick form, and a
// loop made only of quick forms still honours a stop, leaving the block stack as the general
// handlers would.
#include <gtest/gtest.h>

#include <string>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/dump_vars.h"
#include "script/flow.h"
#include "script/interpreter.h"
#include "script/prepared_code.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "script/system_vars.h"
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
  // (debug mode runs every instruction through its handler) and returns the variable dump, and
  // the first report after it when one is expected.
  std::string run(const std::string& text, bool quick, bool reports = false) {
    EXPECT_EQ(test::start_source(program_, text), 0);
    scheduler().debug_mode = !quick;
    test::run_frames(2);
    std::string dump = dump_vars_json();
    if (reports) {
      EXPECT_NE(first_error_code(), 0);
      dump += "\n" + std::to_string(first_error_code()) + " " + first_error_text();
    } else {
      EXPECT_EQ(first_error_code(), 0) << first_error_text();
    }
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

// while loops with break and continue at two depths, elif chains, conditions on elements of one
// and two dimensions, and calls with integer values and results (nested, recursive, mixed with
// values the quick forms leave to the general path).
const char* kFlow = R"(int a[4][3]
int v[8]
int i = 0
int j = 0
int s = 0
int r = 0
int n = 0
int m = 9223372036854775806
int c = 0
label SYSTEM_START
loop 4
  if m > 9223372036854775807
    c += 1
  elif m >= 9223372036854775807
    c += 10
  elif m <= -9223372036854775808
    c += 100
  end
  if m < -9223372036854775808
    c += 1000
  elif m != 9223372036854775806
    c += 10000
  end
  m += 1
end
loop 8
  v[i] = i * 5 % 8
  i += 1
end
i = 0
while i < 8
  i += 1
  if v[i - 1] == 0
    continue
  elif v[i - 1] < 3
    s += 1
  elif v[i - 1] < 6
    j = 0
    while j < 10
      j += 1
      if j == 4
        break
      end
      if j % 2 == 0
        continue
      end
      s += j
    end
  else
    s -= v[i - 1]
  end
  a[i % 4][i % 3] = s
end
loop 12
  n += 1
  if a[n % 4][n % 3] > 2
    continue
  end
  call add(s, n) -> s
  call twice(n) -> r
  s = s + r
  if s > 100000
    break
  end
end
call deep(0) -> r
END_PROGRAM

label add
return ($arg_int[0] + $arg_int[1]) % 1000
label twice
call add($arg_int[0], $arg_int[0])
return $result_int[0] + $arg_given[1]
label deep
if $arg_int[0] < 20
  call deep($arg_int[0] + 1)
  return $result_int[0] + 1
end
return 0
)";

// Blocks run fused: elif chains on elements ending in a plain else, a `while` inside an IF, both
// nested in a counted loop, and assignments onto the variable their value starts from with each
// kind of operator pair, division and remainder by 0 and -1 among them.
const char* kFused = R"(int a[16]
int i = 0
int s = 0
int x = 5
int w = 0
int k = 0
label SYSTEM_START
loop 16
  a[i] = (i * 7) % 16
  i += 1
end
i = 0
loop 40
  if a[i] < 4
    s += 1
  elif a[i] < 8
    if a[i] == 5
      s += 2
    else
      s += 3
    end
  elif a[i] != 12
    s -= 1
  else
    s = s * 3 % 1000003
  end
  if i >= 3
    w = 0
    while w < i % 5
      w += 1
      x = (x * 31) ^ 1234567
      x = (x / 7) | 3
      x = (x - 9223372036854775807) - 9
      x = (x / 0) + 5
      x = (x % -1) - 7
      x = (x > 3) + x
      x = x % 1000
      k = k + (x & 255)
    end
  elif i == 1
    k -= 1000
  end
  i = (i + 1) % 16
end
END_PROGRAM
)";

// Calls whose results go into variables (`-> x`, or `x op= $result_int[k]` right after the call:
// both taken by the RETURN), with results fewer than the variables and elements past the values
// passed; parameter arithmetic in the inline shapes and in ones they leave to the list; given
// flags of every kind, some skipped, from the general path and the quick one.
const char* kCalls = R"(int x = 1
int y = 5
int z = 9
int w = 3
int g = 0
int h = 0
int k = 0
label SYSTEM_START
loop 7
  call mix(x, y) -> x
  call two(x, y) -> y, z
  call two(z, x)
  z -= $result_int[1]
  call none() -> w
  y += $result_int[0]
  call two(x) -> k
  call flags(1, 2, 3) -> g
  h = h * 3 + g + $arg_int[0] + $result_int_count
end
call kinds(int 1, int _, real 2.5, real _, text "a") -> g
k = $result_given[0] + $result_given[1] * 2 + $result_given[16] * 4
END_PROGRAM

label mix
return ($arg_int[0] * $arg_int[1] - 3) % 10007
label two
return $arg_int[0] % 7 + $arg_int[1], $arg_int[0] / $arg_int[1], $arg_int[3] - 2, $arg_int[0] - $result_int[0]
label none
return
label flags
return $arg_given[0] + $arg_given[2] * 2 + $arg_given[3] * 4 + $arg_int_count * 8 + $arg_int[2] * $arg_int[2]
label kinds
return $arg_given[0] + $arg_given[1] * 2 + $arg_given[2] * 4 + $arg_given[17] * 8 + $arg_given[18] * 16 + $arg_given[33] * 32, real 1.5
)";

TEST_F(QuickForms, SameVariablesAsTheGeneralHandlers) {
  std::string quick = run(kMixed, true);
  std::string general = run(kMixed, false);
  EXPECT_EQ(quick, general);
  EXPECT_NE(quick.find("\"1005\": -9223372036854775808"), std::string::npos) << quick;
  quick = run(kFlow, true);
  EXPECT_EQ(quick, run(kFlow, false));
  EXPECT_NE(quick.find("\"1005\": 20"), std::string::npos) << quick;
  EXPECT_NE(quick.find("\"1008\": 30110"), std::string::npos) << quick;
  EXPECT_EQ(run(kFused, true), run(kFused, false));
  quick = run(kCalls, true);
  EXPECT_EQ(quick, run(kCalls, false));
  // Flags by argument id: integer 0 (1), real 0 (17) and text 0 (33) given, the skipped integer 1
  // (2) and real 1 (18) not, nor id 0; results by id from 0: one integer and one real.
  EXPECT_NE(quick.find("\"1004\": 42"), std::string::npos) << quick;
  EXPECT_NE(quick.find("\"1006\": 5"), std::string::npos) << quick;
}

// A quick form meeting what the general handler reports declines, so the report is the same.
TEST_F(QuickForms, SameReportsAsTheGeneralHandlers) {
  const char* programs[] = {
      // An element index outside the variable, in a condition.
      "int a[3]\nint i = 5\nlabel SYSTEM_START\nif a[i] > 0\nend\nEND_PROGRAM\n",
      // A negative index in a longer expression, on the second dimension.
      "int a[3][2]\nint i = -1\nint x = 0\nlabel SYSTEM_START\nx = a[1][i] * 2 + 1\n"
      "END_PROGRAM\n",
      // Calls nested past the stack's depth.
      "label SYSTEM_START\ncall f(1)\nEND_PROGRAM\nlabel f\ncall f($arg_int[0] + 1)\nreturn\n",
      // A parameter read past the parameters' element range.
      "int x = 0\nlabel SYSTEM_START\ncall f(1)\nEND_PROGRAM\nlabel f\nx = $arg_int[99]\nreturn\n",
      // The same, in the second read of a pair and after a literal.
      "int x = 0\nlabel SYSTEM_START\ncall f(1)\nEND_PROGRAM\nlabel f\n"
      "x = $arg_int[1] + $arg_int[16]\nx = $arg_int[16] * 2\nreturn\n",
      // The same in a RETURN right after its label, which the CALL runs on its way.
      "int x = 0\nlabel SYSTEM_START\ncall f(1) -> x\nEND_PROGRAM\nlabel f\nreturn $arg_int[16] + "
      "1\n",
      // A return with no call to return to, in a protected thread.
      "int x = 0\nlabel SYSTEM_START\nx = 1\nreturn x\n",
  };
  for (const char* text : programs)
    EXPECT_EQ(run(text, true, true), run(text, false, true)) << text;
}

int64_t provided_int(int id, int64_t k) {
  return id * 100 + k;
}

// Parameters and results read through a provider registered for them, in the quick forms too.
TEST_F(QuickForms, ProvidedCallLevelValuesWinOverTheFrames) {
  const char* text = R"(int x = 0
int y = 0
int z = 0
label SYSTEM_START
call f(1, 2) -> x
y = $result_int[1] + 1
END_PROGRAM
label f
z = $arg_int[1]
return $arg_int[0] + $arg_int[1]
)";
  auto provided_run = [&](bool quick) {
    EXPECT_EQ(test::start_source(program_, text), 0);
    SystemVariableProvider provider;
    provider.read_int = provided_int;
    provide_system_variables(53, 53, provider);
    provide_system_variables(60, 60, provider);
    scheduler().debug_mode = !quick;
    test::run_frames(2);
    EXPECT_EQ(first_error_code(), 0) << first_error_text();
    clear_system_variable_providers();
    std::string dump = dump_vars_json();
    test::reset_all();
    return dump;
  };
  std::string quick = provided_run(true);
  EXPECT_EQ(quick, provided_run(false));
  EXPECT_NE(quick.find(R"("1000": 6000, "1001": 6002, "1002": 5301)"), std::string::npos) << quick;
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

// Blocks whose runs stop inside them: a read the quick forms leave to the general path, two
// blocks deep in an ELSE_IF chain whose last branch is a plain else; nesting up to and past the
// block stack's limit.
TEST_F(QuickForms, FusedBlocksStopAsTheGeneralHandlersWould) {
  const char* programs[] = {
      "int a[3]\nint i = 0\nint n = 0\nint after = 0\nlabel SYSTEM_START\nloop 5\n"
      "  if i >= 0\n    if a[i] == 0\n      n += 1\n    elif i > 100\n      n += 50\n"
      "    else\n      n += 100\n    end\n    i += 1\n  end\n  after += 1\nend\n"
      "after += 10\nEND_PROGRAM\n",
  };
  for (const char* text : programs) EXPECT_EQ(run(text, true, true), run(text, false, true));
  // 62 blocks fit inside the outer one, and the 64th level is the nesting error, whichever IF
  // form reaches it.
  for (int levels : {63, 64}) {
    std::string text = "int x = 0\nint a[2]\nlabel SYSTEM_START\nif x == 0\n";
    for (int k = 1; k < levels; ++k) text += k % 2 ? "if a[x] >= 0\n" : "if x + 1 > 0\n";
    text += "x += 1\n";
    for (int k = 0; k < levels; ++k) text += "end\n";
    text += "END_PROGRAM\n";
    const bool fails = levels == 64;
    const std::string quick = run(text, true, fails);
    EXPECT_EQ(quick, run(text, false, fails)) << levels;
    EXPECT_EQ(quick.find("\"1000\": 1") != std::string::npos, !fails) << quick;
  }
}

int g_else_calls = 0;
int8_t counting_else_if() {
  ++g_else_calls;
  return cmd_else_if();
}

// A handler bound over one instruction of a block keeps the whole block on its frames.
TEST_F(QuickForms, BoundHandlerInsideABlockKeepsItsFrame) {
  ASSERT_EQ(test::start_source(program_, R"(int a = 0
int b = 0
label SYSTEM_START
loop 6
  if a % 2 == 0
    b += 1
  else
    b += 10
  end
  a += 1
end
END_PROGRAM
)"),
            0);
  g_else_calls = 0;
  CommandHandler saved = handler_for(kCmdElseIf);
  bind_handler(kCmdElseIf, counting_else_if);
  test::run_frames(1);
  bind_handler(kCmdElseIf, saved);
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(g_else_calls, 3);
  EXPECT_EQ(int_var(1001), 33);
}

// An endless `while` inside an IF block, both run fused, stopped on its jump back: the stopped
// thread holds the outer block's frame, as after the general handlers, and runs on from it, by
// the quick forms (taking the frame back) or by the general handlers.
TEST_F(QuickForms, StopInsideFusedBlocksCountsTheirFrames) {
  const char* text = R"(int a = 0
int go = 1
label SYSTEM_START
if go == 1
  while go == 1
    a += 1
  end
  a += 1000000
end
END_PROGRAM
)";
  for (bool quick_after : {true, false}) {
    ASSERT_EQ(test::start_source(program_, text), 0);
    g_pause_polls = 0;
    pause_hooks().is_paused = stop_after_polls;
    test::run_frames(1);
    ASSERT_TRUE(stop_requested());
    ScriptThread* t = thread_of(find_node(object_tree(TreeKind::Scripts).root, "SYSTEM"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->block_depth, 1);
    ASSERT_TRUE(t->blocks);
    const BlockFrame& outer = (*t->blocks)[0];
    EXPECT_EQ(t->ip, outer.open_ip + 1);  // the while's IF, next to run
    EXPECT_EQ(t->file->data.codes[static_cast<size_t>(outer.end_ip)], kCmdBlockEnd);
    EXPECT_GE(int_var(1000), 998);
    EXPECT_EQ(t->file->prepared.quick[static_cast<size_t>(outer.open_ip)].active, kQuickIfVarOpen);
    pause_hooks() = PauseHooks{};
    engine().stop_requested = false;
    store_int(1001, 0, 0);
    scheduler().debug_mode = !quick_after;
    test::run_frames(1);
    EXPECT_EQ(first_error_code(), 0) << first_error_text();
    EXPECT_EQ(t->block_depth, 0);
    EXPECT_GE(int_var(1000), 1000998);
    test::reset_all();
  }
}

}  // namespace
}  // namespace zv
