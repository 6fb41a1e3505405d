// Each structured form compiles to the instruction shapes the engine's flow commands expect.
#include <gtest/gtest.h>

#include "test_support.h"

namespace zv::zvcom::test {
namespace {

// One parameterised case: `name` becomes the test's instance name, `source` is compiled as a whole
// script, and `listing` must equal the entire listing text, so any extra or missing instruction
// fails it.
struct Case {
  const char* name;
  const char* source;
  const char* listing;
};

// In a listing, "-> n" is an instruction index. In IfElifElse, the first IF jumps next to 3 (the
// ELSE_IF) and end to 9 (BLOCK_END). The lone `if a` with no branch gets next -> 0 and end -> 12.
// A bare `loop` is emitted with count B-1. In the loop case, `continue 3` from the inner loop
// skips the while and lands on `loop 3`, which gives LOOP_CONTINUE depth 2.
const Case kCases[] = {
    {"IfElifElse",
     "int a, b\nif a == 1\n  b = 1\nelif a == 2\n  b = 2\nelse\n  b = 3\nend\nif a\nend\n",
     "0 IF\n  cond(0) sel=1 = H1000 B1 =\n  next(1) -> 3\n  end(2) -> 9\n"
     "1 LET\n  target(0) sel=1 = H1001\n  value(1) sel=1 = B1\n2 BRANCH_END\n"
     "3 ELSE_IF\n  cond(0) sel=1 = H1000 B2 =\n  next(1) -> 6\n"
     "4 LET\n  target(0) sel=1 = H1001\n  value(1) sel=1 = B2\n5 BRANCH_END\n6 ELSE_IF\n"
     "7 LET\n  target(0) sel=1 = H1001\n  value(1) sel=1 = B3\n8 BRANCH_END\n9 BLOCK_END\n"
     "10 IF\n  cond(0) sel=1 = H1000\n  next(1) -> 0\n  end(2) -> 12\n11 BRANCH_END\n"
     "12 BLOCK_END\n"},
    // break/continue count the frames of the stack their target loop lives on: if blocks count
    // for a while loop (a block), only counted loops for a loop.
    {"LoopsWithBreakAndContinueDepths",
     "int a\nloop 3\n  while a < 5\n    if a == 2\n      break 2\n      continue\n    end\n"
     "    loop\n      break\n      continue 3\n    end\n  end\nend\n",
     "0 LOOP\n  count(0) sel=1 = B3\n  end(1) -> 13\n"
     "1 IF\n  cond(0) sel=1 = H1000 B5 <\n  next(1) -> 0\n  end(2) -> 12\n"
     "2 IF\n  cond(0) sel=1 = H1000 B2 =\n  next(1) -> 0\n  end(2) -> 6\n"
     "3 LOOP_BREAK\n  depth(0) sel=1 = B1\n4 BLOCK_CONTINUE\n  depth(0) sel=1 = B2\n"
     "5 BRANCH_END\n6 BLOCK_END\n7 LOOP\n  count(0) sel=1 = B-1\n  end(1) -> 10\n"
     "8 LOOP_BREAK\n  depth(0) sel=1 = B1\n9 LOOP_CONTINUE\n  depth(0) sel=1 = B2\n10 LOOP_END\n"
     "11 BLOCK_CONTINUE\n  depth(0) sel=1 = B1\n12 BLOCK_END\n13 LOOP_END\n"},
    {"CallWithParametersSkipsAndResults",
     "int n\nreal x\ncall f(1, int _, 3, real 2, text \"s\", 4.5) -> n, x\nlabel f\n"
     "return 7, \"x\"\n",
     "0 CALL (int 3, real 2, text 1)\n  label(0) sel=3 = M\"f\"\n  i1(1) sel=1 = B1\n"
     "  i3(3) sel=1 = B3\n  r1(17) sel=2 = B2\n  t1(33) sel=3 = M\"s\"\n  r2(18) sel=2 = F4.5\n"
     "1 LET\n  target(0) sel=1 = H1000\n  value(1) sel=1 = V60[ B0 ]\n"
     "2 LET\n  target(0) sel=2 = H1001\n  value(1) sel=2 = V61[ B0 ]\n3 LABEL_MARK\n"
     "4 RETURN (int 1, real 0, text 1)\n  i1(0) sel=1 = B7\n  t1(32) sel=3 = M\"x\"\n"},
    {"MessageLinesWaitAndGoto",
     "int a\n> Hi {a}{{x}}\n> line2 {str(a)}\nwait 2\nwait ms=5\ngoto f\nlabel f\n",
     "0 TEXT_APPEND\n  text(0) = \"Hi \"\n1 TEXT_VALUE\n  value(0) sel=1 = H1000\n"
     "2 TEXT_APPEND\n  text(0) = \"{x}\"\n3 TEXT_APPEND\n  text(0) = \"\\nline2 \"\n"
     "4 TEXT_VALUE\n  value(0) sel=3 = H1000 s\n5 TEXT_END\n6 WAIT\n  frames(0) sel=1 = B2\n"
     "7 WAIT\n  ms(1) sel=1 = B5\n8 GOTO\n  label(0) sel=3 = M\"f\"\n9 LABEL_MARK\n"},
    {"AssignmentsAndCommands",
     "int a[4]\nreal r\ntext t\na[2] += 3\na[] = 0\nr = 1\nt += \"x\" + t\n"
     "LAYER_IMAGE path=\"bg\" x=10, y-=5 visible\nMATH target=&r x=r sqrt\n",
     "0 LET\n  target(0) op=1 sel=1 = V1000[ B2 ]\n  value(1) sel=1 = B3\n"
     "1 LET\n  target(0) sel=1 = v1000\n  value(1) sel=1 = B0\n"
     "2 LET\n  target(0) sel=2 = H1001\n  value(1) sel=1 = B1\n"
     "3 LET\n  target(0) op=1 sel=3 = H1002\n  value(1) sel=3 = M\"x\" H1002 +\n"
     "4 LAYER_IMAGE\n  path(0) sel=3 = M\"bg\"\n  x(4) sel=1 = B10\n  y(5) op=2 sel=1 = B5\n"
     "  visible(2) sel=1 = B1\n"
     "5 MATH\n  target(0) sel=2 = H`1001\n  x(1) sel=2 = H1001\n  sqrt(14) sel=1 = B1\n"},
    {"RawFormIsByteExact",
     "raw 44 word=0x1234 {id=0 expr=1} {id=2 sel=0 len=7} {id=9 sel=7 op=3 spare=5 hex=\"FF00\"} "
     "{id=1 text=\"ab\" off=100}\nraw 200 count=0 {id=1}\n",
     "0 IF word=0x1234\n  cond(0) sel=1 = B1\n  end(2) -> 7 offset=4\n"
     "  arg9(9) op=3 spare=5 sel=7 = <bad record at 0>\n"
     "  next(1) sel=1 <expression 100+2 outside section C>\n"
     "1 CMD200\n"},
};

// An empty fixture that exists only so TEST_P can draw each Case through GetParam().
class Constructs : public ::testing::TestWithParam<Case> {};

// ASSERT_TRUE stops on a failed compile and prints the diagnostics, so a bad source is reported as
// a compile error rather than as a confusing listing mismatch.
TEST_P(Constructs, CompileToTheExpectedShape) {
  Compiled c = compile_text(GetParam().source);
  ASSERT_TRUE(c.ok) << joined(c.diags);
  EXPECT_EQ(listing(c), GetParam().listing);
}

// The instance name is taken from Case::name, so each name must be unique and contain only
// letters, digits or underscores, or gtest rejects the suite.
INSTANTIATE_TEST_SUITE_P(All, Constructs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `top` is instruction 0 outside every block. `deep` is instruction 4 (0 LABEL_MARK, 1 LOOP, 2 IF
// for the while, 3 IF, 4 LABEL_MARK) and sits inside the while and the if, which gives block depth
// 2. The only counted loop around it is `loop 2`, which gives loop depth 1.
TEST(Constructs, LabelsRecordTheirBlockAndLoopDepths) {
  Compiled c = compile_text(
      "int a\nlabel top\nloop 2\n  while a < 3\n    if a\n      label deep\n    end\n  end\n"
      "end\n",
      {});
  ASSERT_TRUE(c.ok) << joined(c.diags);
  // at() throws if the compiler wrote no label file, which fails the test.
  const std::vector<uint8_t>& zvl = c.out.at("zvl.zbn");
  LabelFile f;
  ASSERT_TRUE(read_label_file(zvl.data(), zvl.size(), f));
  ASSERT_EQ(f.labels.size(), 2u);
  // Any label other than `top` must be `deep`, so an unexpected third name fails the EXPECT_EQ
  // even without the size check.
  for (const Label& l : f.labels) {
    if (l.name == "top") {
      EXPECT_EQ(l.ip, 0);
      EXPECT_EQ(l.block_depth, 0);
      EXPECT_EQ(l.loop_depth, 0);
    } else {
      EXPECT_EQ(l.name, "deep");
      EXPECT_EQ(l.ip, 4);
      EXPECT_EQ(l.block_depth, 2);
      EXPECT_EQ(l.loop_depth, 1);
    }
  }
}

// Variables are numbered across scripts in order: a's x is 1000, g is 1001, b's x is 1002. The
// include "inc.zvs" resolves next to sub/b.zvs, and the `call inb` in a.zvs finds the label that
// the include brings into b.
TEST(Constructs, IncludesAndFileLocalVariablesAcrossScripts) {
  Project p;
  p.title_id = "t";
  p.scripts = {"a.zvs", "sub/b.zvs"};
  std::vector<SourceFile> files = {
      {"a.zvs", "local int x = 1\nglobal int g\nlabel SYSTEM_START\ncall inb\nx = g\n"},
      {"sub/b.zvs", "local int x = 2\ninclude \"inc.zvs\"\nx = g + 1\n"},
      {"sub/inc.zvs", "label inb\nreturn\n"}};
  Output out;
  std::vector<std::string> d;
  ASSERT_TRUE(compile(p, files, out, d)) << joined(d);
  std::vector<VariableRecord> vars;
  const std::vector<uint8_t>& zvv = out.at("zvv.zbn");
  ASSERT_EQ(read_variable_file(zvv.data(), zvv.size(), vars), 0);
  // The last variable record is b's file-local x: it has file scope and belongs to script index 1.
  const VariableRecord& xb = vars.back();
  EXPECT_EQ(xb.number, 1002);
  EXPECT_EQ(xb.scope, cf::kScopeFile);
  EXPECT_EQ(xb.file, 1);
  const std::vector<uint8_t>& zvt = out.at("zvt00001.zbn");
  InstructionData f;
  // The instruction file is decoded with the key derived from title_id "t", the same key the
  // compiler used to write it.
  ASSERT_TRUE(read_instruction_file(zvt.data(), zvt.size(), cf::script_key("t"), f));
  ASSERT_EQ(f.count, 3);  // LABEL_MARK, RETURN (from the include), LET
  EXPECT_EQ(f.codes[1], kCmdReturn);
  EXPECT_EQ(f.lines, (std::vector<uint32_t>{1, 2, 3}));
  ScriptList list;
  const std::vector<uint8_t>& zvt_list = out.at("zvt_list.zbn");
  ASSERT_EQ(read_script_list(zvt_list.data(), zvt_list.size(), list), 0);
  // Script list indices follow the order of Project::scripts, so index 1 is the second entry.
  EXPECT_EQ(list.names[1], "sub/b.zvs");
}

}  // namespace
}  // namespace zv::zvcom::test
