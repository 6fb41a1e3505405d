/*
 * Launches the external script compiler as a child process and exchanges data with it through two
 * shared-memory blocks. link_with_compiler creates a command block holding a marker and the game
 * folder, spawns the compiler with the engine's process id in its environment, and waits for the
 * done word. It then creates a files block of the size given in the command block and sets
 * files-ready. Once the compiler exits, it copies the files block into CompilerFile records and
 * reads the result word and the working folder. run_compiler_link turns each outcome into a
 * message; on success it enters the working folder and hands the files over.
 */
#include "devtools/compiler_link.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "devtools/debug_window.h"
#include "devtools/link_format.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/shared_memory.h"
#include "storage/paths.h"

namespace zv {
namespace {

// ZORVEXコンパイラを起動できませんでした。
constexpr const char* kCannotStart =
    "ZORVEX\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// ZORVEXコンパイラとデータ通信が出来ませんでした。
constexpr const char* kCannotTalk =
    "ZORVEX\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xc6\x83\x66\x81\x5b\x83\x5e\x92\xca\x90"
    "\x4d\x82\xaa\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
constexpr const char* kCompilerName = "system\\ZVCom\\zvcom";

// Each pause waits at most this long, so the compiler's exit and a stop request are noticed within
// about one turn.
constexpr int kTurnMs = 10;

bool not_stopped() {
  return !stop_requested();
}

// Both blocks and the child, released on every path out of the hand-shake.
struct Link {
  platform::SharedBlock command;
  platform::SharedBlock files;
  int pid = -1;
  LinkRun run;

  // Runs on every return, after finish has moved the result out; a child still running is
  // terminated.
  ~Link() {
    if (pid > 0) platform::terminate_process(pid);
    platform::close_shared_block(files);
    platform::close_shared_block(command);
  }
  LinkRun finish(LinkOutcome outcome, std::string detail = {}) {
    run.outcome = outcome;
    run.detail = std::move(detail);
    if (outcome != LinkOutcome::Ok) run.files.clear();  // a failed link hands nothing over
    return std::move(run);
  }
};

enum class Wait { Done, Ended, Stopped };

// Looks every 10 ms at most: until `done` says so, the compiler ends, or keep_waiting says stop.
// `pause` sleeps one turn, ending early when what is awaited happens.
template <typename Done, typename Pause>
Wait wait_for(Link& link, KeepWaiting keep_waiting, Done done, Pause pause) {
  // The first pause comes before the first check, so done is seen no earlier than one turn after
  // the call.
  pause();
  for (;;) {
    if (done()) return Wait::Done;
    int status = 0;
    // Any state other than Running counts as ended; clearing pid keeps the destructor from
    // terminating a finished process.
    if (platform::poll_process(link.pid, status) != platform::ChildState::Running) {
      link.pid = -1;
      return Wait::Ended;
    }
    if (!keep_waiting()) return Wait::Stopped;
    pause();
  }
}

// walk_files checks the records against the block size before any bytes are copied; on a fault the
// detail text is kept and the caller reports Malformed.
bool take_files(Link& link, uint32_t count) {
  std::vector<link::FileRecord> records;
  link::WalkFault fault = link::walk_files(link.files.data, link.files.size, count, records);
  if (fault != link::WalkFault::None) {
    link.run.detail = link::walk_fault_text(fault);
    return false;
  }
  link.run.files.reserve(records.size());
  for (link::FileRecord& r : records) {
    CompilerFile f;
    f.name = std::move(r.name);
    cp932_normalise_name(f.name);
    const uint8_t* data = link.files.data + r.offset;
    f.data.assign(data, data + r.size);
    link.run.files.push_back(std::move(f));
  }
  return true;
}

}  // namespace

// Opening the resolved file confirms that it can be read; a failure to resolve or to open gives an
// empty string.
std::string find_compiler(const std::string& game_folder) {
  std::string path;
  if (!resolve_game_path(game_folder, kCompilerName, path, PathWant::kFile)) return {};
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return {};
  platform::close_read_file(f);
  return path;
}

LinkRun link_with_compiler(const std::string& compiler, const std::string& game_folder,
                           KeepWaiting keep_waiting) {
  if (!keep_waiting) keep_waiting = not_stopped;
  // SIGTERM and SIGINT stop the wait in order, so that the compiler is stopped and the blocks
  // are removed.
  platform::catch_stop_signals(&engine().stop_requested);
  // Declared before link, so it is destroyed after it: the child is terminated and the blocks are
  // closed while the stop signals are still caught.
  struct Release {
    ~Release() { platform::release_stop_signals(); }
  } release;
  Link link;
  // The folder and its terminating zero must both fit in the command block.
  if (game_folder.size() + 1 > link::kFolderCapacity)
    return link.finish(LinkOutcome::FolderTooLong);
  const uint32_t uid = platform::current_user_id();
  const int pid = platform::current_process_id();
  std::string error;
  if (!platform::create_shared_block(platform::shared_block_name(link::kCommandBlockBase, uid, pid),
                                     link::kCommandBlockSize, link.command, error))
    return link.finish(LinkOutcome::SharedMemoryFailed, error);
  platform::store_shared_word(link.command, link::kMarker, link::kMarkerValue);
  link::write_folder(link.command.data, game_folder);

  platform::SpawnOptions options;
  options.cwd = game_folder;
  // The child gets the engine's process id, the same id used in both block names.
  options.extra_env = {std::string(link::kEngineEnv) + "=" + std::to_string(pid)};
  link.pid = platform::spawn_process({compiler, link::kLinkArgument}, options);
  if (link.pid < 0) return link.finish(LinkOutcome::SpawnFailed, compiler);

  Wait w = wait_for(
      link, keep_waiting,
      [&] { return platform::load_shared_word(link.command, link::kDone) == 1; },
      [&] {
        // Waits while the word keeps the value it has now, so that no value makes this spin.
        uint32_t now = platform::load_shared_word(link.command, link::kDone);
        platform::wait_shared_word(link.command, link::kDone, now, kTurnMs);
      });
  if (w == Wait::Ended) return link.finish(LinkOutcome::CompilerEnded);
  if (w == Wait::Stopped) return link.finish(LinkOutcome::Stopped);

  const uint32_t count = platform::load_shared_word(link.command, link::kFileCount);
  uint32_t size = platform::load_shared_word(link.command, link::kFilesSize);
  // A size of 0 is replaced by the minimum before the upper bound is checked.
  if (size == 0) size = link::kMinFilesSize;
  if (size > link::kMaxFilesSize)
    return link.finish(LinkOutcome::Malformed,
                       "a files block of " + std::to_string(size) + " bytes");
  if (!platform::create_shared_block(platform::shared_block_name(link::kFilesBlockBase, uid, pid),
                                     size, link.files, error))
    return link.finish(LinkOutcome::SharedMemoryFailed, error);
  // The flag is stored before the wake, so a compiler woken by the wake sees it set.
  platform::store_shared_word(link.command, link::kFilesReady, 1);
  platform::wake_shared_word(link.command, link::kFilesReady);

  // There is no time limit: compiling a large game takes as long as it takes. The compiler's
  // end, and the engine's stop, are always noticed.
  auto until_ended = [&] { platform::wait_process_change(link.pid, kTurnMs); };
  // Done is never true here, so this wait ends only when the compiler ends (the expected path) or
  // a stop is requested.
  if (wait_for(
          link, keep_waiting, [] { return false; }, until_ended) == Wait::Stopped)
    return link.finish(LinkOutcome::Stopped);

  // With a file count of 0 the block is not walked and the file list stays empty.
  if (count > 0 && !take_files(link, count))
    return link.finish(LinkOutcome::Malformed, link.run.detail);
  const uint32_t result = platform::load_shared_word(link.command, link::kResult);
  // The folder is read before the result is checked, so a folder without a terminating zero is
  // reported as Malformed even when compiling failed.
  if (!link::read_folder(link.command.data, link.run.folder))
    return link.finish(LinkOutcome::Malformed, "a working folder without its terminating zero");
  if (result != link::kResultSuccess) return link.finish(LinkOutcome::CompileFailed);
  return link.finish(LinkOutcome::Ok);
}

namespace {

// An empty folder means the game folder, and a relative one is joined to it; for example "out" in
// "/g/" becomes "/g/out", and resource_folder becomes "/g/out/".
bool enter_working_folder(const LinkRun& run) {
  namespace fs = std::filesystem;
  EngineState& e = engine();
  fs::path folder = run.folder.empty() ? fs::path(e.game_folder) : fs::path(run.folder);
  if (folder.is_relative()) folder = fs::path(e.game_folder) / folder;
  std::error_code ec;
  // chdir changes the working directory of the whole process, not only of this thread.
  if (!fs::is_directory(folder, ec) || chdir(folder.c_str()) != 0) {
    std::string text =
        "zorvex: the script compiler's working folder '" + run.folder + "' cannot be entered";
    platform::message_box(utf8_to_cp932(text));
    return false;
  }
  std::string path = folder.lexically_normal().string();
  // A trailing '/' is added so that resource names can be appended directly.
  if (path.empty() || path.back() != '/') path.push_back('/');
  e.resource_folder = path;
  return true;
}

void say(const std::string& text) {
  std::fprintf(stderr, "zorvex: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

// Returns 0 only when linking succeeded and the working folder was entered; every failure returns
// 1, most of them after a message.
int run_compiler_link(KeepWaiting keep_waiting) {
  const EngineState& e = engine();
  std::string compiler = find_compiler(e.game_folder);
  if (compiler.empty()) {
    say("no script compiler at " + e.game_folder +
        "system/ZVCom/zvcom; run 'zvcom init GAME_DIR' once, or run compiled files with "
        "--prebuilt");
    set_debug_window_title("License Information");
    report_plain(kErrNoticeText);
    return 1;
  }
  LinkRun run = link_with_compiler(compiler, e.game_folder, keep_waiting);
  switch (run.outcome) {
    case LinkOutcome::Ok:
      break;
    case LinkOutcome::FolderTooLong:
      platform::message_box(utf8_to_cp932(
          "The game folder's path is " + std::to_string(e.game_folder.size()) +
          " bytes long; the script compiler takes at most " +
          std::to_string(link::kFolderCapacity - 1) + ". Move the game to a shorter path."));
      return 1;
    case LinkOutcome::SpawnFailed:
      platform::message_box(kCannotStart);
      return 1;
    case LinkOutcome::SharedMemoryFailed:
      say(run.detail);
      platform::message_box(kCannotTalk);
      return 1;
    case LinkOutcome::Malformed:
      platform::message_box(
          utf8_to_cp932("The script compiler's answer is malformed: " + run.detail + "."));
      return 1;
    case LinkOutcome::CompilerEnded:
      say("the script compiler ended before it finished");
      return 1;
    case LinkOutcome::CompileFailed:
      say("the scripts did not compile (the compiler's messages are above)");
      return 1;
    case LinkOutcome::Stopped:
    // Stopped and NoCompiler return 1 without a message.
    case LinkOutcome::NoCompiler:
      return 1;
  }
  // When the folder cannot be entered, the compiled files are dropped and never handed over.
  if (!enter_working_folder(run)) return 1;
  set_compiler_files(std::move(run.files));
  return 0;
}

}  // namespace zv
