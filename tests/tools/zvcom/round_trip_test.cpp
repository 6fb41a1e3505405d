// Compile, read back with the engine's readers, write again: the bytes must not change. Also the
// command table and error texts the compiler ships.
#include <gtest/gtest.h>

#include <set>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "script/compiled_writers.h"
#include "test_support.h"
#include "zvcom/command_table.h"
#include "zvcom/error_texts.h"

namespace zv::zvcom::test {
namespace {

// One program with every construct of the language.
const char* const kProgram = R"(// every construct
int n = 3, grid[2][3]
real ratio = 0.25
text name = "名前"
local class 2 text note
keep int persistent = 7
label SYSTEM_START
n = n * 2 + grid[1, 2] - (n % 4)
grid[] = 0
ratio += 1.5
name += "さん" + str(n)
if n > 3 && not (n == 5)
  note = "big"
elif n == 2
  note = "two"
else
  note = "small"
end
loop n
  if n == 10
    break
  end
  continue
end
loop
  while n < 100
    n *= 2
    if n == 64
      break 2
    end
  end
end
> こんにちは、{name}。
> {n} 回 {{ok}}
call sub(1, real 2, "x", text _) -> n, ratio, note
LAYER_IMAGE path="bg" number=1 file="bg.png" x=10 y+=5 alpha=256 visible
SOUND path="bgm" file="music.ogg" play volume=200
WAIT ms=100
wait 1
raw 0 word=1 {id=3 sel=2 op=4 hex="42 01 00 05"}
goto SYSTEM_START
label sub
return $arg_int[0] + 1, real $arg_real[0], $arg_text[0]
)";

// Routes each output file by name to its engine reader, then passes what was read to the matching
// cf writer. Any name not matched earlier is read as an instruction file, with the key derived
// from the title. Equal bytes show that the readers keep every field the writers emit.
TEST(RoundTrip, EveryFileReadsBackAndRewritesToTheSameBytes) {
  Compiled c = compile_text(kProgram);
  ASSERT_TRUE(c.ok) << joined(c.diags);
  const cf::ScriptKey key = cf::script_key(c.title);
  for (const auto& [name, bytes] : c.out) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    std::vector<uint8_t> again;
    if (name == "zvc.zbn") {
      CommandTable t;
      ASSERT_TRUE(read_command_table(p, n, t));
      again = cf::write_command_table(t);
    } else if (name == "zvt.zbn") {
      ScriptSetHeader s;
      ASSERT_TRUE(read_script_set(p, n, s));
      // The script set is rebuilt from only the three header fields the reader returns, so every
      // other byte the writer emits must follow from those.
      again = cf::write_script_set({s.version, s.highest_variable, s.compiler_value});
    } else if (name == "zvt_list.zbn") {
      ScriptList l;
      // The script list and variable readers return a status, where 0 means success, rather than a
      // bool.
      ASSERT_EQ(read_script_list(p, n, l), 0);
      again = cf::write_script_list(dump::list_entries(l));
    } else if (name == "zvl.zbn") {
      LabelFile l;
      ASSERT_TRUE(read_label_file(p, n, l));
      again = cf::write_labels(dump::label_defs(l));
    } else if (name == "zvv.zbn") {
      std::vector<VariableRecord> v;
      ASSERT_EQ(read_variable_file(p, n, v), 0);
      again = cf::write_variables(dump::variable_defs(v));
    } else if (name == "zve.zbn") {
      std::vector<cf::ErrorTextEntry> e;
      ASSERT_TRUE(read_error_text_file(p, n, e));
      again = cf::write_error_texts(e);
    } else if (name == "zvcfg.zbn") {
      cf::ProjectConfig cfg;
      ASSERT_TRUE(read_config_file(p, n, cfg));
      again = cf::write_config(cfg);
    } else if (name == kSymbolFile) {
      continue;  // text for zvdump, not a compiled file
    } else {
      InstructionData f;
      ASSERT_TRUE(read_instruction_file(p, n, key, f));
      again = cf::write_instruction_file(dump::instruction_records(f), key);
    }
    EXPECT_EQ(again, bytes) << name;
  }
}

// Compiling the same program twice must give identical output maps, byte for byte. Then every file
// must dump without error when given the key for the title.
TEST(RoundTrip, DumpShowsEveryFileAndOutputIsDeterministic) {
  Compiled a = compile_text(kProgram);
  Compiled b = compile_text(kProgram);
  ASSERT_TRUE(a.ok) << joined(a.diags);
  EXPECT_EQ(a.out, b.out);
  dump::Context ctx;
  ctx.key = cf::script_key(a.title);
  for (const auto& [name, bytes] : a.out) {
    std::string text;
    EXPECT_TRUE(dump::dump_file(name, bytes, ctx, text)) << name << "\n" << text;
  }
  std::string l = listing(a);
  // These strings are searched in listing(), which drops the source line columns.
  EXPECT_NE(l.find("text(0) = \"こんにちは、\""), std::string::npos) << l;
  EXPECT_NE(l.find("CALL (int 1, real 1, text 2)"), std::string::npos) << l;
  // A wrong title identifier deciphers to garbage, which the reader still bounds.
  ctx.key = cf::script_key("wrong");
  std::string text;
  // The dump's result is not checked here. Only the deciphered text matters, and it must not
  // contain the command name.
  dump::dump_file("zvt00000.zbn", a.out.at("zvt00000.zbn"), ctx, text);
  EXPECT_EQ(text.find("LAYER_IMAGE"), std::string::npos);
}

// Each case damages one file, either by cutting it to `cut` bytes or by writing a u32 at `patch`.
// The dump must then fail and print exactly the "== name" line plus one error line. A zero field
// skips that damage, which works because no case needs offset 0.
TEST(RoundTrip, DamagedFilesNameTheFailedCheck) {
  Compiled c = compile_text(kProgram);
  ASSERT_TRUE(c.ok) << joined(c.diags);
  struct Case {
    const char* file;
    size_t cut;         // bytes kept (0: all)
    size_t patch;       // offset of a u32 to overwrite (0: none)
    const char* error;  // the line zvdump prints
  };
  const Case cases[] = {
      {"zvt.zbn", 10, 0, "error: the file is shorter than 16 bytes"},
      {"zvcfg.zbn", 77, 0, "error: the file is shorter than 78 bytes"},
      {"zvl.zbn", 0, 8, "error: the header is cut short or the label count does not fit the file"},
      {"zvt00000.zbn", 0, 12, "error: section A is not 4 x the instruction count"},
      {"zvt00000.zbn", 0, 24, "error: the sections run past the end of the file"},
  };
  dump::Context ctx;
  ctx.key = cf::script_key(c.title);
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes = c.out.at(k.file);
    if (k.cut) bytes.resize(k.cut);
    // The value written is far beyond the length of any of these files, so any count or size
    // stored there no longer fits.
    if (k.patch) store_u32(bytes.data() + k.patch, 0x10000000);
    std::string text;
    EXPECT_FALSE(dump::dump_file(k.file, bytes, ctx, text)) << k.file;
    EXPECT_EQ(text, std::string("== ") + k.file + "\n" + k.error + "\n");
  }
}

// Codes must equal their positions. Argument names must be unique within a command. Each check
// must be below kCheckCount. Only Internal entries may have ids above kMaxArgumentId.
TEST(CommandTable, AllCodesWithUniqueAddressableArguments) {
  const auto& specs = command_specs();
  ASSERT_EQ(specs.size(), 121u);
  for (size_t c = 0; c < specs.size(); ++c) {
    EXPECT_EQ(specs[c].code, static_cast<int>(c));
    std::set<std::string> names;
    for (size_t id = 0; id < specs[c].args.size(); ++id) {
      const ArgSpec& a = specs[c].args[id];
      EXPECT_TRUE(names.insert(a.name).second) << specs[c].name << " " << a.name;
      EXPECT_LT(a.check, cf::kCheckCount) << specs[c].name << " " << a.name;
      if (a.role != ArgRole::Internal) {
        EXPECT_LE(id, static_cast<size_t>(cf::kMaxArgumentId)) << specs[c].name << " " << a.name;
      }
    }
  }
  // The lower-case lookup succeeds because find_command ignores ASCII case.
  EXPECT_EQ(find_command("layer_image"), 1);
  EXPECT_EQ(find_command("SYSTEM_CALL"), 116);
  // "file" is 46 because gaps(11, 23) keeps ids 11 to 23 before texture at 24.
  EXPECT_EQ(find_argument(1, "file"), 46);
  EXPECT_EQ(find_argument(95, "label"), 34);
  EXPECT_EQ(find_argument(43, "t1"), 33);
  EXPECT_EQ(find_argument(79, "r1"), 16);
  EXPECT_EQ(find_argument(27, "target"), 18);
  EXPECT_EQ(find_argument(44, "next"), -1);  // jump targets are the compiler's own
}

// Every text must be non-empty, have a unique code, survive a CP932 round trip and contain no %n.
// A fixed set of codes must exist, and code 101000 must take its argument shape.
TEST(ErrorTexts, EveryTextConvertsAndFitsTheTable) {
  auto entries = error_text_entries();
  EXPECT_LE(entries.size(), static_cast<size_t>(cf::kMaxErrorTexts));
  std::set<uint32_t> codes;
  for (const auto& e : entries) {
    EXPECT_FALSE(e.text.empty()) << e.code;
    // Converting the UTF-8 form back to CP932 and again to UTF-8 must give the same text, so every
    // character has a CP932 encoding.
    EXPECT_EQ(cp932_to_utf8(utf8_to_cp932(cp932_to_utf8(e.text))), cp932_to_utf8(e.text));
    EXPECT_TRUE(codes.insert(e.code).second) << e.code;
    EXPECT_EQ(e.text.find("%n"), std::string::npos);
  }
  for (uint32_t c : {101000u, 101010u, 101300u, 101600u, 108180u, 900050u, 901020u})
    EXPECT_TRUE(codes.count(c)) << c;
  // Argument shapes the engine passes: 101000 takes two texts and three numbers.
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    // Each search restarts one byte past the previous hit. "%s" and "%lld" cannot overlap
    // themselves, so n is the plain number of occurrences.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  };
  for (const auto& e : entries) {
    if (e.code != 101000) continue;
    EXPECT_EQ(count(e.text, "%s"), 2u);
    EXPECT_EQ(count(e.text, "%lld"), 3u);
  }
}

}  // namespace
}  // namespace zv::zvcom::test

namespace zv::zvcom::test {
namespace {

// Compiles the demo project from the source tree into the build folder. The whole output folder is
// then dumped with the demo's title identifier, and the text must name the start label.
TEST(Demo, FirstScriptCompiles) {
  std::string root = std::string(ZV_FIXTURES) + "/../../";
  std::string out = std::string(ZV_BINARY_DIR) + "/demo_zvbin";
  std::vector<std::string> d;
  ASSERT_TRUE(compile_project(root + "games/demo/game.zvp", out, d)) << joined(d);
  std::string text;
  EXPECT_TRUE(dump::dump_folder(out, "zorvex-demo", text)) << text;
  EXPECT_NE(text.find("SYSTEM_START"), std::string::npos);
}

}  // namespace
}  // namespace zv::zvcom::test
