// The jump from a report to the author's editor: which editor, and the argument vector that
// opens a file at a line in it. Vectors only, never a shell line, so no path can split into
// several arguments or run anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// The editor table: the argument vector (program first) that opens `path` at `line` in the
// editor `program`, whose file name (any case; ".exe" optional) chooses the form. An editor
// the table does not know gets the path alone.
std::vector<std::string> editor_arguments(const std::string& program, const std::string& path,
                                          uint32_t line);

// Where the editor comes from, first non-empty wins: the user's setting, $VISUAL, $EDITOR; with
// none, the desktop's opener (xdg-open). Each is a program with optional words after it. A
// terminal editor runs inside `terminal` (a terminal emulator taking "-e PROGRAM ARGS...").
struct EditorSources {
  std::string setting;
  std::string visual;
  std::string editor;
  std::string terminal;
};
std::vector<std::string> editor_command(const EditorSources& sources, const std::string& path,
                                        uint32_t line);

// The user's editor setting (the settings subsystem installs its reader; empty when unset).
using EditorSettingFn = std::string (*)();
void set_editor_setting_source(EditorSettingFn fn);

// Starts the author's editor on `path` at `line` without waiting for it. False when it could
// not be started.
bool open_in_editor(const std::string& path, uint32_t line);

}  // namespace zv
