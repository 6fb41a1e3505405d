/*
 * Turns argv into HostOptions through one option table, kOptions, which help_text also walks to
 * print the usage lines. parse_command_line reads the arguments left to right. A word starting
 * with "--" is looked up in the table; its value comes from "=VALUE" or from the next argument,
 * and apply() stores it in the options. Any other word is a plain argument, and the first of these
 * may also become GAME_DIR. --help and --version stop parsing at once with ExitOk, and the first
 * error stops it with ExitBad.
 */
#include "host/command_line.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace zv {
namespace {

// When std::filesystem::absolute fails, the path is kept as given. Relative paths resolve against
// the current directory at parse time.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

enum class Opt {
  Headless,
  Frames,
  Prebuilt,
  TitleId,
  DumpVars,
  Screenshot,
  Record,
  Replay,
  AudioOut,
  Help,
  Version
};

struct OptionSpec {
  const char* name;
  Opt opt;
  const char* value_name;  // nullptr: takes no value
  const char* help;
};

// The table order is the order of the --help lines. find_option compares names exactly, so
// "--Headless" is an unknown option.
constexpr OptionSpec kOptions[] = {
    {"--headless", Opt::Headless, nullptr,
     "no window or audio device; virtual clock from 0 ms, one frame period per frame"},
    {"--frames", Opt::Frames, "N", "end the run after N frames (N >= 1), as a normal end"},
    {"--prebuilt", Opt::Prebuilt, nullptr,
     "run the compiled files in GAME_DIR/zvbin as they are, without starting the compiler"},
    {"--title-id", Opt::TitleId, "TEXT",
     "the per-title identifier (its CRC-32 is the script key); without it: the one zvpack "
     "attach stored in this program, else title_id of the *.zvp in GAME_DIR, else zorvex-demo"},
    {"--dump-vars", Opt::DumpVars, "FILE",
     "at the end of the run, write the frame count, the first error report, the commands met "
     "that are not built yet and the user variables as JSON"},
    {"--screenshot", Opt::Screenshot, "FILE",
     "at the end of the run, write window 0's composed frame as PNG"},
    {"--record", Opt::Record, "FILE",
     "write every input event with its frame number, and per-frame hashes of window 0's frame "
     "and the user variables"},
    {"--replay", Opt::Replay, "FILE",
     "feed a recorded (or hand-written) event file; report the first frame whose hashes differ "
     "(exit status 3)"},
    {"--audio-out", Opt::AudioOut, "FILE",
     "(headless) write the mixed sound output as a 16-bit stereo WAV file"},
    {"--help", Opt::Help, nullptr, "show this help and end"},
    {"--version", Opt::Version, nullptr, "show the version and end"},
};

const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Only ASCII A–Z are folded. Every other byte, such as CP932 or UTF-8 text, must match exactly.
bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_start_command(std::string_view arg) {
  return equals_nocase(arg, "/zvcfg") || equals_nocase(arg, "/info");
}

// Builds "zorvex: <message>\nTry 'zorvex --help'.\n" for stderr.
ParseResult bad(std::string message) {
  return {ParseOutcome::ExitBad, "zorvex: " + message + "\nTry 'zorvex --help'.\n"};
}

// Applies one option; returns an error text, empty when fine.
std::string apply(const OptionSpec& o, const std::string& value, HostOptions& out) {
  switch (o.opt) {
    case Opt::Headless:
      out.headless = true;
      break;
    case Opt::Prebuilt:
      out.prebuilt = true;
      break;
    // from_chars accepts only digits, so "+5", " 5" and "5x" all fail (the last one because p !=
    // end). "0" is refused, and a value past uint64 returns result_out_of_range.
    case Opt::Frames: {
      uint64_t n = 0;
      const char* end = value.data() + value.size();
      auto [p, ec] = std::from_chars(value.data(), end, n);
      if (value.empty() || ec != std::errc() || p != end || n == 0) {
        return "--frames needs a whole number of frames, 1 or more, not '" + value + "'";
      }
      out.has_frame_limit = true;
      out.frame_limit = n;
      break;
    }
    case Opt::TitleId:
      out.has_title_id = true;
      out.title_id = value;
      break;
    // When an option is repeated, the later value overwrites the earlier one.
    case Opt::DumpVars:
    case Opt::Screenshot:
      if (value.empty()) return std::string(o.name) + " needs a file name";
      // Made absolute now: the engine makes the game folder its working directory at start.
      (o.opt == Opt::DumpVars ? out.dump_vars_path : out.screenshot_path) = absolute_path(value);
      break;
    case Opt::Record:
    case Opt::Replay:
      if (value.empty()) return std::string(o.name) + " needs a file name";
      (o.opt == Opt::Record ? out.record_path : out.replay_path) = absolute_path(value);
      break;
    case Opt::AudioOut:
      if (value.empty()) return "--audio-out needs a file name";
      out.audio_out_path = absolute_path(value);
      break;
    case Opt::Help:
    case Opt::Version:
      break;
  }
  return {};
}

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv, HostOptions& out) {
  // The program name only appears in the help text.
  std::string program = argc > 0 && argv[0] ? argv[0] : "zorvex";
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    // Only the first "--" ends the options. A later "--" is kept as a plain argument.
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    // Anything not starting with "--", including "-x" and a lone "-", is a plain argument.
    if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      // GAME_DIR is set only from the first plain argument. With "/info foo", game_dir stays empty
      // because args is no longer empty when "foo" arrives, and args becomes {"/info", "foo"}.
      if (out.game_dir.empty() && out.args.empty() && !is_start_command(arg)) out.game_dir = arg;
      out.args.push_back(arg);
      continue;
    }
    std::string name = arg, value;
    bool inline_value = false;
    // The split is at the first '='. "--frames=5=6" gives the value "5=6", which apply then
    // rejects.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    const OptionSpec* o = find_option(name);
    if (!o) return bad("unknown option '" + name + "'");
    // Help and Version return before the value checks, so "--help=x" still shows help. Options
    // applied earlier stay in out.
    if (o->opt == Opt::Help) return {ParseOutcome::ExitOk, help_text(program)};
    if (o->opt == Opt::Version) return {ParseOutcome::ExitOk, version_text()};
    // Without "=", the next argument is taken as the value even when it starts with "--". For
    // example, "--record --headless" records into a file named "--headless".
    if (o->value_name && !inline_value) {
      if (i + 1 >= argc) return bad(name + " needs a value (" + o->value_name + ")");
      value = argv[++i];
    } else if (!o->value_name && inline_value) {
      return bad(name + " takes no value");
    }
    if (std::string err = apply(*o, value, out); !err.empty()) return bad(err);
  }
  // A default ParseResult means Run with an empty message.
  return {};
}

std::string help_text(const std::string& program) {
  std::string s = "Usage: " + program + " [OPTIONS] [GAME_DIR] [ARGS...]\n";
  s += "Runs the game in GAME_DIR (default: the folder of this program).\n\nOptions:\n";
  for (const OptionSpec& o : kOptions) {
    std::string left = std::string("  ") + o.name;
    if (o.value_name) left += std::string(" ") + o.value_name;
    // Pads the left column to 21 characters so the help texts line up. For example, "  --title-id
    // TEXT" (17 characters) gets four spaces. Longer entries get no padding.
    if (left.size() < 21) left.resize(21, ' ');
    s += left + "  " + o.help + "\n";
  }
  s += "\nGAME_DIR may also be /info (show the licence notices) or /zvcfg (says that there is "
       "no settings program).\n"
       "Exit status: 0 normal end; 2 a fatal error report ended the run (its text on stderr,\n"
       "first line starting with the six-digit code); 1 bad command line or the engine could not "
       "start.\n";
  return s;
}

std::string version_text() {
  // ZV_VERSION must be a string literal macro, since it is joined to the other literals at compile
  // time.
  return "zorvex " ZV_VERSION "\n";
}

}  // namespace zv
