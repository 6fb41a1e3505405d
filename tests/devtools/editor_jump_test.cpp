// The editor table and the choice of editor: argument vectors, one path argument whatever it
// holds.
#include <gtest/gtest.h>

#include "devtools/editor_jump.h"

namespace zv {
namespace {

using Args = std::vector<std::string>;

// The editor is picked by file name alone, regardless of directory, case or a missing ".exe". An
// unknown name such as notepad.exe or sakura.exe.bak gets only the path. The program string is
// kept as given at the front of the vector.
TEST(EditorJump, TheTableGivesEachEditorItsForm) {
  const std::string p = "/g/main.zvs";
  struct Case {
    std::string program;
    Args args;  // after the program
  } cases[] = {
      {"sakura.exe", {p, "-Y=12"}},
      {"C:/tools/SAKURA.EXE", {p, "-Y=12"}},
      {"sakura", {p, "-Y=12"}},
      {"apsaly.exe", {"/j12", p}},
      {"EmEditor.exe", {p, "/l", "12"}},
      {"GinnieFE.exe", {p, "/r12"}},
      {"jcref.exe", {p, "/r12"}},
      {"JmEdit2.exe", {p + "/12"}},
      {"K2Editor.exe", {p, "/j12"}},
      {"MIW.exe", {p + "+12"}},
      {"oseditor2.exe", {"/j12", p}},
      {"otbedit.exe", {p, "/r12"}},
      {"QXW32.exe", {"-J12", p}},
      {"tepa.exe", {"/j12", p}},
      {"TeraPad.exe", {"/jl=12", p}},
      {"whinny.exe", {p + "/12"}},
      {"WZEDITOR.exe", {p, "/j12"}},
      {"hidemaru.exe", {"/j12", p}},
      {"/usr/bin/code", {"-g", p + ":12"}},
      {"gedit", {"+12", p}},
      {"kate", {"-l", "12", p}},
      {"vim", {"+12", p}},
      {"emacs", {"+12", p}},
      {"nano", {"+12", p}},
      {"subl", {p + ":12"}},
      {"notepad.exe", {p}},
      {"sakura.exe.bak", {p}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Args want = {c.program};
    want.insert(want.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(editor_arguments(c.program, p, 12), want);
  }
}

TEST(EditorJump, APathStaysOneArgumentWhateverItHolds) {
  // Spaces, quotes, $( ), braces and a semicolon all stay inside one element, because no shell
  // reads the vector.
  const std::string p = "/g/my game/\"a\" $(rm -rf x) {L};.zvs";
  EXPECT_EQ(editor_arguments("gedit", p, 3), (Args{"gedit", "+3", p}));
  EXPECT_EQ(editor_arguments("code", p, 3), (Args{"code", "-g", p + ":3"}));
}

// Sources in order: setting, VISUAL, EDITOR, TERMINAL. A blank value names nothing. A value is
// split into words. Vim, nano and "emacs -nw" are run through TERMINAL's words or
// x-terminal-emulator with -e, while emacs without -nw runs directly. With no editor named,
// xdg-open gets only the path.
TEST(EditorJump, TheEditorComesFromTheFirstSourceThatNamesOne) {
  const std::string p = "/g/a.zvs";
  struct Case {
    const char* name;
    EditorSources sources;
    Args want;
  } cases[] = {
      {"setting first", {"kate", "gedit", "code", ""}, {"kate", "-l", "7", p}},
      {"then VISUAL", {" ", "gedit", "code", ""}, {"gedit", "+7", p}},
      {"then EDITOR, words kept", {"", "", "code --wait", ""}, {"code", "--wait", "-g", p + ":7"}},
      {"else the desktop's opener", {"", "", "", ""}, {"xdg-open", p}},
      {"terminal editor in the terminal emulator",
       {"", "vim", "", ""},
       {"x-terminal-emulator", "-e", "vim", "+7", p}},
      {"TERMINAL with its words",
       {"", "", "nano", "xterm -fa Mono"},
       {"xterm", "-fa", "Mono", "-e", "nano", "+7", p}},
      {"emacs asked to stay in the terminal",
       {"", "emacs -nw", "", "xterm"},
       {"xterm", "-e", "emacs", "-nw", "+7", p}},
      {"emacs with a window", {"", "emacs", "", ""}, {"emacs", "+7", p}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(editor_command(c.sources, p, 7), c.want);
  }
}

}  // namespace
}  // namespace zv
