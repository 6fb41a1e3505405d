// The engine's command line: `zorvex [OPTIONS] [GAME_DIR] [ARGS...]`. Options are read through one
// table, which also prints --help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct HostOptions {
  bool headless = false;
  bool prebuilt = false;
  bool has_frame_limit = false;
  uint64_t frame_limit = 0;  // --frames N: end after N frames as a normal end
  bool has_title_id = false;
  std::string title_id;
  std::string dump_vars_path;
  std::string screenshot_path;
  std::string record_path;        // --record FILE: the run's input events and per-frame hashes
  std::string replay_path;        // --replay FILE: events fed back, hashes compared
  std::string audio_out_path;     // --audio-out FILE (headless): the mixed sound as WAV
  std::string game_dir;           // empty: the folder of the executable
  std::vector<std::string> args;  // the arguments that are not options, GAME_DIR included
};

// The title identifier used without --title-id: the embedded demo game's.
constexpr const char* kDefaultTitleId = "zorvex-demo";

enum class ParseOutcome { Run, ExitOk, ExitBad };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Run;
  std::string message;  // text for stdout (help, version) or stderr (errors)
};

// Reads argv (argv[0] is the program). The first non-option argument is GAME_DIR unless it is one
// of the settings-program or notice commands ("/zvcfg", "/info", any case), which stay arguments
// for the start-up sequence. "--" ends the options.
ParseResult parse_command_line(int argc, const char* const* argv, HostOptions& out);

std::string help_text(const std::string& program);
std::string version_text();

// The process result for a bad command line or an engine that could not start.
constexpr int kExitNormal = 0;
constexpr int kExitBad = 1;
constexpr int kExitFatalReport = 2;

}  // namespace zv
