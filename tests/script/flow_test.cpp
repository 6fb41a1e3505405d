/*
 * Runs small scripts through test::SourceRunTest and checks the variables they leave behind. The
 * scripts cover loops with break and continue at depth, branches, calls with parameters and
 * results, goto across files, waits in frames and milliseconds, thread order and saved state, and
 * the codes that misuses report. Variables are read back by number from 1000 in declaration order.
 * The call-depth test starts the source itself, so it can store the limit before the first frame
 * runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "script/scheduler.h"
#include "script/script_thread.h"
#include "script/variables.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

using test::int_var;

using Flow = test::SourceRunTest;

// loop 3 runs three times, loop 0 never runs, and a bare loop repeats until break stops c at 5.
TEST_F(Flow, SmokeLoopCounts) {
  run(R"(int a = 0
int b = 0
int c = 0
label SYSTEM_START
loop 3
  a += 1
end
loop 0
  b += 1
end
loop
  c += 1
  if c == 5
    break
  end
end
END_PROGRAM
)");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(int_var(1000), 3);
  EXPECT_EQ(int_var(1001), 0);
  EXPECT_EQ(int_var(1002), 5);
}

using test::text_var;

// Outer pass 1: inner 1 is traced, 2 continues, and 3's continue 2 ends the pass. Pass 2: 4 and 5
// are traced, and 6's break 2 leaves both loops, giving trace 145. The while loop skips w 1 to 3,
// traces 4, 5 and 6, and breaks at 7: 145456.
TEST_F(Flow, BreakAndContinueWithDepth) {
  run(R"(int outer = 0
int inner = 0
int w = 0
int trace = 0
label SYSTEM_START
loop 4
  outer += 1
  loop 10
    inner += 1
    if inner == 2
      continue
    end
    if inner == 3
      continue 2
    end
    if inner == 6
      break 2
    end
    trace = trace * 10 + inner
  end
end
while w < 10
  w += 1
  if w < 4
    continue
  end
  if w == 7
    break
  end
  trace = trace * 10 + w
end
END_PROGRAM
)");
  expect_ok();
  EXPECT_EQ(int_var(1000), 2);  // continue 2 ends the first outer pass, break 2 the second
  EXPECT_EQ(int_var(1001), 6);
  EXPECT_EQ(int_var(1002), 7);
  EXPECT_EQ(int_var(1003), 145456);
}

// i from 0 to 3 takes each branch once in turn, building 1234.
TEST_F(Flow, ConditionsChooseOneBranch) {
  run(R"(int r = 0
int i = 0
label SYSTEM_START
loop 4
  if i == 0
    r = r * 10 + 1
  elif i == 1
    r = r * 10 + 2
  elif i == 2
    r = r * 10 + 3
  else
    r = r * 10 + 4
  end
  i += 1
end
END_PROGRAM
)");
  expect_ok();
  EXPECT_EQ(int_var(1000), 1234);
}

// The _ argument counts as 0 in the sum 4 + 0 + 6 = 10 and as not given, which $arg_given[2]
// reads. 2.5 / 2 gives 1.25, the call depth inside add is 1, and one integer result comes back.
TEST_F(Flow, CallsWithParametersResultsAndGivenFlags) {
  run(R"(int sum = 0
int given2 = 0
int given1 = 0
int nints = 0
real half = 0
text joined = ""
int depth = 0
int back = 0
label SYSTEM_START
call add(int 4, int _, int 6, real 2.5, text "ab") -> sum, half, joined
back = $result_int_count
END_PROGRAM
label add
given1 = $arg_given[1]
given2 = $arg_given[2]
nints = $arg_int_count
THREAD_GET target=depth call_depth
return $arg_int[0] + $arg_int[1] + $arg_int[2], real $arg_real[0] / 2, text $arg_text[0] + "cd"
)");
  expect_ok();
  EXPECT_EQ(int_var(1000), 10);
  EXPECT_EQ(int_var(1001), 0);
  EXPECT_EQ(int_var(1002), 1);
  EXPECT_EQ(int_var(1003), 3);
  EXPECT_DOUBLE_EQ(test::real_var(1004), 1.25);
  EXPECT_EQ(text_var(1005), "abcd");
  EXPECT_EQ(int_var(1006), 1);
  EXPECT_EQ(int_var(1007), 1);
}

TEST_F(Flow, CallDepthLimit) {
  const char* text = R"(int n = 0
int limit = 0
label SYSTEM_START
call down
END_PROGRAM
label down
n += 1
if n < limit
  call down
end
return
)";
  // Depth 63 is the last level a call may reach; the next call reports 101600.
  ASSERT_EQ(test::start_source(program_, text), 0);
  // The limit is variable 1001, stored after starting and before the first frame. With 63 the
  // recursion ends cleanly. With 64 the 64th call fails, so n still stops at 63.
  store_int(1001, 0, 63);
  test::run_frames(1);
  expect_ok();
  EXPECT_EQ(int_var(1000), 63);
  test::reset_all();
  ASSERT_EQ(test::start_source(program_, text), 0);
  store_int(1001, 0, 64);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 101600);
  EXPECT_EQ(int_var(1000), 63);
}

// trace is global, so both files read and write the same variable.
TEST_F(Flow, GotoAcrossFilesAndDepthBase) {
  run_files({{"main.zvs", R"(global int trace = 0
label SYSTEM_START
if 1
  if 1
    goto far
  end
end
label back
trace = trace * 10 + 3
END_PROGRAM
)"},
             {"lib.zvs", R"(label far
trace = trace * 10 + 1
THREAD_GET target=trace block_depth
if trace == 0
  goto back
end
)"}});
  expect_ok();
  // In lib.zvs the block depth is the label's (0), so THREAD_GET reads 0 and jumps back.
  EXPECT_EQ(int_var(1000), 3);
}

TEST_F(Flow, WaitFramesAndMilliseconds) {
  // now is static so the capture-less tick hook can read it. It starts 256 ticks before the 32-bit
  // wrap, and each frame adds 100.
  static uint32_t now = 0;
  now = 0xFFFFFF00u;  // the wait crosses the tick wrap
  run(R"(int f = 0
int m = 0
label SYSTEM_START
wait 1
f = $frame_count
wait 3
f = f * 100 + $frame_count
wait frames=0, ms=0
wait frames=-2
WAIT ms=500
m = $frame_count
END_PROGRAM
)",
      0);
  scheduler_hooks().ticks = [] { return now; };
  for (int i = 0; i < 12 && !stop_requested(); ++i) {
    test::run_frames(1);
    now += 100;
  }
  expect_ok();
  // f reads frame 2 after wait 1 and frame 5 after wait 3, giving 2 * 100 + 5. The zero and
  // negative waits add no frame.
  EXPECT_EQ(int_var(1000), 205);
  // Set at frame 5 (tick 0xFFFFFF00 + 400), the 500 ms wait ends 5 frames later.
  EXPECT_EQ(int_var(1001), 10);
}

// Frame 1: b, with the higher order key, appends its $thread_int[0] of 7, then a appends 1 and its
// return deletes it. Frame 2: b appends 9, giving 719, and THREAD_GET finds no thread a.
TEST_F(Flow, ThreadsRunInOrderAndTopLevelReturnDeletes) {
  run(R"(int trace = 0
int exists = 1
label SYSTEM_START
THREAD_START path="a" label="worker_a" order=5
THREAD_START path="b" label="worker_b" order=50, i1=7
wait 1
wait 1
THREAD_GET path="a" target=exists exists
END_PROGRAM
label worker_a
trace = trace * 10 + 1
return
label worker_b
trace = trace * 10 + $thread_int[0]
wait 1
trace = trace * 10 + 9
return
)",
      5);
  expect_ok();
  EXPECT_EQ(int_var(1000), 719);  // b (key 50) runs before a (key 5); a deleted itself
  EXPECT_EQ(int_var(1001), 0);
}

TEST_F(Flow, ImmediateStartWithLimit) {
  run(R"(int trace = 0
label SYSTEM_START
THREAD_START path="high" label="high" order=60
THREAD_START path="low" label="low" order=1
wait 1
wait 1
END_PROGRAM
label high
trace = trace * 10 + 6
wait 1
goto high
label low
trace = trace * 10 + 1
THREAD_START path="new" label="fresh" order=50, now
wait 1
label low_again
trace = trace * 10 + 2
wait 1
goto low_again
label fresh
trace = trace * 10 + 5
return
)",
      3);
  expect_ok();
  // Frame 1: high and low (created below SYSTEM) run; low starts "new" (key 1) above itself, so
  // only the extra pass limited to 50 reaches it, and gives low, still waiting, one more count
  // of its wait. Frame 2: high, low. Frame 3: SYSTEM ends the program.
  EXPECT_EQ(int_var(1000), 615262);
}

// The worker's state after one count is read as text, its thread is deleted, and a new thread is
// started from that text with state=. Only the first 16 characters of the state are compared.
TEST_F(Flow, StateTextRoundTripThroughScripts) {
  run(R"(text state = ""
int n = 0
label SYSTEM_START
THREAD_START path="w" label="worker" order=1
wait 1
THREAD_GET path="w" target=state state
THREAD_DELETE path="w"
THREAD_START path="w2" label="worker" order=1, state=state
wait 3
END_PROGRAM
label worker
loop 3
  n += 1
  wait 1
end
return
)",
      10);
  expect_ok();
  EXPECT_EQ(test::text_var(1000).substr(0, 16), "abacadaeafagahai");
  // The first worker counted once; the restored copy continues its loop: two more.
  EXPECT_EQ(int_var(1001), 3);
}

// One misuse: body runs after SYSTEM_START in a fixed script that declares v and s and has a label
// other.
struct ErrorCase {
  const char* name;
  const char* body;
  int code;
};

class FlowErrors : public Flow, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FlowErrors, Reports) {
  std::string text = std::string("int v = 0\ntext s = \"\"\nlabel SYSTEM_START\n") +
                     GetParam().body + "\nEND_PROGRAM\nlabel other\nreturn\n";
  run(text, 2);
  EXPECT_EQ(first_error_code(), GetParam().code) << first_error_text();
}

// 101300 marks a block or branch command used where no matching block is open or at too great a
// depth. 108180 marks a label that is not found, 900030 a jump target past the file, 101400 a
// thread that does not exist, and 101420 deleting SYSTEM or, with no path, the running thread.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowErrors,
    ::testing::Values(
        ErrorCase{"ReturnInSystem", "return", 101300},
        ErrorCase{"ElseOutsideBlock", "raw 11 {expr=1}", 101300},
        ErrorCase{"BranchEndOutside", "raw 45", 101300},
        ErrorCase{"BlockEndOutside", "raw 48", 101300},
        ErrorCase{"BlockBreakTooDeep", "raw 46 {id=0 expr=2}", 101300},
        ErrorCase{"BlockContinueTooDeep", "raw 47 {id=0 expr=1}", 101300},
        ErrorCase{"LoopBreakOutside", "raw 56 {id=0 expr=1}", 101300},
        ErrorCase{"LoopContinueOutside", "raw 57 {id=0 expr=1}", 101300},
        ErrorCase{"LoopEndOutside", "raw 58", 108120},
        ErrorCase{"GotoMissingLabel", "s = \"nowhere\"\ngoto (s)", 108180},
        ErrorCase{"CallMissingLabel", "s = \"nowhere\"\ncall [s]", 108180},
        ErrorCase{"IfTargetOutsideFile", "raw 44 {expr=0} {len=0} {len=9999}", 900030},
        ErrorCase{"LoopTargetOutsideFile", "raw 55 {expr=1} {len=9999}", 900030},
        ErrorCase{"ThreadGroupPath", "THREAD_START path=\"g/\" label=\"other\"", 101293},
        ErrorCase{"ThreadMissing", "THREAD_START path=\"nobody\"", 101400},
        ErrorCase{"ThreadLabelMissing", "THREAD_START path=\"x\" label=\"nolabel\"", 108180},
        ErrorCase{"DeleteMissing", "THREAD_DELETE path=\"nobody\"", 101400},
        ErrorCase{"DeleteSystem", "THREAD_DELETE path=\"SYSTEM\"", 101420},
        ErrorCase{"DeleteSelfProtected", "THREAD_DELETE", 101420},
        ErrorCase{"StateWithoutMark", "THREAD_START path=\"x\" label=\"other\", state=\"abc\"",
                  900000},
        ErrorCase{"StateUnknownFile",
                  "THREAD_START path=\"x\" label=\"other\", "
                  "state=\"abacadaeafagahai"
                  "aaaaaa"
                  "aaaaaaaa"
                  "aaaaaaaa"
                  "aaaaaaae"
                  "nope\"",
                  102130},
        ErrorCase{"SpaceInPath", "THREAD_START path=\"a b\" label=\"other\"", 100242},
        ErrorCase{"MissingParent", "THREAD_START path=\"p/q\" label=\"other\"", 100230}),
    [](const auto& info) { return std::string(info.param.name); });

// 64 nested ifs pass the block limit, and 101600 is reported before v = 1 can run.
TEST_F(Flow, NestedBlocksPastTheLimit) {
  std::string text = "int v = 0\nlabel SYSTEM_START\n";
  for (int i = 0; i < 64; ++i) text += "if 1\n";
  text += "v = 1\n";
  for (int i = 0; i < 64; ++i) text += "end\n";
  text += "END_PROGRAM\n";
  run(text);
  EXPECT_EQ(first_error_code(), 101600);
  EXPECT_EQ(int_var(1000), 0);
}

}  // namespace
}  // namespace zv
