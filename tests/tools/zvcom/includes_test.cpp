// Lines from an included file keep that file's name and their own numbers: in diagnostics, in the
// line table with its source table, and in the dump. The engine's reader checks the source table.
#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "common/byte_writer.h"
#include "script/compiled_writers.h"
#include "test_support.h"

namespace zv::zvcom::test {
namespace {

const char* const kMain = "int a\nlabel SYSTEM_START\na = 1\ninclude \"sub/inc.zvs\"\nwait 1\n";
const char* const kIncluded = "// included\na = 2\n\nwait 2\n";

TEST(Includes, LinesKeepTheirFileAndNumber) {
  Compiled c = compile_text(kMain, {{"sub/inc.zvs", kIncluded}});
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const std::vector<uint8_t>& bytes = c.out.at("zvt00000.zbn");
  InstructionData d;
  ASSERT_TRUE(read_instruction_file(bytes.data(), bytes.size(), cf::script_key(c.title), d));
  // LABEL_MARK, LET, LET (included), WAIT (included), WAIT.
  EXPECT_EQ(d.lines, (std::vector<uint32_t>{2, 3, 2, 4, 5}));
  EXPECT_EQ(d.sources, std::vector<std::string>{"sub/inc.zvs"});
  EXPECT_EQ(d.source_of, (std::vector<uint16_t>{0, 0, 1, 1, 0}));
  EXPECT_EQ(source_name(d, 3, "main.zvs"), "sub/inc.zvs");
  EXPECT_EQ(source_name(d, 4, "main.zvs"), "main.zvs");
  EXPECT_EQ(source_name(d, 99, "main.zvs"), "main.zvs");

  std::string text;
  dump::Context ctx;
  ctx.key = cf::script_key(c.title);
  dump::dump_file("zvt00000.zbn", bytes, ctx, text);
  EXPECT_NE(text.find("    3  line sub/inc.zvs:4 CMD104\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    4  line 5     CMD104\n"), std::string::npos) << text;

  // Without an include that produced instructions, section D is the bare line table.
  Compiled plain = compile_text(kMain, {{"sub/inc.zvs", "// nothing\n"}});
  ASSERT_TRUE(plain.ok) << joined(plain.diags);
  const std::vector<uint8_t>& p = plain.out.at("zvt00000.zbn");
  EXPECT_EQ(load_u32(p.data() + 24), 4 * load_u32(p.data() + 8));
}

TEST(Includes, DiagnosticsNameTheIncludedFile) {
  struct Case {
    const char* main;
    const char* included;
    const char* diag;
  };
  const Case cases[] = {
      {"include \"sub/inc.zvs\"", "\nb = 1", "sub/inc.zvs:2:1: unknown variable b"},
      {"include \"sub/inc.zvs\"\nbogus", "", "main.zvs:2:1: unknown command bogus"},
      {"include \"sub/inc.zvs\"", "if 1", "sub/inc.zvs:1:1: if without end"},
      {"label x\ninclude \"sub/inc.zvs\"", "label x",
       "sub/inc.zvs:1:7: label x already defined at main.zvs:1"},
      {"include \"sub/inc.zvs\"\nlabel x", "label x",
       "main.zvs:2:7: label x already defined at sub/inc.zvs:1"},
      {"include \"sub/inc.zvs\"", "include \"none.zvs\"",
       "sub/inc.zvs:1:9: cannot read included file sub/none.zvs"},
  };
  for (const Case& k : cases) {
    Compiled c = compile_text(k.main, {{"sub/inc.zvs", k.included}});
    EXPECT_FALSE(c.ok) << k.diag;
    EXPECT_EQ(joined(c.diags), std::string(k.diag) + "\n");
  }
}

// An instruction file of two instructions whose section D continues with `tail` after the line
// table, enciphered like the rest of the section.
std::vector<uint8_t> with_tail(const std::vector<uint8_t>& tail) {
  cf::InstructionFile f;
  f.instrs.resize(2);
  f.lines = {1, 2};
  const cf::ScriptKey key = cf::script_key("t");
  std::vector<uint8_t> bytes = cf::write_instruction_file(f, key);
  for (size_t i = 0; i < tail.size(); ++i) bytes.push_back(tail[i] ^ key[i & 3]);
  store_u32(bytes.data() + 24, static_cast<uint32_t>(8 + tail.size()));
  return bytes;
}

std::vector<uint8_t> table(uint16_t names, const std::string& name, std::vector<uint16_t> of) {
  ByteWriter w;
  w.raw(cf::kTagSourceTable.data(), cf::kTagSourceTable.size());
  w.u16(names);
  w.u16(static_cast<uint16_t>(name.size()));
  w.raw(name);
  for (uint16_t s : of) w.u16(s);
  return w.bytes();
}

TEST(Includes, TheReaderChecksTheSourceTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    bool ok;
    size_t sources;
  };
  const Case cases[] = {
      {"a good table", table(1, "a.zvs", {0, 1}), true, 1},
      {"bytes that are not a table", {'a', 'b', 'c', 'd', 1, 2, 3}, true, 0},
      {"too short for the tag", {'Z', 'V', 'S'}, true, 0},
      {"an index past the names", table(1, "a.zvs", {0, 2}), false, 0},
      {"an index per instruction missing", table(1, "a.zvs", {1}), false, 0},
      {"a name past the end", table(2, "a.zvs", {}), false, 0},
  };
  // Writing a table and reading it back gives the same table.
  cf::InstructionFile f;
  f.instrs.resize(2);
  f.lines = {1, 2};
  f.sources = {"a.zvs"};
  f.source_of = {0, 1};
  EXPECT_EQ(cf::write_instruction_file(f, cf::script_key("t")), with_tail(cases[0].tail));
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = with_tail(c.tail);
    InstructionData d;
    EXPECT_EQ(read_instruction_file(bytes.data(), bytes.size(), cf::script_key("t"), d), c.ok)
        << c.what;
    if (c.ok) {
      EXPECT_EQ(d.sources.size(), c.sources) << c.what;
    }
  }
}

}  // namespace
}  // namespace zv::zvcom::test
