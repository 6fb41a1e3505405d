/*
 * Builds the argument vector that opens a file at a line in the author's editor, then starts it.
 * editor_command takes the first non-empty source among the setting callback, VISUAL and EDITOR
 * (xdg-open with none), splits it into words, appends the arguments the kEditors row for the
 * program's file name gives, and wraps a terminal editor in a terminal emulator with "-e".
 * open_in_editor gathers those sources from the environment, spawns the vector with a PATH search
 * and releases the child without waiting for it.
 */
#include "devtools/editor_jump.h"

#include <cstdio>

#include "platform/child_process.h"

namespace zv {
namespace {

// One row: up to three names sharing a form, and the arguments after the program, where {P}
// stands for the path and {L} for the line.
struct EditorRow {
  // Four slots so a row of three names still ends in a null; unused slots of names and args are
  // null and skipped.
  const char* names[4];
  const char* args[4];
};

constexpr EditorRow kEditors[] = {
    {{"apsaly.exe"}, {"/j{L}", "{P}"}},
    {{"EmEditor.exe"}, {"{P}", "/l", "{L}"}},
    {{"Ginnie.exe", "GinnieFE.exe", "Jcref.exe"}, {"{P}", "/r{L}"}},
    {{"JmEdit2.exe"}, {"{P}/{L}"}},
    {{"K2Editor.exe"}, {"{P}", "/j{L}"}},
    {{"MIW.exe"}, {"{P}+{L}"}},
    {{"oseditor2.exe"}, {"/j{L}", "{P}"}},
    {{"otbedit.exe"}, {"{P}", "/r{L}"}},
    {{"QXW32.exe"}, {"-J{L}", "{P}"}},
    {{"tepa.exe"}, {"/j{L}", "{P}"}},
    {{"TeraPad.exe"}, {"/jl={L}", "{P}"}},
    {{"whinny.exe"}, {"{P}/{L}"}},
    {{"WZEDITOR.exe"}, {"{P}", "/j{L}"}},
    {{"sakura.exe"}, {"{P}", "-Y={L}"}},
    {{"hidemaru.exe"}, {"/j{L}", "{P}"}},
    // Editors of Linux desktops and terminals.
    {{"code", "codium", "code-oss"}, {"-g", "{P}:{L}"}},
    {{"gedit", "gnome-text-editor"}, {"+{L}", "{P}"}},
    {{"kate", "kwrite"}, {"-l", "{L}", "{P}"}},
    {{"vim", "vi", "nvim"}, {"+{L}", "{P}"}},
    {{"gvim"}, {"+{L}", "{P}"}},
    {{"emacs", "emacsclient"}, {"+{L}", "{P}"}},
    {{"nano", "pico", "micro"}, {"+{L}", "{P}"}},
    {{"subl"}, {"{P}:{L}"}},
};
// The form for an editor no row names: the path alone, no line.
constexpr const char* kAnyOther[] = {"{P}"};

// Editors that need a terminal to run in.
constexpr const char* kTerminalEditors[] = {"vi",    "vim", "nvim", "nano",   "pico",
                                            "micro", "joe", "jed",  "ne",     "mg",
                                            "kak",   "hx",  "vis",  "mcedit", "emacs-nox"};

char lower(char c) {
  // ASCII letters only; other bytes compare exactly.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool same_nocase(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string file_name(const std::string& program) {
  // Only '/' separates, so "/usr/bin/vim" gives "vim" and a path using backslashes stays whole.
  size_t slash = program.rfind('/');
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

// A row's name matches the file name as it stands, or without its ".exe".
bool name_matches(const std::string& name, std::string_view row) {
  // So "sakura" and "SAKURA.EXE" both match the row "sakura.exe", while "code" matches only a name
  // spelt "code" in some case.
  if (same_nocase(name, row)) return true;
  constexpr std::string_view exe = ".exe";
  return row.size() > exe.size() && same_nocase(std::string(row.substr(row.size() - 4)), exe) &&
         same_nocase(name, row.substr(0, row.size() - exe.size()));
}

// The template with {P} and {L} put in; the path is never scanned again.
std::string fill(const char* tmpl, const std::string& path, const std::string& line) {
  std::string out;
  for (const char* p = tmpl; *p; ++p) {
    if (p[0] == '{' && (p[1] == 'P' || p[1] == 'L') && p[2] == '}') {
      out += p[1] == 'P' ? path : line;
      p += 2;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  // No quoting: every run of spaces or tabs separates words, so a program path with a space
  // becomes two words.
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool is_terminal_editor(const std::vector<std::string>& command) {
  // command[0] must exist; editor_command always passes at least the program.
  std::string name = file_name(command[0]);
  for (const char* t : kTerminalEditors)
    if (same_nocase(name, t)) return true;
  // Emacs asked to stay in the terminal.
  if (same_nocase(name, "emacs") || same_nocase(name, "emacsclient")) {
    for (const std::string& w : command)
      if (w == "-nw" || w == "-t" || w == "--tty") return true;
  }
  return false;
}

EditorSettingFn g_setting = nullptr;

}  // namespace

std::vector<std::string> editor_arguments(const std::string& program, const std::string& path,
                                          uint32_t line) {
  const std::string name = file_name(program);
  const std::string line_text = std::to_string(line);
  std::vector<std::string> out{program};
  for (const EditorRow& row : kEditors) {
    bool hit = false;
    // Rows are tried in table order and the first hit wins.
    for (const char* n : row.names) hit = hit || (n && name_matches(name, n));
    if (!hit) continue;
    for (const char* a : row.args)
      if (a) out.push_back(fill(a, path, line_text));
    return out;
  }
  for (const char* a : kAnyOther) out.push_back(fill(a, path, line_text));
  return out;
}

std::vector<std::string> editor_command(const EditorSources& sources, const std::string& path,
                                        uint32_t line) {
  std::vector<std::string> chosen;
  // An empty or whitespace-only source yields no words and the next one is tried.
  for (const std::string* s : {&sources.setting, &sources.visual, &sources.editor}) {
    chosen = words(*s);
    if (!chosen.empty()) break;
  }
  if (chosen.empty()) chosen = {"xdg-open"};
  // The table's arguments follow the words the author gave after the program.
  std::vector<std::string> command = chosen;
  std::vector<std::string> table = editor_arguments(chosen[0], path, line);
  command.insert(command.end(), table.begin() + 1, table.end());
  if (!is_terminal_editor(command)) return command;
  std::vector<std::string> wrapped = words(sources.terminal);
  if (wrapped.empty()) wrapped = {"x-terminal-emulator"};
  wrapped.push_back("-e");
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

void set_editor_setting_source(EditorSettingFn fn) {
  g_setting = fn;
}

bool open_in_editor(const std::string& path, uint32_t line) {
  EditorSources sources;
  if (g_setting) sources.setting = g_setting();
  sources.visual = platform::environment_variable("VISUAL");
  sources.editor = platform::environment_variable("EDITOR");
  sources.terminal = platform::environment_variable("TERMINAL");
  std::vector<std::string> argv = editor_command(sources, path, line);
  platform::SpawnOptions options;
  options.search_path = true;
  int pid = platform::spawn_process(argv, options);
  // A negative pid is the only failure checked; the message names the first word, the terminal
  // when wrapped.
  if (pid < 0) {
    std::fprintf(stderr, "zorvex: the editor '%s' could not be started\n", argv[0].c_str());
    return false;
  }
  platform::release_process(pid);
  return true;
}

}  // namespace zv
