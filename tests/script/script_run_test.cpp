// Scripts run end to end from hand-assembled compiled files: definitions, assignments, text and
// array commands, queries, the variable dump, and the dispatch rules.
#include <gtest/gtest.h>

#include <cmath>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/dump_vars.h"
#include "script/program.h"
#include "script/variables.h"

namespace zv {
namespace {

using test::Arg;
using test::Expr;
using test::Instr;
using test::Program;

// Instruction helpers.
// The variable a definition names: plain, or with its dimensions in brackets.
Expr def_target(uint16_t v, const std::vector<int64_t>& dims) {
  // With no dimensions the target is the plain variable; otherwise it is open(v), each dimension
  // followed by a ',' operator, then close, so {2, 3} gives 2 , 3 , inside the brackets.
  Expr target = Expr();
  if (dims.empty()) {
    target.var(v);
    return target;
  }
  target.open(v);
  for (int64_t d : dims) target.i64(d).op(',');
  target.close();
  return target;
}
// Definitions are instructions 50 (integer), 25 (real) and 92 (text): argument 0 names the target
// and argument 1 holds the initial value, whose last field is 2 for reals and 3 for texts.
Instr def_int(uint16_t v, std::vector<int64_t> dims = {}, int64_t init = 0) {
  Expr target = def_target(v, dims);
  return {50, {{0, target}, {1, Expr().i64(init)}}};
}
Instr def_real(uint16_t v, double init) {
  return {25, {{0, Expr().var(v)}, {1, Expr().real(init), 0, 2}}};
}
Instr def_str(uint16_t v, std::vector<int64_t> dims, const std::string& init) {
  Expr target = def_target(v, dims);
  return {92, {{0, target}, {1, Expr().text(init), 0, 3}}};
}
// Assignment is instruction 53; op on the target picks the operator (0 plain, 1 add, 2 subtract, 3
// multiply, 4 divide, as LetOperatorsPerType shows), and selector marks the value's type as in the
// definitions.
Instr let(Expr target, Expr value, uint8_t op = 0, uint8_t selector = 1) {
  return {53, {{0, std::move(target), op}, {1, std::move(value), 0, selector}}};
}
const Instr kHalt{13, {}};

class ScriptRun : public ::testing::Test {
 protected:
  void TearDown() override { test::reset_all(); }
  // Runs file 0 (SYSTEM_START at instruction 0) to its halt.
  void run(std::vector<Instr> code) {
    code.push_back(kHalt);
    p.script(0, std::move(code));
    p.label("SYSTEM_START", 0, 0);
    ASSERT_EQ(test::start(p), 0) << first_error_code() << " " << first_error_text();
    bind_handler(kCmdEndProgram, test::halt);
    test::run_frames(3);
  }
  Program p;
};

// 1001 is 2x3, so element {1, 2} is flat index 5 and gets 5 * 3 = 15; 1002 becomes 1.5 * 2 = 3.0;
// 1003 gets the double-byte character appended; and 1000 becomes the comparison 15 == 15, which is
// 1.
TEST_F(ScriptRun, ValuesOfEveryTypeDefineComputeAndDump) {
  run({
      def_int(1000, {}, 5),
      def_int(1001, {2, 3}),
      def_real(1002, 1.5),
      def_str(1003, {}, "ab"),
      let(Expr().elem(1001, {1, 2}), Expr().var(1000).i8(3).op('*')),
      let(Expr().var(1002), Expr().i8(2), 3),  // 1.5 * 2
      let(Expr().var(1003), Expr().text("\x82\xa0"), 1),
      let(Expr().var(1000), Expr().elem(1001, {1, 2}).i8(15).op('=')),
  });
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(int_at(1000, 0), 1);
  EXPECT_EQ(int_at(1001, 5), 15);
  EXPECT_DOUBLE_EQ(real_at(1002, 0), 3.0);
  EXPECT_EQ(text_at(1003, 0), "ab\x82\xa0");
  // The dump writes the text in UTF-8, so the double-byte character appears there as three bytes.
  EXPECT_EQ(dump_vars_json(),
            "{\"frames\": 1, \"error\": null, \"unsupported\": [], \"vars\": {\"1000\": 1, "
            "\"1001\": [0, 0, 0, 0, 0, "
            "15], \"1002\": 3.0, \"1003\": \"ab\xe3\x81\x82\"}}\n");
}

TEST_F(ScriptRun, DumpShowsTheFirstErrorAndSpecialReals) {
  run({def_real(1000, 0.0), let(Expr().var(1000), Expr().real(1.0).real(0.0).op('/'))});
  // 1.0 / 0.0 gives 0 by the evaluator's rule; a NaN comes only from outside.
  std::vector<int64_t> three{3};
  // Defined directly, since the evaluator makes no NaN; the dump writes NaN and the infinities as
  // the strings nan, inf and -inf.
  define_variable(1001, kVarReal, three.data(), 1, {});
  set_real(1001, 0, std::nan(""));
  set_real(1001, 1, HUGE_VAL);
  set_real(1001, 2, -HUGE_VAL);
  report(108010);
  std::string json = dump_vars_json();
  EXPECT_NE(json.find("\"error\": {\"code\": 108010"), std::string::npos) << json;
  EXPECT_NE(json.find("\"1000\": 0.0, \"1001\": [\"nan\", \"inf\", \"-inf\"]"), std::string::npos)
      << json;
}

// Integer 20 and real 20.5 take each operator with the case's value: 1 adds, 2 subtracts, 3
// multiplies, 4 divides (6 and 10.25, no change by 0), 5 gives 2 and 2.0 (no change by 0), 6, 7
// and 8 give 20 & 12 = 4, 20 | 1 = 21 and 20 ^ 20 = 0, and op 9 leaves both unchanged.
TEST_F(ScriptRun, LetOperatorsPerType) {
  struct Case {
    uint8_t op;
    int64_t i;
    double r;
    int64_t int_result;
    double real_result;
  } cases[] = {
      {0, 3, 3.0, 3, 3.0},   {1, 3, 3.0, 23, 23.5}, {2, 3, 3.0, 17, 17.5}, {3, 3, 3.0, 60, 61.5},
      {4, 3, 2.0, 6, 10.25}, {4, 0, 0.0, 20, 20.5}, {5, 3, 3.0, 2, 2.0},   {5, 0, 0.0, 20, 20.5},
      {6, 12, 12.0, 4, 4.0}, {7, 1, 1.0, 21, 21.0}, {8, 20, 20.0, 0, 0.0}, {9, 5, 5.0, 20, 20.5},
  };
  for (const auto& c : cases) {
    Program q;
    p = q;
    run({def_int(1000, {}, 20), def_real(1001, 20.5), let(Expr().var(1000), Expr().i64(c.i), c.op),
         let(Expr().var(1001), Expr().real(c.r), c.op, 2)});
    EXPECT_EQ(first_error_code(), 0) << int(c.op);
    EXPECT_EQ(int_at(1000, 0), c.int_result) << int(c.op);
    EXPECT_DOUBLE_EQ(real_at(1001, 0), c.real_result) << int(c.op);
    test::reset_all();
  }
}

TEST_F(ScriptRun, LetOnTextsWholeVariablesAndWrongTypes) {
  // abc plus 4093 bytes would make 4096 bytes, so the append is refused; the whole-variable
  // assignment sets all three elements to 7; integer division by 0 leaves 9; the first report of
  // the run is 101140.
  run({def_str(1000, {}, "abc"), let(Expr().var(1000), Expr().text(std::string(4093, 'x')), 1),
       def_int(1001, {3}, 0), let(Expr().whole(1001), Expr().i8(7)), def_int(1002, {}, 9),
       let(Expr().var(1002), Expr().i8(0), 4), let(Expr().var(1000), Expr().text("z"), 2)});
  EXPECT_EQ(text_at(1000, 0), "abc");  // the join would reach 4096 bytes
  EXPECT_EQ(int_at(1001, 0) + int_at(1001, 1) + int_at(1001, 2), 21);
  EXPECT_EQ(int_at(1002, 0), 9);
  EXPECT_EQ(first_error_code(), 101140);
}

TEST_F(ScriptRun, LetOnSystemAndIndirectVariables) {
  // Through 51 with index 1000 the assignment reports 108230; through 50 the same index reaches
  // integer variable 1000, giving 1 + 2 = 3; assigning to 109 reports 101150.
  run({def_int(1000, {}, 1), def_real(1001, 0.5), let(Expr().elem(51, {1000}), Expr().i8(2))});
  EXPECT_EQ(first_error_code(), 108230);
  test::reset_all();
  Program q;
  p = q;
  run({def_int(1000, {}, 1), let(Expr().elem(50, {1000}), Expr().i8(2), 1)});
  EXPECT_EQ(first_error_code(), 0);
  EXPECT_EQ(int_at(1000, 0), 3);
  test::reset_all();
  Program r;
  p = r;
  run({let(Expr().var(109), Expr().i8(2))});
  EXPECT_EQ(first_error_code(), 101150);
}

// 2000x2000 is 4,000,000 elements and is accepted, while 2001x2000 and 4000001 report 101100; a
// dimension of 0 or below, or a ninth dimension, reports 101110.
TEST_F(ScriptRun, DefinitionLimits) {
  struct Case {
    std::vector<int64_t> dims;
    int error;
  } cases[] = {
      {{2000, 2000}, 0},
      {{2001, 2000}, 101100},
      {{0}, 101110},
      {{-1}, 101110},
      {{4000001}, 101100},
      {{1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 101110},
      {{65536, 65536, 65536}, 101100},  // the product would pass 2^48: fails at the second step
  };
  for (const auto& c : cases) {
    Program q;
    p = q;
    run({def_int(1000, c.dims, 4)});
    EXPECT_EQ(first_error_code(), c.error) << c.dims.size();
    if (c.error == 0) {
      EXPECT_EQ(int_at(1000, 0), 4);
    } else {
      EXPECT_EQ(defined_variable(1000), nullptr);
    }
    test::reset_all();
  }
}

// A definition whose variable argument is not evaluated (the command table gives it another
// kind) names nothing: it must not redefine the variable an earlier instruction's slot named.
TEST_F(ScriptRun, DefinitionWithoutADecodedTargetIsAnError) {
  struct Case {
    uint8_t code;
    uint8_t kind;
    Arg init;
  } cases[] = {
      {50, cf::kKindRaw, {1, Expr().i8(9)}},
      {25, cf::kKindRaw, {1, Expr().real(9.5), 0, 2}},
      {92, cf::kKindPassThrough, {1, Expr().text("t"), 0, 3}},
      {50, 7, {1, Expr().i8(9)}},
  };
  for (const auto& c : cases) {
    Program q;
    p = q;
    // Variable 1000 is declared in the program with 5 as its initial value, so it exists, as an
    // integer, before any instruction runs.
    p.vars.push_back({});
    p.vars.back().number = 1000;
    p.vars.back().int_init = 5;
    // Overriding the kind of argument 0 in the command table keeps the target from being
    // evaluated.
    p.commands.commands[c.code].args[0].kind = c.kind;
    // The decode-only command leaves slot 1 naming variable 1000.
    run({{15, {{0, Expr().var(1000)}}}, {c.code, {{0, Expr().var(1000)}, c.init}}});
    EXPECT_EQ(first_error_code(), 108010) << int(c.code) << " " << int(c.kind);
    ASSERT_NE(defined_variable(1000), nullptr);
    EXPECT_EQ(defined_variable(1000)->type, kVarInt);
    EXPECT_EQ(int_at(1000, 0), 5);
    test::reset_all();
  }
}

// Array operations are instruction 102: argument 0 is the source and argument 1 the destination;
// other ids pick the operation, and ids 4 and 5 carry its position and count.
Instr array_op(std::vector<Arg> args) {
  return {102, std::move(args)};
}

TEST_F(ScriptRun, ArrayTextOperations) {
  const std::string dbl = "\x82\xa0";  // one double-byte character
  run({
      def_str(1000, {}, dbl + "bcd"),
      def_str(1001, {8}, ""),
      array_op({{0, Expr().var(1000)},
                {1, Expr().elem(1001, {0})},
                {3, Expr().i8(1)},
                {4, Expr().i8(2)},
                {5, Expr().i8(2)}}),
      array_op({{0, Expr().var(1000)},
                {1, Expr().elem(1001, {1})},
                {3, Expr().i8(1)},
                {4, Expr().i8(0)},
                {5, Expr().i8(1)}}),
      array_op({{0, Expr().var(1000)},
                {1, Expr().elem(1001, {2})},
                {2, Expr().i8(1)},
                {4, Expr().i8(1)},
                {5, Expr().i8(2)}}),
      array_op({{0, Expr().var(1000)}, {1, Expr().elem(1001, {3})}, {11, Expr().i8(1)}}),
      array_op({{0, Expr().elem(1001, {3})}, {1, Expr().elem(1001, {4})}, {12, Expr().i8(1)}}),
      array_op({{0, Expr().var(1000)}, {1, Expr().elem(1001, {5})}, {7, Expr().i8(1)}}),
      array_op({{0, Expr().elem(1001, {3})}, {1, Expr().elem(1001, {6})}, {10, Expr().i8(1)}}),
      // Source and destination the same element.
      array_op({{0, Expr().var(1000)}, {3, Expr().i8(1)}, {4, Expr().i8(3)}, {5, Expr().i8(2)}}),
  });
  // Option 12 applied to element 3 gives back the source text, option 7 gives the double-byte
  // character followed by BCD, and option 10 on element 3 leaves it as it was.
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  EXPECT_EQ(text_at(1001, 0), "bc");
  EXPECT_EQ(text_at(1001, 1), dbl);
  EXPECT_EQ(text_at(1001, 2), "cd");
  EXPECT_EQ(text_at(1001, 3), dbl + "\x82\x82\x82\x83\x82\x84");
  EXPECT_EQ(text_at(1001, 4), dbl + "bcd");
  EXPECT_EQ(text_at(1001, 5), dbl + "BCD");
  EXPECT_EQ(text_at(1001, 6), dbl + "\x82\x82\x82\x83\x82\x84");
  // With no argument 1, the result goes back into 1000 itself.
  EXPECT_EQ(text_at(1000, 0), "cd");
}

TEST_F(ScriptRun, ArrayTextErrors) {
  struct Case {
    // op is the operation's argument id, with pos and count in ids 4 and 5; on abc, op 3 reports
    // 120010 for position 4 and 120020 for a count running past the end, op 2 reports 120110 or
    // 120120, and a count of 0 is accepted.
    int op, pos, count, error;
  } cases[] = {
      {3, 4, 1, 120010}, {3, 3, 2, 120020}, {2, 9, 1, 120110},         {2, 2, 3, 120120},
      {3, 3, 1, 0},      {2, 1, 0, 0},      {3, 1, (1 << 30), 120020},
  };
  for (const auto& c : cases) {
    Program q;
    p = q;
    run({def_str(1000, {}, "abc"), array_op({{0, Expr().var(1000)},
                                             {static_cast<uint8_t>(c.op), Expr().i8(1)},
                                             {4, Expr().i64(c.pos)},
                                             {5, Expr().i64(c.count)}})});
    EXPECT_EQ(first_error_code(), c.error) << c.op << " " << c.pos << " " << c.count;
    test::reset_all();
  }
  Program q;
  p = q;
  run({def_int(1000, {}, 1), array_op({{0, Expr().var(1000)}, {7, Expr().i8(1)}})});
  EXPECT_EQ(first_error_code(), 108220);
}

TEST_F(ScriptRun, ArrayResizeInsertDelete) {
  auto fill = [](uint16_t v, std::vector<int64_t> values) {
    std::vector<Instr> out;
    for (size_t k = 0; k < values.size(); ++k)
      out.push_back(let(Expr().elem(v, {static_cast<int64_t>(k)}), Expr().i64(values[k])));
    return out;
  };
  std::vector<Instr> code = {def_int(1000, {3}), def_str(1001, {3}, "")};
  for (auto& i : fill(1000, {1, 2, 3})) code.push_back(i);
  code.push_back(let(Expr().elem(1001, {0}), Expr().text("a")));
  code.push_back(let(Expr().elem(1001, {1}), Expr().text("b")));
  code.push_back(let(Expr().elem(1001, {2}), Expr().text("c")));
  // Option 14 with 0 shifts [1, 2, 3] down one place from element 0, dropping the last element and
  // leaving 0 in front: [0, 1, 2].
  code.push_back(array_op({{0, Expr().whole(1000)}, {14, Expr().i8(0)}}));
  // Option 15 with 0 removes element 0 of [a, b, c], moving the rest up and leaving an empty text
  // last: [b, c, ""].
  code.push_back(array_op({{0, Expr().whole(1001)}, {15, Expr().i8(0)}}));
  code.push_back(array_op({{0, Expr().whole(1001)}, {15, Expr().i8(3)}}));  // outside: nothing
  code.push_back(def_int(1002, {2}, 7));
  // Option 13 resizes with the count applied by the argument's op: 1 adds, so 2 + 3 gives 5
  // elements, the new ones 0.
  code.push_back(array_op({{0, Expr().whole(1002)}, {13, Expr().i8(3), 1}}));
  run(code);
  EXPECT_EQ(first_error_code(), 0);
  EXPECT_EQ(int_at(1000, 0), 0);
  EXPECT_EQ(int_at(1000, 1), 1);
  EXPECT_EQ(int_at(1000, 2), 2);
  EXPECT_EQ(text_at(1001, 0), "b");
  EXPECT_EQ(text_at(1001, 1), "c");
  EXPECT_EQ(text_at(1001, 2), "");
  ASSERT_EQ(defined_variable(1002)->element_count, 5);
  EXPECT_EQ(int_at(1002, 1), 7);
  EXPECT_EQ(int_at(1002, 4), 0);

  // Resizing to nothing fails; the array is kept.
  test::reset_all();
  Program q;
  p = q;
  // Op 2 subtracts: 3 - 3 leaves no elements, which is refused.
  run({def_int(1000, {3}), array_op({{0, Expr().whole(1000)}, {13, Expr().i8(3), 2}})});
  EXPECT_EQ(defined_variable(1000)->element_count, 3);
  test::reset_all();
  Program r;
  p = r;
  // Op 3 multiplies: 3 * 2000000 is 6,000,000 elements, past the limit seen in DefinitionLimits,
  // so 101100 is reported.
  run({def_int(1000, {3}), array_op({{0, Expr().whole(1000)}, {13, Expr().i64(2000000), 3}})});
  EXPECT_EQ(first_error_code(), 101100);
  EXPECT_EQ(defined_variable(1000)->element_count, 3);
}

// Variable query is instruction 103: argument 0 is the variable asked about, argument 1 names 1999
// for the answer, the argument id picks the question, and extra arguments carry its parameters.
Instr info(Expr var, int id, std::vector<Arg> extra = {}) {
  Instr in{103,
           {{0, std::move(var)}, {1, Expr().var(1999)}, {static_cast<uint8_t>(id), Expr().i8(1)}}};
  for (auto& a : extra) in.args.push_back(std::move(a));
  return in;
}

TEST_F(ScriptRun, VarInfoAnswers) {
  struct Case {
    const char* name;
    Instr in;
    int64_t answer;
  };
  const std::string dbl = "\x82\xa0";
  // With 1000 as 3x4, 1002 as [10, 10, 30] and 1003 as [c, b, a]: 1001's type is 3, it has 3
  // characters counting the double-byte one once, and its first character code is 0x82a0; 1000 has
  // 2 dimensions, the second 4 and an eighth 0; 30 is found at 2, 10 from start 1 at 1, and from 2
  // or 9 not at all; b is at 1; the smallest is a at 2, or b at 1 within 0..1.
  std::vector<Case> cases = {
      {"type", info(Expr().var(1001), 2), 3},
      {"double-byte first", info(Expr().var(1001), 3), 2},
      {"dims", info(Expr().whole(1000), 4), 2},
      {"dim 2", info(Expr().whole(1000), 6), 4},
      {"dim 8", info(Expr().whole(1000), 12), 0},
      {"chars", info(Expr().var(1001), 13), 3},
      {"char code", info(Expr().var(1001), 16), 0x82a0},
      {"find", info(Expr().whole(1002), 14, {{17, Expr().i8(30)}}), 2},
      {"find from", info(Expr().whole(1002), 14, {{17, Expr().i8(10)}, {20, Expr().i8(1)}}), 1},
      {"find none", info(Expr().whole(1002), 14, {{17, Expr().i8(10)}, {20, Expr().i8(2)}}), -1},
      {"find bad start", info(Expr().whole(1002), 14, {{17, Expr().i8(10)}, {20, Expr().i8(9)}}),
       -1},
      {"find text", info(Expr().whole(1003), 14, {{19, Expr().text("b"), 0, 3}}), 1},
      {"smallest", info(Expr().whole(1003), 15), 2},
      {"smallest range", info(Expr().whole(1003), 15, {{20, Expr().i8(0)}, {21, Expr().i8(1)}}), 1},
  };
  for (auto& c : cases) {
    Program q;
    p = q;
    run({def_int(1000, {3, 4}), def_str(1001, {}, dbl + "ab"), def_int(1002, {3}, 10),
         let(Expr().elem(1002, {2}), Expr().i8(30)), def_str(1003, {3}, "c"),
         let(Expr().elem(1003, {1}), Expr().text("b")),
         let(Expr().elem(1003, {2}), Expr().text("a")), def_int(1999, {}, -99), c.in});
    EXPECT_EQ(first_error_code(), 0) << c.name << " " << first_error_text();
    EXPECT_EQ(int_at(1999, 0), c.answer) << c.name;
    test::reset_all();
  }
  Program q;
  p = q;
  p.errors.push_back({101450, "%s: %s is empty"});
  // On an empty text, question 3 reports 101450, and the message filled in from the program's
  // template contains VAR_INFO.
  run({def_str(1001, {}, ""), def_int(1999, {}, 0), info(Expr().var(1001), 3)});
  EXPECT_EQ(first_error_code(), 101450);
  EXPECT_NE(first_error_text().find("VAR_INFO"), std::string::npos);
}

TEST_F(ScriptRun, ErrorSwitchesTakeTheLowByte) {
  // Argument k sets error switch k + 1 from the low byte of its value: 0x100 gives 0 for switch 1
  // and 3 gives 3 for switch 6, while switch 2, untouched, reads 1.
  run({{14, {{0, Expr().i64(0x100)}, {5, Expr().i8(3)}}}});
  EXPECT_EQ(error_switch(1), 0);
  EXPECT_EQ(error_switch(6), 3);
  EXPECT_EQ(error_switch(2), 1);
}

}  // namespace
}  // namespace zv
