// Start-up loading, lazy instruction files, label resolution, the argument decoder's range
// checks and the dispatch rules, over hand-built compiled files (malformed ones included).
#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "common/command_codes.h"
#include "common/wrap.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/compiled_files.h"
#include "script/compiled_writers.h"
#include "script/labels.h"
#include "script/program.h"
#include "script/scheduler.h"
#include "script/script_system.h"
#include "script/variables.h"

namespace zv {
namespace {

using test::Arg;
using test::Expr;
using test::Instr;
using test::Program;

// The smallest program that starts: file 0 holds a code-0 instruction and then code 13, and
// SYSTEM_START points at its instruction 0. Other tests build on it or edit its files.
Program basic() {
  Program p;
  p.script(0, {{0, {}}, {13, {}}});
  p.label("SYSTEM_START", 0, 0);
  return p;
}

// start() and the handlers write process-wide state (object trees, script system, errors,
// variables, scheduler), so each test is followed by test::reset_all.
class Loader : public ::testing::Test {
 protected:
  void TearDown() override { test::reset_all(); }
};

// Only file 0 is loaded at start. File 1 and its file-scope variable 1500 appear only after
// load_script_file(1). The global text array 1000 already holds its initial text at start.
TEST_F(Loader, StartsSystemAtItsLabelAndLoadsOtherFilesLazily) {
  Program p;
  p.script(0, {{0, {}}, {0, {}}, {13, {}}});
  p.script(1, {{0, {}}});
  p.label("SYSTEM_START", 0, 1);
  p.label("ELSEWHERE", 1, 0);
  cf::VariableDef local;
  local.scope = cf::kScopeFile;
  local.file = 1;
  local.number = 1500;
  local.int_init = 42;
  cf::VariableDef global;
  global.number = 1000;
  global.type = cf::kTypeText;
  global.dims = {2};
  // The initial value is stored as the encoded bytes of a text expression, not as the plain string
  // "hi".
  global.text_init = std::string(reinterpret_cast<const char*>(Expr().text("hi").data()),
                                 Expr().text("hi").size());
  p.vars = {local, global};
  ASSERT_EQ(test::start(p), 0) << first_error_text();
  EXPECT_NE(loaded_script_file(0), nullptr);
  EXPECT_EQ(loaded_script_file(1), nullptr);
  EXPECT_EQ(text_at(1000, 1), "hi");
  EXPECT_EQ(defined_variable(1500), nullptr);
  ASSERT_TRUE(load_script_file(1));
  EXPECT_EQ(int_at(1500, 0), 42);
  // The SYSTEM thread starts at the label's instruction.
  int seen = -1;
  // A static pointer lets the handler lambda, which captures nothing, write into the local `seen`.
  static int* seen_ptr = &seen;
  bind_handler(kCmdNop, [] {
    *seen_ptr = scheduler().current_ip;
    return int8_t{0};
  });
  bind_handler(kCmdEndProgram, test::halt);
  test::run_frames(1);
  // 1 and not 0: SYSTEM_START names instruction 1, so instruction 0 never runs. The code-0
  // instruction at 1 runs, and then code 13 halts.
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(first_error_code(), 0);
}

// A file with no instructions still loads, with an instruction count of 0.
TEST_F(Loader, EmptyInstructionFileLoads) {
  Program p = basic();
  p.script(1, {});
  ASSERT_EQ(test::start(p), 0);
  ASSERT_TRUE(load_script_file(1));
  EXPECT_EQ(loaded_script_file(1)->data.count, 0);
}

// Text arguments naming labels are rewritten while the file loads. For code 42 the word at +4
// becomes label index plus kResolvedLabelBias, and a missing label stays below the bias. For code
// 43 the index goes into the 16-bit field at +2. A variable argument is left as 0 there.
TEST_F(Loader, LabelArgumentsResolvedAtLoadTime) {
  Program p;
  p.script(0, {{42, {{0, Expr().text("TARGET")}}},
               {42, {{0, Expr().text("MISSING")}}},
               {43, {{0, Expr().text("TARGET")}, {1, Expr().i8(5)}}},
               {43, {{0, Expr().var(1000)}}},
               {13, {}}});
  p.label("SYSTEM_START", 0, 4);
  p.label("TARGET", 0, 4);
  ASSERT_EQ(test::start(p), 0);
  const InstructionData& d = loaded_script_file(0)->data;
  const int target = find_label("TARGET");
  // Argument records are 12 bytes each, and arg_pos[k] is where instruction k's records start. For
  // example, rec(2, 1) is arg_pos[2] + 12.
  auto rec = [&](int k, int a) { return d.section_b.data() + d.arg_pos[k] + 12 * a; };
  EXPECT_EQ(load_u32(rec(0, 0) + 4), static_cast<uint32_t>(target) + cf::kResolvedLabelBias);
  EXPECT_LT(load_u32(rec(1, 0) + 4), cf::kResolvedLabelBias);
  EXPECT_EQ(load_u16(rec(2, 0) + 2), target);
  EXPECT_EQ(rec(2, 1)[2], 1);             // other records keep their selector
  EXPECT_EQ(load_u16(rec(3, 0) + 2), 0);  // a variable: resolved when it runs
  EXPECT_EQ(first_error_code(), 0);
}

// Each start-up failure and the code it reports.
TEST_F(Loader, StartUpErrors) {
  // Each case edits an already built program and expects start() to fail with exactly that error
  // code.
  struct Case {
    const char* name;
    void (*edit)(Program&);
    int error;
  } cases[] = {
      {"no error texts", [](Program& p) { p.files.erase(cf::kErrorTextFile); }, 104010},
      {"no command table", [](Program& p) { p.files.erase(cf::kCommandTableFile); }, 104010},
      {"wrong version",
       [](Program& p) {
         p.files[cf::kScriptSetFile] = cf::write_script_set({554, 1999, 0});
       },
       105000},
      {"file number outside the list",
       [](Program& p) {
         // The list names file number 1, while only file 0 exists.
         p.files[cf::kScriptListFile] = cf::write_script_list({{1, "a", 0}});
       },
       901030},
      {"variable above V",
       [](Program& p) {
         cf::VariableDef v;
         v.number = 2000;
         // 2000 is above the highest_variable of 1999 that Program's constructor sets.
         p.files[cf::kVariableFile] = cf::write_variables({v});
       },
       900070},
      {"nine dimensions",
       [](Program& p) {
         cf::VariableDef v;
         v.number = 1000;
         v.dims = {1, 1, 1, 1, 1, 1, 1, 1, 1};
         p.files[cf::kVariableFile] = cf::write_variables({v});
       },
       900070},
      {"empty dimension in zvv",
       [](Program& p) {
         cf::VariableDef v;
         v.number = 1000;
         // A dimension of size 0 is rejected with 101110, not the 900070 of the other variable
         // errors.
         v.dims = {0};
         p.files[cf::kVariableFile] = cf::write_variables({v});
       },
       101110},
      {"no SYSTEM_START",
       [](Program& p) {
         // The label file is valid but lacks SYSTEM_START.
         p.files[cf::kLabelFile] = cf::write_labels({{"OTHER", 0, 0, 0, 0}});
       },
       108180},
      {"instruction file missing", [](Program& p) { p.files.erase("zvbin\\zvt00000.zbn"); },
       104010},
  };
  // build() runs before edit because start() builds only when `files` is empty. An edit on an
  // empty map, such as an erase, would be lost when start() wrote every file fresh.
  for (const auto& c : cases) {
    Program p = basic();
    p.build();
    c.edit(p);
    EXPECT_NE(test::start(p), 0) << c.name;
    EXPECT_EQ(first_error_code(), c.error) << c.name;
    test::reset_all();
  }
}

// Every cut of every compiled file, and corrupted counts, fail with an error: never a read past
// the buffer (the sanitizers watch).
TEST_F(Loader, TruncatedAndCorruptFilesFailCleanly) {
  // A code-50 instruction with a variable argument and a text variable with an initial value give
  // every compiled file some content to cut.
  Program base = basic();
  base.script(0, {{50, {{0, Expr().var(1000)}, {1, Expr().i8(3)}}}, {13, {}}});
  cf::VariableDef v;
  v.number = 1000;
  v.type = cf::kTypeText;
  v.dims = {2};
  Expr init = Expr().text("a");
  v.text_init.assign(reinterpret_cast<const char*>(init.data()), init.size());
  base.vars = {v};
  base.build();
  for (const auto& [name, bytes] : base.files) {
    // Files up to 200 bytes are cut at every length. Longer ones are cut at every 7th byte, so a
    // 300-byte file is tried at 0, 7, …, 294.
    for (size_t cut = 0; cut < bytes.size(); cut += (bytes.size() > 200 ? 7 : 1)) {
      Program p = base;
      p.files[name].resize(cut);
      int r = test::start(p);
      // File 0 is already loaded by a successful start. Calling load_script_file(0) makes a run
      // that got through start still pass the load step before it counts as success.
      if (r == 0) r = load_script_file(0) ? 0 : 1;
      // The error texts and the labels may lose their tail and still read (fewer entries).
      if (r == 0 && name != cf::kErrorTextFile && name != cf::kLabelFile &&
          name != cf::kVariableFile)
        ADD_FAILURE() << name << " cut at " << cut;
      test::reset_all();
    }
  }
  // Header fields that disagree with the file.
  struct Case {
    size_t offset;
    uint32_t value;
  } cases[] = {{8, 0x80000000u}, {12, 4}, {16, 0xFFFFFFF0u}, {20, 0xFFFFFFF0u}, {24, 0}};
  for (const auto& c : cases) {
    Program p = base;
    store_u32(p.files["zvbin\\zvt00000.zbn"].data() + c.offset, c.value);
    EXPECT_NE(test::start(p), 0) << c.offset;
    EXPECT_EQ(first_error_code(), 104010) << c.offset;
    test::reset_all();
  }
  // An argument count that runs past section B.
  Program p = base;
  std::vector<uint8_t>& f = p.files["zvbin\\zvt00000.zbn"];
  // Instruction entries begin right after the 32-byte header, so byte 33 belongs to the first
  // entry.
  f[32 + 1] ^= 0x40;  // the first instruction's argument count (enciphered byte)
  EXPECT_NE(test::start(p), 0);
  EXPECT_EQ(first_error_code(), 104010);
}

// Counts near and at the 32-bit maximum in the command table header must be refused, not used to
// size a table.
TEST_F(Loader, CommandTableReaderRejectsHugeCounts) {
  auto bytes = cf::write_command_table(test::test_command_table());
  store_u32(bytes.data() + 8, 0x7FFFFFFF);
  CommandTable t;
  EXPECT_FALSE(read_command_table(bytes.data(), bytes.size(), t));
  store_u32(bytes.data() + 8, 0xFFFFFFFF);
  EXPECT_FALSE(read_command_table(bytes.data(), bytes.size(), t));
}

// ---- Decoder and dispatch ----

class Decode : public ::testing::Test {
 protected:
  void TearDown() override { test::reset_all(); }
  // Runs `code` with the given arguments once and returns the first error.
  int run(std::vector<Instr> code) {
    code.push_back({13, {}});
    Program p;
    p.script(0, std::move(code));
    p.label("SYSTEM_START", 0, 0);
    // Format texts for 101000 and 101010, so a report's full text, with its name, argument, value
    // and bounds, can be compared.
    p.errors = {{101000, "%s %s %lld %d %d"}, {101010, "%s %s %lld %d"}};
    EXPECT_EQ(test::start(p), 0);
    bind_handler(kCmdEndProgram, test::halt);
    test::run_frames(2);
    return first_error_code();
  }
};

// Each case passes one 64-bit value to NOP_ARGS under argument id = check number. Check 23, for
// instance, accepts 128 to 8192: 8192 passes, and both 127 and 8193 give 101000.
TEST_F(Decode, RangeChecksAtTheirBounds) {
  struct Case {
    int check;
    int64_t value;
    int error;
  } cases[] = {
      {1, 0, 0},
      {1, -1, 101010},
      {2, 1, 0},
      {2, 0, 101010},
      {3, 1, 0},
      {3, 2, 101000},
      {6, 0, 101000},
      {17, 127, 101000},
      {17, 1024, 0},
      {23, 8192, 0},
      {23, 8193, 101000},
      {23, 127, 101000},
      {24, -1, 0},
      {24, 0xFFFFFF, 0},
      {24, -2, 101020},
      {24, 0x1000000, 101020},
      {25, 0, 0},
      {25, -1, 101030},
      {26, 799, 0},
      {26, 800, 101000},
      {27, 599, 0},
      {27, -1, 101000},
      {28, 3, 0},
      {28, 4, 101210},
      {28, -1, 101220},
      {29, -5, 0},
      {0, INT64_MIN, 0},
      // The bounded checks read the low 32 bits as an unsigned distance from the minimum; the
      // others compare all 64 bits.
      {12, (int64_t{1} << 32) + 5, 0},
      {12, (int64_t{1} << 32) + 257, 101000},
      {3, (int64_t{1} << 32) + 2, 101000},
      {17, (int64_t{1} << 32) + 127, 101000},
      {23, (int64_t{1} << 32) + 200, 0},
      {23, -(int64_t{1} << 32) + 8192, 0},
      {24, (int64_t{1} << 32) - 1, 0},
      {24, (int64_t{1} << 32) + 0x1000000, 101020},
      {25, int64_t{1} << 32, 0},
      {25, (int64_t{1} << 32) - 1, 101030},
      {26, (int64_t{1} << 32) + 799, 0},
      {27, (int64_t{1} << 32) + 600, 101000},
      {1, -(int64_t{1} << 32), 101010},
      {2, int64_t{1} << 32, 0},
      {28, (int64_t{1} << 32) + 1, 101210},
  };
  for (const auto& c : cases) {
    // The argument id doubles as the check number because test_command_table gives NOP_ARGS
    // argument c the check c for c below 30.
    int err = run({{15, {{static_cast<uint8_t>(c.check), Expr().i64(c.value)}}}});
    EXPECT_EQ(err, c.error) << "check " << c.check << " value " << c.value;
    if (c.check == 23 && c.value == 8193) {
      // The 101000 text "%s %s %lld %d %d" is filled with command name, argument name, value, and
      // the lower and upper bound.
      EXPECT_TRUE(first_error_text().ends_with("\n\nNOP_ARGS check23 8193 128 8192"));
    }
    test::reset_all();
  }
}

// Covers text concatenation, raw bytes, an operator carried in the slot, ids that are not given,
// and an argument kind that is not evaluated.
TEST_F(Decode, SlotsIdsAndKinds) {
  // Static so that the captureless handler lambdas can append to it. It is cleared because statics
  // outlive the test.
  static std::vector<std::string> seen;
  seen.clear();
  Program p;
  p.script(
      0,
      {{15,
        {{30, Expr().text("abc").text("d").op('+'), 0, 3}, {31, Expr().i8(9)}, {3, Expr().i8(1)}}},
       {99, {{5, Expr().i8(7), 2}}},
       {15, {{32, Expr().i8(-5)}}},
       {13, {}}});
  p.label("SYSTEM_START", 0, 0);
  ASSERT_EQ(test::start(p), 0);
  bind_handler(kCmdEndProgram, test::halt);
  bind_handler(test::kRangeCheckCode, [] {
    // A failed decode has already reported its error, so the handler only returns -1 without
    // reading any slot.
    if (decode_arguments(test::kRangeCheckCode)) return int8_t{-1};
    size_t len = 0;
    // 99 in the output marks a null raw pointer. Otherwise it shows the expression length, 4 bytes
    // here.
    const uint8_t* raw = arg_raw(31, &len);
    seen.push_back(std::string(arg_text(30)) + "|" + std::to_string(arg_int(3)) + "|" +
                   std::to_string(raw ? len : 99) + "|" + std::to_string(is_given(4)));
    return int8_t{0};
  });
  bind_handler(test::kManyArgsCode, [] {
    if (decode_arguments(test::kManyArgsCode)) return int8_t{-1};
    // Ids the command does not define are not evaluated; unknown ids above 99 are never given.
    seen.push_back(std::to_string(is_given(5)) + std::to_string(arg_slot(5)->op) +
                   std::to_string(is_given(30)) + std::to_string(is_given(100)));
    return int8_t{0};
  });
  test::run_frames(1);
  // The third instruction's "other" kind argument is not evaluated; its check (1) sees the
  // slot's previous content, which was the 1 decoded for id 3.
  ASSERT_EQ(seen.size(), 3u) << first_error_text();
  EXPECT_EQ(seen[0], "abcd|1|4|0");
  EXPECT_EQ(seen[1], "1200");
  EXPECT_EQ(first_error_code(), 0);
}

// Codes 16, 59, 117 and 120 lie inside the 121-entry table without handlers. Codes 121 and up lie
// past the table. All of them report 900050.
TEST_F(Decode, UnboundCodesAndRunningPastTheEnd) {
  for (int code : {16, 59, 117, 120}) {
    EXPECT_EQ(run({{static_cast<uint8_t>(code), {}}}), 900050) << code;
    test::reset_all();
  }
  for (int code : {121, 200, 255}) {
    EXPECT_EQ(run({{static_cast<uint8_t>(code), {}}}), 900050) << code;
    test::reset_all();
  }
  // A file whose last instruction does not end the turn runs into the index check.
  Program p;
  // A lone code-0 instruction lets execution step past the file's last index.
  p.script(0, {{0, {}}});
  p.label("SYSTEM_START", 0, 0);
  ASSERT_EQ(test::start(p), 0);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 900050);
}

TEST_F(Decode, ExpressionOutsideSectionCIsAFatalReport) {
  Program p;
  p.script(0, {{15, {{1, Expr().i8(1)}}}, {13, {}}});
  p.label("SYSTEM_START", 0, 0);
  p.build();
  // Point the argument's offset past section C (byte 8 of the record, enciphered with key 0..3).
  std::vector<uint8_t>& f = p.files["zvbin\\zvt00000.zbn"];
  // Section B starts after the 32-byte header plus the instruction section, whose size is the word
  // at offset 12.
  const size_t b = 32 + load_u32(f.data() + 12);
  f[b + 8] ^= 0x50;
  ASSERT_EQ(test::start(p), 0);
  bind_handler(kCmdEndProgram, test::halt);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 900030);
  // Unlike the other reports here, 900030 also asks the engine to stop.
  EXPECT_TRUE(stop_requested());
}

TEST_F(Decode, ReportsCarryTheScriptPosition) {
  Program p;
  p.script(0, {{0, {}, 7}, {50, {{0, Expr().var(1000)}, {1, Expr().var(1500)}}, 12}, {13, {}}});
  p.label("SYSTEM_START", 0, 0);
  p.list = {{0, "scripts/start.zvs", 0}};
  p.errors = {{108010, "undefined"}};
  ASSERT_EQ(test::start(p), 0);
  bind_handler(kCmdEndProgram, test::halt);
  test::run_frames(1);
  EXPECT_EQ(first_error_code(), 108010);
  EXPECT_EQ(last_report_file(), "scripts/start.zvs");
  EXPECT_EQ(last_report_line(), 12u);
}

// Columns give the result with no bounds, with a minimum of 1, and with the range 1 to 20. For
// example, subtract 5 - 100 = -95 becomes 1, multiply 5 * 10 = 50 becomes 20, and divide by 0
// keeps the old 5. Op 0 assigns, and op 9 leaves the old value.
TEST(ApplyOperator, PlainAndBoundedForms) {
  struct Case {
    int op;
    int64_t old, value, plain, with_min, with_range;
  } cases[] = {
      {0, 5, -50, -50, -50, -50},
      {1, 5, 100, 105, 105, 20},
      {1, 5, -100, -95, -95, -95},
      {2, 5, 100, -95, 1, 1},
      {3, 5, 10, 50, 50, 20},
      {3, 5, -10, -50, 1, 1},
      {4, 5, 0, 5, 5, 5},
      {4, -50, 10, -5, 1, 1},
      {9, 5, 7, 5, 5, 5},
      {4, INT64_MIN, -1, INT64_MIN, 1, 1},
      {1, INT64_MAX, 1, INT64_MIN, INT64_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_operator(c.op, c.old, c.value), c.plain) << c.op << " " << c.old;
    EXPECT_EQ(apply_operator(c.op, c.old, c.value, 1), c.with_min) << c.op << " " << c.old;
    EXPECT_EQ(apply_operator(c.op, c.old, c.value, 1, 20), c.with_range) << c.op << " " << c.old;
  }
}

TEST(StoreHelpers, SilentIndexFailuresAndTypeErrors) {
  reset_error_state();
  // A no-op presenter so that the 101140 reports are recorded without being shown.
  set_error_presenter([](int, const std::string&) {});
  reset_variables(2000);
  int64_t three = 3;
  // Variable 1000 is an int array of 3 elements, built from one dimension given through a pointer
  // and count. 1001 and 1002 have no dimensions.
  ASSERT_TRUE(define_variable(1000, kVarInt, &three, 1, {}));
  ASSERT_TRUE(define_variable(1001, kVarReal, nullptr, 0, {}));
  ASSERT_TRUE(define_variable(1002, kVarText, nullptr, 0, {0, 0, "long initial text"}));
  EXPECT_TRUE(store_int(1000, 2, 9));
  // Index 3 is one past the end. Out-of-range indexes and undefined numbers fail with false and
  // report nothing, as the later first_error_code check shows.
  EXPECT_FALSE(store_int(1000, 3, 9));
  EXPECT_FALSE(store_int(1000, -1, 9));
  EXPECT_FALSE(store_int(1500, 0, 9));
  EXPECT_TRUE(store_int(1001, 0, 4));
  EXPECT_DOUBLE_EQ(real_at(1001, 0), 4.0);
  EXPECT_TRUE(set_real(1000, 0, -2.7));
  // Storing -2.7 into an int variable gives -2, which is truncation toward zero.
  EXPECT_EQ(int_at(1000, 0), -2);
  EXPECT_EQ(first_error_code(), 0);
  // The initial text is long enough to own a buffer. Its capacity is recorded to show that writing
  // "x" keeps that buffer.
  size_t cap = defined_variable(1002)->texts[0].capacity();
  EXPECT_TRUE(store_text(1002, 0, "x"));
  EXPECT_EQ(text_at(1002, 0), "x");
  EXPECT_EQ(defined_variable(1002)->texts[0].capacity(), cap);  // buffers never shrink
  EXPECT_FALSE(store_text(1002, 1, "x"));
  EXPECT_EQ(first_error_code(), 0);
  // Text into an int variable, and an int into a text variable, are type errors reported as
  // 101140.
  EXPECT_FALSE(store_text(1000, 0, "x"));
  EXPECT_EQ(first_error_code(), 101140);
  reset_error_state();
  EXPECT_FALSE(store_int(1002, 0, 1));
  EXPECT_EQ(first_error_code(), 101140);
  // Reading past the end gives 0 or an empty text and reports nothing.
  EXPECT_EQ(int_at(1000, 7), 0);
  EXPECT_EQ(text_at(1002, 5), "");
  reset_error_state();
  set_error_presenter(nullptr);
  // Cleared by hand because this test does not go through test::reset_all.
  engine().stop_requested = false;
}

// Text arrays that start empty make no strings until one is written; reads, whole-array walks and
// size changes before that see empty texts of the right count.
TEST(TextArrays, EmptyElementsHoldNoStringsUntilWritten) {
  reset_variables(2000);
  int64_t n = 50000;
  // 50000 elements show that no string is made per element before the first write.
  ASSERT_TRUE(define_variable(1003, kVarText, &n, 1, {}));
  const Variable& v = *defined_variable(1003);
  EXPECT_FALSE(v.texts.materialised());
  EXPECT_EQ(text_at(1003, n - 1), "");
  size_t walked = 0;
  // Walking the unwritten array yields n empty texts without materialising it.
  for (const std::string& t : v.texts) walked += t.empty() ? 1 : 0;
  EXPECT_EQ(walked, static_cast<size_t>(n));
  EXPECT_FALSE(v.texts.materialised());
  // The first write materialises the array, and the size stays 50000.
  EXPECT_TRUE(store_text(1003, 7, "a"));
  EXPECT_TRUE(v.texts.materialised());
  EXPECT_EQ(text_at(1003, 7), "a");
  EXPECT_EQ(text_at(1003, 8), "");
  EXPECT_EQ(v.texts.size(), static_cast<size_t>(n));

  // An empty-valued assign and a resize stay lazy. A later resize after a write still leaves new
  // elements empty.
  TextArray lazy;
  lazy.assign(4, "");
  lazy.resize(6);
  EXPECT_EQ(lazy.size(), 6u);
  EXPECT_FALSE(lazy.materialised());
  lazy[5] = "z";
  lazy.resize(7);
  // std::as_const selects the const subscript, so these reads do not go through the writing
  // operator[].
  EXPECT_EQ(std::as_const(lazy)[5], "z");
  EXPECT_EQ(std::as_const(lazy)[6], "");
  TextArray filled;
  // Assigning a non-empty value materialises the array at once.
  filled.assign(3, "x");
  EXPECT_TRUE(filled.materialised());
  EXPECT_EQ(std::as_const(filled)[2], "x");
}

TEST(VariableTable, SizeFollowsTheHeaderWithinLimits) {
  reset_variables(5);
  // The header's highest number sets the size: 5 gives the minimum 1000, 0xFFFFFFFF is capped at
  // 65536, and 2000 gives 2001, the highest number plus one.
  EXPECT_EQ(variable_table_size(), 1000u);
  reset_variables(0xFFFFFFFFu);
  EXPECT_EQ(variable_table_size(), 65536u);
  reset_variables(2000);
  EXPECT_EQ(variable_table_size(), 2001u);
}

}  // namespace
}  // namespace zv
