// The script compiler as a library: turns a project (or a source text held in memory) into the
// compiled files of zvbin/. The zvcom executable is a thin command line over these functions;
// engine tests use compile_source_text to build their fixtures.
//
// Diagnostics are "file:line:column: message" lines, every error of a run, and
// "file:line:column: warning: message" lines that do not stop it; a function returns false when
// there was at least one error, and then writes no file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/compiled_format.h"

namespace zv::zvcom {

// The title identifier tests use when they do not give one (its CRC-32 is the script key).
inline constexpr const char* kTestTitleId = "zorvex-test";

struct SourceFile {
  std::string name;  // as the author wrote it: used in diagnostics, includes and zvt_list.zbn
  std::string text;  // UTF-8
};

struct Project {
  std::string title_id = kTestTitleId;
  cf::ProjectConfig config;
  uint32_t compiler_value = 0;       // readable by scripts
  std::vector<std::string> scripts;  // script file n is scripts[n]
  std::string base_dir;              // folder the script and include names are relative to
  // A game must have the label SYSTEM_START, where it starts (compile_project asks for it; tests
  // that compile pieces of script do not).
  bool needs_entry_label = false;
  // Where the project file named each script (file name, and the line of each `script`), so
  // that a script that cannot be read is reported there.
  std::string project_file;
  std::vector<int> script_lines;
};

// The symbol file written beside the compiled files: variable numbers and label names, for
// zvdump and --dump-vars (the engine does not read it to run a game).
inline constexpr const char* kSymbolFile = "zvsym.txt";

// Compiled files by base name ("zvc.zbn", "zvt00000.zbn", ...).
using Output = std::map<std::string, std::vector<uint8_t>>;

// Reads a project file and its sources, compiles, and writes every file into out_dir (created
// when missing; typically GAME/zvbin). An empty out_dir means the zvbin folder next to the
// project file.
bool compile_project(const std::string& project_file, const std::string& out_dir,
                     std::vector<std::string>& diagnostics);

// Parses a project file's text (for tests and compile_project).
bool parse_project(const std::string& name, const std::string& text, Project& project,
                   std::vector<std::string>& diagnostics);

// Compiles in memory. Sources named in project.scripts (and includes) are taken from `files`
// first and read from project.base_dir otherwise.
bool compile(const Project& project, const std::vector<SourceFile>& files, Output& out,
             std::vector<std::string>& diagnostics);

// For tests: compiles one source text as script file 0 ("main.zvs") of a default project
// (800 x 600, title identifier kTestTitleId unless given) and writes the files into out_dir.
// Further files (for include) may be passed in `extra`.
bool compile_source_text(const std::string& source, const std::string& out_dir,
                         std::vector<std::string>& diagnostics,
                         const std::string& title_id = kTestTitleId,
                         const std::vector<SourceFile>& extra = {});

// Writes an Output into a folder (created when missing).
bool write_output(const Output& out, const std::string& out_dir, std::string& error);

}  // namespace zv::zvcom
