// The save commands as compiled scripts use them: values, elements, groups, layers and memory
// images saved by one run and loaded by another, and the errors of each command.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/layer_commands.h"
#include "commands/save_commands.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "script/variables.h"
#include "script/zvs_run.h"
#include "storage/save_data.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Both command sets are bound because several cases create a layer with LAYER_IMAGE and then save
// or load it.
void register_layer_and_save_commands() {
  register_layer_commands();
  register_save_commands();
}

class SaveScript : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_save_script"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    install_layer_payloads();
    test::set_extra_commands(register_layer_and_save_commands);
    // Each test starts with no save files. The trailing slash on the folder lets file names be
    // appended directly.
    fs::remove_all(dir / "saves");
    user_settings().save_folder = (dir / "saves").string() + "/";
    // Clears slots and memory images left by an earlier test.
    reset_save_data();
  }
  void TearDown() override {
    reset_save_data();
    test::SourceRunTest::TearDown();
  }
  // A run of its own, as after a restart of the engine: the script machine and every slot and
  // memory image start empty; only the files remain.
  void run_program(const std::string& declarations, const std::string& lines, int frames = 1) {
    reset_save_data();
    test::reset_all();
    // frames defaults to 1, enough for scripts that never wait.
    run(declarations + "label SYSTEM_START\n" + lines + "END_PROGRAM\n", frames);
  }
  static std::vector<char> file_bytes(const std::string& name) {
    std::ifstream in(dir / "saves" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static Layer* layer(const char* path) {
    return node_layer(find_node(object_tree(TreeKind::Layers).root, path));
  }
  static inline fs::path dir;
};

// Variables are numbered from 1000 in this order: a 1000, r 1001, t 1002, e 1003, x 1004, big
// 1005.
constexpr const char* kValues =
    "int a[3]\nreal r\ntext t\ntext e = \"not empty\"\nint x\nreal big[2][2]\n";

TEST_F(SaveScript, ValuesAndElementsComeBackInALaterRun) {
  // a[0] gets INT64_MIN as -9223372036854775807 - 1, because 9223372036854775808 alone does not
  // fit a signed 64-bit literal. e is emptied to check that an empty text replaces the non-empty
  // initial value. Only the last write names Slot01, but all six are loaded from it, so the
  // unnamed writes land there too.
  run_program(kValues,
              "a[0] = -9223372036854775807 - 1\na[1] = 5\na[2] = 77\nr = -0.25\nt = \"hello\"\n"
              "e = \"\"\nbig[1][0] = 1e300\n"
              "SAVE_WRITE dno=1 var=&a[]\nSAVE_WRITE dno=2 var=r\nSAVE_WRITE dno=3 var=t\n"
              "SAVE_WRITE dno=4 var=&a[2]\nSAVE_WRITE dno=5 var=e\n"
              "SAVE_WRITE file=\"Slot01\" dno=6 var=&big[]\n");
  expect_ok();
  // The name given as "Slot01" is stored as the lower-case slot01.sd.
  EXPECT_FALSE(file_bytes("slot01.sd").empty());
  // The loads say "slot01" and "SLOT01.sd", so the name matches whatever its case and with or
  // without .sd. x copies a[0] before DNO 4, the single element a[2] = 77, is loaded into a[0].
  run_program(kValues,
              "SAVE_LOAD file=\"slot01\" dno=1 var=&a[]\nSAVE_LOAD file=\"slot01\" dno=2 var=r\n"
              "SAVE_LOAD file=\"SLOT01.sd\" dno=3 var=t\nSAVE_LOAD file=\"slot01\" dno=5 var=e\n"
              "SAVE_LOAD file=\"slot01\" dno=6 var=&big[]\n"
              "x = a[0]\nSAVE_LOAD file=\"slot01\" dno=4 var=&a[0]\n");
  expect_ok();
  // x, which holds a[0] as DNO 1 restored it.
  EXPECT_EQ(test::int_var(1004), INT64_MIN);
  EXPECT_EQ(test::int_var(1000), 77);  // element 2's value loaded into element 0
  EXPECT_EQ(int_at(1000, 1), 5);
  EXPECT_EQ(int_at(1000, 2), 77);
  EXPECT_EQ(test::real_var(1001), -0.25);
  EXPECT_EQ(test::text_var(1002), "hello");
  EXPECT_EQ(test::text_var(1003), "");
  // big is 2 x 2, so flat index 2 is big[1][0] (1 * 2 + 0), where the first run put 1e300.
  EXPECT_EQ(real_at(1005, 2), 1e300);
}

TEST_F(SaveScript, EachCommandError) {
  struct Case {
    const char* lines;
    int want;
  } cases[] = {
      {"SAVE_WRITE dno=3 var=x\nSAVE_WRITE dno=3 var=x", kErrSaveSlotInUse},
      {"SAVE_LOAD file=\"none\" dno=1 var=x", kErrSaveOpen},
      {"SAVE_WRITE file=\"s\" dno=1 var=x\nSAVE_LOAD file=\"s\" dno=2 var=x", kErrSaveNoBlock},
      {"SAVE_WRITE file=\"s\" dno=1 var=&a[]\nSAVE_LOAD file=\"s\" dno=1 var=&b[]",
       kErrSaveDimSize},
      {"SAVE_WRITE file=\"s\" dno=1 var=&a[]\nSAVE_LOAD file=\"s\" dno=1 var=&x", kErrSaveDimCount},
      {"SAVE_WRITE file=\"s\" dno=1 var=&a[]\nSAVE_LOAD file=\"s\" dno=1 var=&m[]",
       kErrSaveDimCount},
      {"SAVE_WRITE file=\"s\" dno=1 var=x\nSAVE_LOAD file=\"s\" dno=1 var=r", kErrSaveType},
      {"SAVE_WRITE file=\"s\" dno=1 var=t\nSAVE_LOAD file=\"s\" dno=1 var=x", kErrSaveType},
      {"SAVE_WRITE file=\"a/b\" dno=1 var=x", kErrSaveNameSlash},
      {"SAVE_WRITE file=\"abcdefghijabcdefghijabcdefghijabc\" dno=1 var=x", kErrSaveNameLength},
      {"SAVE_WRITE dno=0 var=x", kErrRange},
      {"SAVE_WRITE dno=1025 var=x", kErrRange},
      {"SAVE_WRITE memory=500 dno=1 var=x", kErrRange},
      {"SAVE_LOAD memory=-1 dno=1 var=x", kErrRange},
      {"SAVE_LOAD memory=0 dno=1 var=x", kErrSaveMagic},
      {"SAVE_WRITE dno=1 layer=\"nothing\"", kErrShareSource},
      {"LAYER_IMAGE path=\"p\" number=1 file=\"a4\"\nSAVE_WRITE file=\"s\" dno=1 layer=\"p\" "
       "number=1\nSAVE_LOAD file=\"s\" dno=1 var=x",
       kErrSaveLayerRecord},
      {"LAYER_IMAGE path=\"p\" number=1 file=\"a4\"\nSAVE_WRITE file=\"s\" dno=1 var=x\n"
       "SAVE_LOAD file=\"s\" dno=1 layer=\"p\" number=1",
       kErrSaveNotLayer},
  };
  // Each case gets an empty save folder and a fresh run. b[11] differs from a[10] only in size,
  // and m[2][5] has the same 10 elements in two dimensions, so the size and dimension-count errors
  // come from them. DNO 0 and 1025 lie outside the accepted 1..1024. The 33-character name is
  // refused for its length.
  for (const Case& c : cases) {
    fs::remove_all(dir / "saves");
    run_program("int x\nreal r\ntext t\nint a[10]\nint b[11]\nint m[2][5]\n",
                std::string(c.lines) + "\n");
    // The lines and the engine's error text are printed, so a wrong code shows which case gave it.
    EXPECT_EQ(first_error_code(), c.want) << c.lines << "\n" << first_error_text();
  }
}

TEST_F(SaveScript, ARefusedWriteLeavesTheFileAsItWas) {
  run_program("int x = 4\n", "SAVE_WRITE file=\"keep\" dno=1 var=x\n");
  expect_ok();
  const std::vector<char> before = file_bytes("keep.sd");
  // Each refused write names keep.sd, and the file must still hold the bytes of the first run's
  // write of 4.
  for (const char* lines :
       {"SAVE_WRITE file=\"keep\" dno=0 var=x\n", "SAVE_WRITE file=\"keep\" dno=1025 var=x\n"}) {
    run_program("int x = 5\n", lines);
    EXPECT_EQ(first_error_code(), kErrRange);
    EXPECT_EQ(file_bytes("keep.sd"), before);
  }
}

// Rewriting DNO 2 of a file holding 1 and 2, and adding 5, keeps 1.
TEST_F(SaveScript, AWriteReplacesItsNumbersAndKeepsTheOthers) {
  const char* decl = "int x\nint y\nint z\n";
  // The unnamed write of DNO 1 goes into f together with DNO 2.
  run_program(decl, "x = 1\ny = 2\nSAVE_WRITE dno=1 var=x\nSAVE_WRITE file=\"f\" dno=2 var=y\n");
  // A later run rewrites DNO 2 with 20 and adds DNO 5 with 50. The loads below check that DNO 1
  // from the first run still reads 1.
  run_program(decl, "y = 20\nz = 50\nSAVE_WRITE dno=2 var=y\nSAVE_WRITE file=\"f\" dno=5 var=z\n");
  expect_ok();
  run_program(decl,
              "SAVE_LOAD file=\"f\" dno=1 var=x\nSAVE_LOAD file=\"f\" dno=2 var=y\n"
              "SAVE_LOAD file=\"f\" dno=5 var=z\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 1);
  EXPECT_EQ(test::int_var(1001), 20);
  EXPECT_EQ(test::int_var(1002), 50);
}

TEST_F(SaveScript, GroupsRestoreTheirClassAndEndTheTurn) {
  // Only a and b are class-2 ints. c has no class and r is a real, so int_class2=1 saves a and
  // b[1] = 7 but not c or r.
  const char* decl =
      "class 2 int a = 1\nclass 2 int b[2]\nint c = 3\nclass 2 real r = 1.5\nint after\n";
  run_program(decl, "b[1] = 7\nSAVE_WRITE file=\"g\" dno=9 int_class2=1\n");
  expect_ok();
  reset_save_data();
  test::reset_all();
  // The start and the frames are driven by hand, so after can be read between the first and second
  // frame.
  ASSERT_EQ(
      test::start_source(program_, std::string(decl) +
                                       "label SYSTEM_START\na = 0\nb[1] = 0\nc = 0\nr = 0\n"
                                       "SAVE_LOAD file=\"g\" dno=9\nafter = 1\nEND_PROGRAM\n"),
      0);
  test::run_frames(1);
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 1);
  EXPECT_EQ(int_at(1001, 1), 7);
  EXPECT_EQ(test::int_var(1002), 0);     // class 1: not in the group
  EXPECT_EQ(test::real_var(1003), 0.0);  // a real: not in the group
  EXPECT_EQ(test::int_var(1004), 0);     // the turn ended after the load
  // The next frame resumes after the load and sets after to 1.
  test::run_frames(1);
  EXPECT_EQ(test::int_var(1004), 1);
}

TEST_F(SaveScript, LayerPicturesComeBack) {
  run_program("",
              "LAYER_IMAGE path=\"p\" number=1 file=\"a4\" visible=1\n"
              "SAVE_WRITE file=\"pic\" dno=3 layer=\"p\" number=1\n");
  expect_ok();
  // The layer is first loaded from m2, so the 4 x 4 size and the pixels checked below can only
  // come from the save.
  run_program("",
              "LAYER_IMAGE path=\"p\" number=1 file=\"m2\"\n"
              "SAVE_LOAD file=\"pic\" dno=3 layer=\"p\" number=1\n");
  expect_ok();
  const Layer* l = layer("W0/p.1");
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->width, 4);
  ASSERT_EQ(l->height, 4);
  // The save must bring back a4's picture, whose pixel i has first byte i * 10.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(l->image.pixels[i * 4], i * 10) << i;
}

TEST_F(SaveScript, MemoryImagesTravelThroughASaveFile) {
  const char* decl = "int x = 42\nint y\n";
  // DNO 1 of x goes into memory image 3 and is loaded back into y in the same run.
  run_program(decl,
              "SAVE_WRITE memory=3 dno=1 var=x\nSAVE_WRITE memory=99999\n"
              "SAVE_WRITE file=\"mem\"\nSAVE_LOAD memory=3 dno=1 var=y\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1001), 42);
  // This run begins with empty memory images, so y reading 42 shows that image 3 came back through
  // mem.sd.
  run_program(decl, "SAVE_LOAD file=\"mem\" dno=1024\nSAVE_LOAD memory=3 dno=1 var=y\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1001), 42);
}

TEST_F(SaveScript, ScriptsSeeTheSaveFolderAndItsMode) {
  user_settings().save_folder_mode = 2;
  // Engine setting 10 is what $user_switch reads, as the check on 1002 shows.
  user_settings().engine[10] = 1;
  run_program("int mode\ntext folder\nint user\n",
              "mode = $save_folder_mode\nfolder = $save_folder\nuser = $user_switch\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 2);
  EXPECT_EQ(test::text_var(1001), user_settings().save_folder);
  EXPECT_EQ(test::int_var(1002), 1);
  // The settings are reset so later tests do not inherit this mode and switch.
  user_settings() = UserSettings{};
}

}  // namespace
}  // namespace zv
