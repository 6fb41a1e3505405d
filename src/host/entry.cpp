// The process entry: command line, backend, locks, the attached-pack probe, the initialisation
// sequence, the main loop, shutdown and the optional restart.
#include "host/entry.h"

#include <cstdio>
#include <new>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "devtools/debug_window.h"
#include "display/present.h"
#include "host/attached_pack.h"
#include "host/command_line.h"
#include "host/host_internal.h"
#include "host/input_frame.h"
#include "host/pending_steps.h"
#include "host/title_id.h"
#include "input/input_state.h"
#include "platform/headless/headless.h"
#include "script/dump_vars.h"
#include "script/project_config.h"
#include "script/symbol_names.h"
#include "storage/loader.h"
#include "storage/pack.h"

namespace zv {
namespace {

// The first report goes to stderr with its six-digit code first (the exit status then says 2);
// with a display it is also shown in the debug window.
void present_error(int code, const std::string& text) {
  std::fputs(stderr_report_text(code, text).c_str(), stderr);
  std::fflush(stderr);
  if (!engine().headless) show_debug_window(text);
}

// The attached-pack probe. A program without its "zv_res" section was not built as an engine.
bool probe_attachment() {
  EngineState& e = engine();
  uint32_t value = 0;
  if (!read_attached_pack_offset(value) || value == 0) {
    platform::message_box("FS");
    return false;
  }
  e.attached_pack_offset = value;
  AttachedPack probe = probe_attached_pack(e.exe_path, value);
  e.attached_pack = probe.present;
  e.screen_saver = probe.screen_saver;
  e.attached_pack_base = probe.base;
  const HostOptions& o = host_run().options;
  TitleIdChoice title = choose_title_id(
      o.has_title_id, o.title_id, probe.present ? probe.title_id : std::string(), e.game_folder);
  e.title_id = std::move(title.id);
  e.title_id_origin = std::move(title.origin);
  if (probe.present) {
    e.packed_mode = true;
    use_attached_pack(e.exe_path, probe.base);
  }
  return true;
}

bool equals_nocase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

// The screen-saver arguments. Linux has no screen-saver host to give a preview
// window, so preview and password requests simply end. Returns true to run the game.
bool screen_saver_dispatch() {
  const std::vector<std::string>& args = host_run().options.args;
  if (args.size() == 2 &&
      (equals_nocase(args[0].substr(0, 2), "/p") || equals_nocase(args[0].substr(0, 2), "-p") ||
       equals_nocase(args[0].substr(0, 2), "/a") || equals_nocase(args[0].substr(0, 2), "-a"))) {
    return false;
  }
  if (args.empty() ||
      (args.size() == 1 && (equals_nocase(args[0], "/c") || equals_nocase(args[0], "-c")))) {
    // スクリーンセーバー\n\nVersion 1.00, captioned 情報
    platform::message_box(
        "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x5a\x81\x5b\x83\x6f\x81\x5b\n\nVersion "
        "1.00",
        "\x8f\xee\x95\xf1", platform::MessageBoxIcon::Info);
    return false;
  }
  return true;
}

// A run that never started writes no picture of a window that never showed anything, and no
// dump of no frames and no error: that would read like a run. When a report ended the start, the
// dump is written, so that it records the cause.
void skip_end_of_run_outputs(bool dump_the_cause = false) {
  const HostOptions& o = host_run().options;
  for (const std::string* path : {&o.dump_vars_path, &o.screenshot_path}) {
    if (path->empty() || (dump_the_cause && path == &o.dump_vars_path)) continue;
    std::fprintf(stderr, "zorvex: the game did not start; '%s' is not written\n", path->c_str());
  }
}

// The dump of a start that a report ended; false when it could not be written.
bool write_cause_dump() {
  const std::string& path = host_run().options.dump_vars_path;
  if (path.empty() || write_dump_vars(path)) return true;
  std::fprintf(stderr, "zorvex: cannot write '%s'\n", path.c_str());
  return false;
}

// False when a requested output could not be written (the run then does not end as a success).
bool write_end_of_run_outputs() {
  const HostOptions& o = host_run().options;
  bool ok = true;
  if (!o.dump_vars_path.empty() && !write_dump_vars(o.dump_vars_path)) {
    std::fprintf(stderr, "zorvex: cannot write '%s'\n", o.dump_vars_path.c_str());
    ok = false;
  }
  if (!o.screenshot_path.empty() && !write_screenshot(o.screenshot_path)) {
    std::fprintf(stderr, "zorvex: cannot write '%s'\n", o.screenshot_path.c_str());
    ok = false;
  }
  if (host_run().audio_out_failed) ok = false;  // said on stderr when it failed
  return finish_input_record() && ok;
}

void restart_program() {
  const EngineState& e = engine();
  if (platform::launch_process(e.exe_path, restart_arguments(host_run().options, e.game_folder)) <
      0) {
    std::fprintf(stderr, "zorvex: cannot start '%s' again\n", e.exe_path.c_str());
  }
}

int exit_status(bool started) {
  if (first_error_fatal()) return kExitFatalReport;
  if (!started) return host_run().quiet_end ? kExitNormal : kExitBad;
  return engine().exit_code;
}

// Everything after the start locks, which are held: the attached-pack probe, the screen-saver
// arguments, the start-up sequence, the frame loop and shutdown.
int run_engine() {
  HostRun& run = host_run();
  EngineState& e = engine();
  if (!probe_attachment()) {
    skip_end_of_run_outputs();
    return kExitBad;
  }
  if (e.screen_saver && !screen_saver_dispatch()) {
    skip_end_of_run_outputs();
    return kExitNormal;
  }
  bool started = run_init_sequence() == 0;
  // The dump's names are read now: once the run ends, the resource loader reads nothing more.
  if (started && !run.options.dump_vars_path.empty()) symbol_variable_names();
  if (started) main_loop();
  shutdown_engine();
  bool outputs_written = true;
  const bool reported = first_error_code() != 0;
  if (started) {
    outputs_written = write_end_of_run_outputs();
  } else {
    skip_end_of_run_outputs(reported);
    if (reported) write_cause_dump();
  }
  int status = exit_status(started);
  if (!outputs_written && status == kExitNormal) status = kExitBad;
  release_host_locks();
  if (e.restart_on_exit) restart_program();
  (void)run;
  return status;
}

}  // namespace

std::vector<std::string> restart_arguments(const HostOptions& o, const std::string& game_folder) {
  std::vector<std::string> args;
  if (o.headless) args.push_back("--headless");
  if (o.prebuilt) args.push_back("--prebuilt");
  if (o.has_title_id) args.insert(args.end(), {"--title-id", o.title_id});
  args.push_back("--");
  // The game folder as an absolute path: the new process starts inside it.
  args.push_back(game_folder);
  size_t first_extra = o.game_dir.empty() ? 0 : 1;
  args.insert(args.end(), o.args.begin() + static_cast<ptrdiff_t>(first_extra), o.args.end());
  return args;
}

HostRun& host_run() {
  static HostRun run;
  return run;
}

void reset_host_run() {
  HostRun& run = host_run();
  release_host_locks();
  if (run.frame_thread.joinable()) run.frame_thread.join();
  run.options = HostOptions{};
  run.backend_started = false;
  run.loader_threads_started = false;
  run.pool_started = false;
  run.quiet_end = false;
  run.close_requested = false;
  run.first_frame_done = false;
  run.skip_drawing = false;
  run.audio_out_failed = false;
  engine().close_posted = false;
  reset_debug_window();
  set_compiler_files({});
}

int host_main(int argc, const char* const* argv, const platform::Backend* desktop) {
  HostRun& run = host_run();
  ParseResult parsed = parse_command_line(argc, argv, run.options);
  if (parsed.outcome == ParseOutcome::ExitOk) {
    std::fputs(parsed.message.c_str(), stdout);
    return kExitNormal;
  }
  if (parsed.outcome == ParseOutcome::ExitBad) {
    std::fputs(parsed.message.c_str(), stderr);
    return kExitBad;
  }
  reset_input_record();
  reset_input_state();
  if ((!run.options.record_path.empty() && !open_input_record(run.options.record_path)) ||
      (!run.options.replay_path.empty() && !open_input_replay(run.options.replay_path))) {
    return kExitBad;
  }
  EngineState& e = engine();
  e.headless = run.options.headless || !desktop;
  // Until the attached-pack probe and the game folder settle it (title_id.h), the identifier is
  // the one given or the embedded demo's.
  e.title_id = run.options.has_title_id ? run.options.title_id : std::string(kDefaultTitleId);
  e.title_id_origin = run.options.has_title_id ? "--title-id" : "the default, the demo game's";
  const platform::Backend& backend = e.headless ? platform::headless_backend() : *desktop;
  platform::set_backend(backend);
  if (e.headless) platform::headless_keep_frames(false);
  if (!backend.start()) {
    std::fprintf(stderr, "zorvex: no display could be opened; run with --headless\n");
    return kExitBad;
  }
  set_error_main_thread();
  set_error_presenter(present_error);
  note_main_thread();

  int status = kExitBad;
  const int locks = take_start_locks();  // entry steps 1 to 4
  if (locks == 0) {
    status = run_engine();
  } else {
    skip_end_of_run_outputs();
    status = locks == 1 ? kExitNormal : kExitBad;
  }
  backend.stop();
  return status;
}

}  // namespace zv
