/*
 * Runs small scripts end to end through the SourceRunTest fixture and reads results back by
 * declaration order, so the first declared variable is number 1000 and each later one takes the
 * next number. Most tests compile source text with run or start_source. One assembles instructions
 * directly on a test::Program and reads system variables by number. start_sources seeds the random
 * generator with 5489 and clears the name list before each start, so random draws are the same on
 * every run. Values a test sets on engine(), scheduler() or name_list() after starting and before
 * running frames are what the script then sees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

using test::int_var;
using test::real_var;
using test::text_var;

using ScriptValues = test::SourceRunTest;

// Variables are numbered 1000 (s) to 1012 (p) in declaration order. i takes abs of the minimum
// first but is then reused by the random loop, so only a at 1003 checks abs here.
TEST_F(ScriptValues, MathFunctions) {
  run(R"zv(real s = 0
real r = 0
int i = 0
int a = 0
int crc = 0
int f1 = 0
int f2 = 0
int same = 0
int lo = 99
int hi = 0
real nan = 0
int trunc = 0
real p = 0
label SYSTEM_START
MATH target=s sin, x=$pi / 2
MATH target=r atan2, x=1.0, y=1.0
MATH target=i abs, x=-9223372036854775807 - 1
MATH target=a abs, x=-7
MATH target=crc crc32, text="123456789"
MATH target=f1 formula, text="2+3*(4-1)"
MATH target=f2 formula, text="-5+2"
MATH target=same random, x=5, y=5
loop 200
  MATH target=i random, x=10, y=1
  if i < lo
    lo = i
  end
  if i > hi
    hi = i
  end
end
MATH target=nan sqrt, x=-1.0
MATH target=trunc pow, x=2.0, y=10.5
MATH target=p pow, x=2.0, y=0.5
END_PROGRAM
)zv");
  // No operation here reports an error, not even sqrt of -1.0, which leaves NaN in nan.
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_DOUBLE_EQ(real_var(1000), 1.0);
  EXPECT_DOUBLE_EQ(real_var(1001), std::atan2(1.0, 1.0));
  EXPECT_EQ(int_var(1003), 7);
  // 0xCBF43926 is the standard CRC-32 check value of the text 123456789.
  EXPECT_EQ(int_var(1004), 0xCBF43926LL);
  // The formula follows precedence and brackets, so 2+3*(4-1) = 2+9 = 11, and a leading minus
  // gives -5+2 = -3.
  EXPECT_EQ(int_var(1005), 11);
  EXPECT_EQ(int_var(1006), -3);
  // With both bounds 5 the only result is 5. In the loop the bounds are given high first (x=10,
  // y=1), and over 200 seeded draws the least and greatest values seen are 1 and 10, so both ends
  // are reachable.
  EXPECT_EQ(int_var(1007), 5);
  EXPECT_EQ(int_var(1008), 1);
  EXPECT_EQ(int_var(1009), 10);
  EXPECT_TRUE(std::isnan(real_var(1010)));
  EXPECT_EQ(int_var(1011), 1448);  // 2^10.5 truncated
  // A real target keeps the fraction, so 2^0.5 is sqrt(2).
  EXPECT_DOUBLE_EQ(real_var(1012), std::sqrt(2.0));
}

// The minimum is written as -9223372036854775807 - 1. Its absolute value has no 64-bit signed
// form, and abs returns the same minimum without raising an error.
TEST_F(ScriptValues, IntegerAbsOfMostNegativeWraps) {
  run(R"zv(int i = 0
label SYSTEM_START
MATH target=i abs, x=-9223372036854775807 - 1
END_PROGRAM
)zv");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(int_var(1000), INT64_MIN);
}

// Arrays are numbered a 1000, b 1001 and short 1002. In b, index 31 gets 200 - 50 * 100 / 100 =
// 150 from b[13], b[18] and b[16], and index 33 reads 100, the value in b[16]. short has only 33
// elements; the call on it still raises no error and leaves its results at 0.
TEST_F(ScriptValues, ProjectPoint) {
  run(R"zv(int a[8]
real b[35]
real short[33]
label SYSTEM_START
a[7] = 1
b[13] = 200
b[18] = 50
b[16] = 100
PROJECT_POINT ints=a, reals=b
short[16] = 100
PROJECT_POINT ints=a, reals=short
END_PROGRAM
)zv");
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_DOUBLE_EQ(real_at(1001, 31), 150);
  EXPECT_DOUBLE_EQ(real_at(1001, 33), 100);
  EXPECT_DOUBLE_EQ(real_at(1002, 32), 0);  // B[32] = B[14] - B[19] * B[17] / 100 = 0
  EXPECT_DOUBLE_EQ(real_at(1002, 31), 0);
}

// The script is started without running frames so the command line and name list can be set first.
// start_sources clears the name list, so a list set before starting would be lost.
TEST_F(ScriptValues, DeterministicSystemVariables) {
  ASSERT_EQ(test::start_source(program_, R"zv(int e999 = 0
int e555 = 0
int frames = 0
int passes = 0
int argc = 0
text arg1 = ""
int names = 0
text name1 = ""
int roots = 0
text me = ""
text chr = ""
text base_layers = ""
real pi = 0
int loop_c = 0
int given = 0
label SYSTEM_START
wait 2
e999 = $const_999
e555 = $version_555
frames = $frame_count
passes = $pass_count
argc = $command_line_count
arg1 = $command_line[1]
$name_count = 5
$name_count = 1
names = $name_count
name1 = $names[0]
roots = $126
me = $125
chr = $127[65]
$128 = "W1"
base_layers = $128
pi = $pi
loop 4
  loop_c = $loop_counter
end
call sub(int 1, int _, int 3)
END_PROGRAM
label sub
given = $arg_given[1] * 100 + $arg_given[2] * 10 + $arg_given[3] + $arg_int[5]
$arg_int[0] += 41
given = given * 1000 + $arg_int[0]
return
)zv"),
            0);
  // Only "a" and "b" come after the program name, followed by six empty entries. The argument
  // count reads 2, and $command_line[1] is "a".
  engine().command_line = {"zorvex", "a", "b", "", "", "", "", "", ""};
  name_list() = {"x.png", "y.png"};
  // After wait 2, $frame_count and $pass_count both read 3 when the script resumes. Five frames
  // are enough to reach END_PROGRAM.
  test::run_frames(5);
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(int_var(1000), 999);
  EXPECT_EQ(int_var(1001), 555);
  EXPECT_EQ(int_var(1002), 3);
  EXPECT_EQ(int_var(1003), 3);
  EXPECT_EQ(int_var(1004), 2);
  EXPECT_EQ(text_var(1005), "a");
  EXPECT_EQ(int_var(1006), 1);  // raising the count above the stored names is refused
  EXPECT_EQ(text_var(1007), "x.png");
  EXPECT_EQ(int_var(1008), 2);  // the empty group and SYSTEM
  EXPECT_EQ(text_var(1009), "SYSTEM");
  // $127[65] gives "A", the character with code 65.
  EXPECT_EQ(text_var(1010), "A");
  EXPECT_EQ(text_var(1011), "W1");
  EXPECT_DOUBLE_EQ(real_var(1012), 3.141592653589793);
  // The last of the four passes reads 4, so $loop_counter counts passes from 1.
  EXPECT_EQ(int_var(1013), 4);
  // Traced: $arg_given is 1 for arguments 1 and 3 and 0 for the placeholder _, and $arg_int[5]
  // adds 0, so given is 101. $arg_int[0] held the first argument 1 and becomes 42, and 101 * 1000
  // + 42 = 101042.
  EXPECT_EQ(int_var(1014), 101042);
}

// With the count lowered to 0 no name index is valid, so reading $names[0] raises 107010.
TEST_F(ScriptValues, NameIndexPastCountIsAnError) {
  run(R"zv(text t = ""
label SYSTEM_START
$name_count = 0
t = $names[0]
END_PROGRAM
)zv");
  EXPECT_EQ(first_error_code(), 107010);
}

// Two sources give file_count 2, and index 2 names the second file, Lib/Other.zvs. LABEL_EXISTS
// with check writes 1 or 0. Without check it leaves the target at 5 and raises no error for an
// absent label.
TEST_F(ScriptValues, EngineInfoAndLabelExists) {
  ASSERT_EQ(test::start_sources(program_, {{"main.zvs", R"zv(int files = 0
text second = ""
int yes = 5
int no = 5
int unasked = 5
label SYSTEM_START
ENGINE_INFO target=files file_count
ENGINE_INFO target=second file_name, index=2
LABEL_EXISTS label="SYSTEM_START", target=yes check
LABEL_EXISTS label="absent", target=no check
LABEL_EXISTS label="absent", target=unasked
END_PROGRAM
)zv"},
                                           {"Lib/Other.zvs", "label x\nreturn\n"}}),
            0);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(int_var(1000), 2);
  EXPECT_EQ(text_var(1001), "Lib/Other.zvs");
  EXPECT_EQ(int_var(1002), 1);
  EXPECT_EQ(int_var(1003), 0);
  EXPECT_EQ(int_var(1004), 5);
}

// Values the engine knows from start-up and the key counters scripts write, read back through
// the ids. No input subsystem runs here, so every key is up.
TEST_F(ScriptValues, KnownValuesAndKeyCountersReadBack) {
  using test::Expr;
  using test::Instr;
  // let builds instruction 53 with operand 0 as the target and operand 1 as the value. Every write
  // and every read-back below goes through it.
  auto let = [](Expr target, Expr value) -> Instr {
    return {53, {{0, std::move(target)}, {1, std::move(value)}}};
  };
  const std::vector<Instr> writes = {
      let(Expr().elem(144, {65}), Expr().i8(5)),     // an up key cannot count frames held
      let(Expr().elem(144, {66}), Expr().i8(-5)),    // ... but frames since release
      let(Expr().elem(144, {0}), Expr().i8(-3)),     // index 0: nothing
      let(Expr().var(151), Expr().i8(-7)),           // key-table entry 1 (code 70)
      let(Expr().var(285), Expr().i8(12)),           // press count of code 70
      let(Expr().var(412), Expr().i8(3)),            // entry 128 (code 71), only writable
      let(Expr().elem(279, {1}), Expr().i8(-4)),     // joystick 1 up: code 420
      let(Expr().elem(283, {33}), Expr().i8(-2)),    // joystick 1 button 1: code 425
      let(Expr().elem(417, {33}), Expr().i8(6)),     //
      let(Expr().elem(144, {2000}), Expr().i8(-1)),  // outside the key space: nothing
  };
  struct Case {
    const char* name;
    Expr read;
    int64_t expected;
  };
  // Each case is copied into variable 1000 + k only after all writes have run, so the reads see
  // the written counters.
  std::vector<Case> cases = {
      {"directx", Expr().var(3), 9},
      {"folder not writable", Expr().var(9), 1},
      {"debug mode", Expr().var(11), 1},
      {"compiler value", Expr().var(124), 0xFEDCBA98},
      {"key code of entry 0", Expr().var(418), 65},
      {"key code of entry 127", Expr().var(545), 200},
      {"counter held", Expr().elem(144, {65}), 0},
      {"counter released", Expr().elem(144, {66}), -5},
      {"counter index 0", Expr().elem(144, {0}), 0},
      {"counter by entry", Expr().elem(144, {70}), -7},
      {"entry counter", Expr().var(151), -7},
      {"entry presses", Expr().var(285), 12},
      {"412 reads nothing", Expr().var(412), 0},
      {"written through 412", Expr().var(286), 3},
      {"joystick up", Expr().elem(144, {420}), -4},
      {"joystick up by id", Expr().elem(279, {1}), -4},
      {"joystick button", Expr().elem(144, {425}), -2},
      {"joystick button presses", Expr().elem(417, {33}), 6},
      {"joystick up key", Expr().elem(546, {1}), 420},
      {"joystick button key", Expr().elem(550, {33}), 425},
      {"no joystick 16", Expr().elem(546, {16}), 0},
      {"outside the key space", Expr().elem(144, {2000}), 0},
  };
  // compiler_value and the key table are set on the program before start. Entry 0 maps to code 65,
  // entry 1 to 70, entries 2 and 128 to 71, and entry 127 to 200; the entry-based reads and writes
  // in the cases rely on this.
  test::Program& p = program_;
  p.set.compiler_value = 0xFEDCBA98;
  p.commands.key_table[0] = 65;
  p.commands.key_table[1] = 70;
  p.commands.key_table[2] = 71;
  p.commands.key_table[127] = 200;
  p.commands.key_table[128] = 71;
  std::vector<Instr> code = writes;
  for (size_t k = 0; k < cases.size(); ++k)
    code.push_back(let(Expr().var(static_cast<uint16_t>(1000 + k)), cases[k].read));
  code.push_back({13, {}});
  p.script(0, code);
  p.label("SYSTEM_START", 0, 0);
  // Each result variable starts at -99, so a read that never stored anything cannot pass for an
  // expected 0.
  for (size_t k = 0; k < cases.size(); ++k) {
    p.vars.push_back({});
    p.vars.back().number = static_cast<uint16_t>(1000 + k);
    p.vars.back().int_init = -99;
  }
  ASSERT_EQ(test::start(p), 0) << first_error_text();
  // These flags are set after start and before the first frame, which is when the reads of
  // variables 9 and 11 run.
  engine().folder_not_writable = true;
  scheduler().debug_mode = true;
  bind_handler(kCmdEndProgram, test::halt);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(int_var(static_cast<int>(1000 + k)), cases[k].expected) << cases[k].name;
  engine().folder_not_writable = false;
}

// restart=258 reads back as 2, that is 258 - 256. The field is set back to 0 so later tests start
// without a restart.
TEST_F(ScriptValues, EndProgramSetsRestart) {
  run("label SYSTEM_START\nEND_PROGRAM restart=258\n");
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(engine().restart_on_exit, 2);
  engine().restart_on_exit = 0;
}

}  // namespace
}  // namespace zv
