// The initialisation sequence: every subsystem is brought up in a fixed order, each step either
// succeeding or ending start-up (any failure then runs the full shutdown, which stops exactly
// what was started). Steps owned by other subsystems call their functions (pending_steps.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/worker_pool.h"
#include "devtools/compiler_link.h"
#include "devtools/debug_window.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "graphics/decode/picture_loader.h"
#include "graphics/pixels/kernels.h"
#include "host/gpu_steps.h"
#include "host/host_internal.h"
#include "host/input_frame.h"
#include "host/pending_steps.h"
#include "input/timers.h"
#include "platform/platform.h"
#include "script/interpreter.h"
#include "script/project_config.h"
#include "script/script_system.h"
#include "script/script_thread.h"
#include "sound/sound.h"
#include "storage/loader.h"
#include "storage/save_data.h"

namespace zv {
namespace {

// CP932 texts of the start-up messages.
constexpr const char* kCaptionError = "\x83\x47\x83\x89\x81\x5b";  // エラー
constexpr const char* kWindowFailed =  // ウィンドウが生成できませんでした。
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xaa\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
constexpr const char* kFrameTooLarge =  // ＣＧサイズが大きすぎます。X=%d, Y=%d
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc"
    "\x82\xb7\x81\x42X=%d, Y=%d";
constexpr const char* kNoSettingsProgram =
    "There is no separate settings program on Linux: the engine reads zvcfg.dat and zvsfs.dat "
    "from the game folder when they are there (zvdump prints them).";
constexpr const char* kLicenceTitle = "License Information";

bool first_argument_is(const char* command) {
  const std::string& arg = engine().command_line[1];
  if (arg.size() != std::char_traits<char>::length(command)) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    char c = arg[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != command[i]) return false;
  }
  return true;
}

// The notice shows in the debug window under its own title.
void show_notice() {
  set_debug_window_title(kLicenceTitle);
  show_debug_window(lookup_error_text(kErrNoticeText));
}

// 1. Program name and at most 8 arguments, as CP932.
int copy_command_line() {
  EngineState& e = engine();
  const HostOptions& o = host_run().options;
  for (auto& entry : e.command_line) entry.clear();
  e.command_line[0] = utf8_to_cp932(e.exe_path);
  for (size_t i = 0; i < o.args.size() && i < 8; ++i)
    e.command_line[i + 1] = utf8_to_cp932(o.args[i]);
  return 0;
}

// 4. Platform code, processors, desktop. No Windows version exists to refuse here.
int read_system_info() {
  EngineState& e = engine();
  e.os_code = 255;
  int cpus = platform::processor_count();
  e.processor_count = static_cast<uint8_t>(cpus > 255 ? 255 : cpus);
  int refresh = 60;
  platform::backend().desktop_metrics(e.desktop_width, e.desktop_height, refresh);
  e.desktop_depth = 32;
  e.desktop_refresh = refresh < 60 ? -1 : refresh;
  e.appdata_folder = platform::data_home();
  e.documents_folder = platform::documents_dir();
  return 0;
}

// 6. "/zvcfg" and "/info" end start-up after their message.
int handle_start_commands() {
  if (first_argument_is("/zvcfg")) {
    platform::message_box(kNoSettingsProgram, "", platform::MessageBoxIcon::Info);
  } else if (first_argument_is("/info")) {
    show_notice();
  } else {
    return 0;
  }
  host_run().quiet_end = true;
  return 1;
}

// 7. The compression and image libraries are linked into the program: nothing to load.
int load_support_libraries() {
  return 0;
}

// While the compiler works, a quit (the desktop's close, SIGTERM through the backend) stops the
// wait; nothing else can arrive before the windows exist.
bool keep_waiting_for_compiler() {
  platform::Event ev;
  while (platform::backend().poll_event(ev))
    if (ev.type == platform::EventType::Quit) request_stop();
  return !stop_requested();
}

// 10. Packed mode and --prebuilt read the game folder as it is; development mode compiles the
// sources through the compiler link, which also names the resource folder.
int choose_resource_folder() {
  EngineState& e = engine();
  if (e.packed_mode || host_run().options.prebuilt) {
    e.resource_folder = e.game_folder;
    return 0;
  }
  return run_compiler_link(keep_waiting_for_compiler);
}

// 12. Whether the resource folder takes new files (system variable 9 reads the flag).
int test_resource_folder_writable() {
  std::string name = engine().resource_folder + "iniXXXXXX";
  int fd = mkstemp(name.data());
  bool ok = fd >= 0;
  if (ok) {
    close(fd);
    ok = unlink(name.c_str()) == 0;
  }
  engine().folder_not_writable = !ok;
  return 0;
}

int start_loader_threads_step() {
  host_run().loader_threads_started = true;  // marked first: shutdown stops whatever started
  return start_loader_threads();
}

// 14. Touch input arrives through the desktop backend's events; nothing to load.
int open_touch_input() {
  return 0;
}

// 16. The project configuration; its failures are reported by the reader.
int read_configuration_step() {
  int r = read_project_configuration();
  if (r == 0) set_missing_picture_warnings(project_config().debug_mode);
  return r;
}

// 17. The logical screen and window 0's frame buffer.
int size_screen() {
  EngineState& e = engine();
  ProjectConfig& c = project_config();
  if (e.screen_saver) {
    c.width = e.desktop_width;
    c.height = e.desktop_height;
  }
  if (c.width > 8192) {
    platform::message_box(format_text(kFrameTooLarge, {c.width, c.height}), kCaptionError);
    report_plain(kErrOutOfMemory);
    return 1;
  }
  return allocate_main_frame(c.width, c.height);
}

// The main window's focus decides the activity pause in which script instructions wait.
int create_main_window_step() {
  PauseHooks& pause = pause_hooks();
  pause.is_paused = activity_paused;
  pause.pause_step = pause_step;
  if (create_main_window() == 0) return 0;
  platform::message_box(kWindowFailed, kCaptionError);
  return 1;
}

// 20. Start time, and the optional character player driver (which decides GPU mode at step 26;
// without one the CPU drawing path is the one in use).
int record_start_time() {
  engine().start_time_unix =
      engine().headless ? 946684800 : static_cast<int64_t>(std::time(nullptr));
  return load_optional_libraries();
}

int start_script_system_step() {
  if (start_script_system() == 0) return 0;
  request_close();
  return 1;
}

int create_worker_pool_step() {
  if (create_worker_pool() != 0) return 1;
  host_run().pool_started = true;
  return 0;
}

// 23. The sound queue and thread, with the device of the run (none when headless).
int start_sound_step() {
  sound::SoundStartOptions o;
  o.enabled = project_config().sound;
  o.headless = engine().headless;
  o.audio_out = host_run().options.audio_out_path;
  if (sound::start_sound_system(o) != 0) return 1;
  // The activity pause (a background window) stops every sound where it is and resumes it there.
  set_sound_pause_hook(sound::set_sound_activity_pause);
  return 0;
}

int start_frame_thread_step() {
  return engine().threaded_frames ? start_frame_thread() : 0;
}

int reset_timers_step() {
  reset_script_timers(platform::ticks());
  reset_save_data();
  return 0;
}

// The pack reader's name and length tables are constants of the program, and the script key is
// derived from the title when the script system starts: nothing is left to build here.
int build_pack_tables() {
  return 0;
}

// The object trees with the script machine's SYSTEM thread, then what input keeps of the time.
int prepare_timing_and_roots() {
  if (int r = create_script_roots()) return r;
  return prepare_timing_and_joysticks();
}

void (*g_trace)(const InitStep&) = nullptr;

InitStep g_steps[] = {
    {1, "command line", copy_command_line},
    {2, "user settings", read_user_settings},
    {3, "pixel routines", choose_pixel_routines_step},
    {4, "system information", read_system_info},
    {5, "pack tables and script key", build_pack_tables},
    {6, "settings and notice commands", handle_start_commands},
    {7, "support libraries", load_support_libraries},
    {8, "pack survey", survey_packs},
    {9, "folder lock", take_folder_lock},
    {10, "resource folder", choose_resource_folder},
    {11, "start tables", build_start_tables},
    {12, "writable resource folder", test_resource_folder_writable},
    {13, "loader threads", start_loader_threads_step},
    {14, "touch input", open_touch_input},
    {15, "window records", create_window_records},
    {16, "project configuration", read_configuration_step},
    {17, "screen size", size_screen},
    {18, "main window", create_main_window_step},
    {19, "timing and object roots", prepare_timing_and_roots},
    {20, "start time and optional libraries", record_start_time},
    {21, "script system", start_script_system_step},
    {22, "worker pool", create_worker_pool_step},
    {23, "sound system", start_sound_step},
    {24, "frame thread", start_frame_thread_step},
    {25, "script timers and save images", reset_timers_step},
    {26, "GPU device", create_gpu_device},
};

}  // namespace

std::span<InitStep> init_steps() {
  return g_steps;
}

void set_init_trace(void (*trace)(const InitStep&)) {
  g_trace = trace;
}

int run_init_sequence() {
  for (const InitStep& step : g_steps) {
    if (g_trace) g_trace(step);
    if (step.run() != 0) return step.number;
  }
  return 0;
}

}  // namespace zv
