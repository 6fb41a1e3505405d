// The engine's side of the compiler link against a stand-in compiler that misbehaves on demand.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "devtools/compiler_link.h"
#include "devtools/link_format.h"
#include "platform/shared_memory.h"

namespace zv {
namespace {

std::string game_folder() {
  std::string dir =
      std::string(ZV_BINARY_DIR) + "/devtools_games/link_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  return dir;
}

LinkRun run_fake(const char* mode, KeepWaiting keep_waiting = nullptr) {
  setenv("FAKE_MODE", mode, 1);
  return link_with_compiler(ZV_FAKE_COMPILER, game_folder(), keep_waiting);
}

// Neither block outlives the link.
void expect_blocks_gone() {
  const uint32_t uid = platform::current_user_id();
  const int pid = platform::current_process_id();
  for (const char* base : {link::kCommandBlockBase, link::kFilesBlockBase}) {
    platform::SharedBlock b;
    std::string error;
    EXPECT_FALSE(
        platform::open_shared_block(platform::shared_block_name(base, uid, pid), 4, b, error))
        << base;
    platform::close_shared_block(b);
  }
}

TEST(CompilerLink, TheFilesArriveInLookupFormWithTheFolder) {
  LinkRun run = run_fake("ok");
  ASSERT_EQ(run.outcome, LinkOutcome::Ok) << run.detail;
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[0].name, "zvbin\\folder.txt");
  // The compiler read the game folder from the command block.
  EXPECT_EQ(std::string(run.files[0].data.begin(), run.files[0].data.end()), game_folder());
  EXPECT_EQ(run.files[1].name, "zvbin\\empty.zbn");
  EXPECT_TRUE(run.files[1].data.empty());
  EXPECT_EQ(run.folder, game_folder());
  expect_blocks_gone();
}

TEST(CompilerLink, EveryModeOfTheCompilerEndsAsItShould) {
  struct Case {
    const char* mode;
    LinkOutcome outcome;
    const char* detail;  // part of the fault's text, when there is one
  } cases[] = {
      {"result0", LinkOutcome::CompileFailed, ""},
      {"exit_early", LinkOutcome::CompilerEnded, ""},
      {"exit_after_done", LinkOutcome::Malformed, "length 0"},
      {"size0", LinkOutcome::Ok, ""},
      {"count_too_large", LinkOutcome::Malformed, "more files"},
      {"name_past_end", LinkOutcome::Malformed, "name runs past"},
      {"size_past_end", LinkOutcome::Malformed, "data runs past"},
      {"no_terminator", LinkOutcome::Malformed, "without its terminating zero"},
      {"folder_unterminated", LinkOutcome::Malformed, "working folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LinkRun run = run_fake(c.mode);
    EXPECT_EQ(run.outcome, c.outcome) << run.detail;
    EXPECT_NE(run.detail.find(c.detail), std::string::npos) << run.detail;
    if (c.outcome != LinkOutcome::Ok) {
      EXPECT_TRUE(run.files.empty());
    }
    expect_blocks_gone();
  }
  EXPECT_TRUE(run_fake("size0").files.empty());
  EXPECT_EQ(run_fake("other_folder").folder, "sub");
}

int g_waits = 0;
bool stop_after_a_few() {
  return ++g_waits < 5;
}

// There is no time limit, but a stop ends the wait and the compiler with it.
TEST(CompilerLink, AStopEndsTheWaitForACompilerThatNeverFinishes) {
  g_waits = 0;
  LinkRun run = run_fake("hang", stop_after_a_few);
  EXPECT_EQ(run.outcome, LinkOutcome::Stopped);
  EXPECT_EQ(g_waits, 5);
  expect_blocks_gone();
}

// SIGTERM during the wait raises the stop flag instead of ending the engine, so the wait ends in
// order: the compiler is stopped and the blocks are removed.
TEST(CompilerLink, SigtermEndsTheWaitInOrder) {
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(getpid(), SIGTERM);
  });
  LinkRun run = run_fake("hang");
  signal.join();
  EXPECT_EQ(run.outcome, LinkOutcome::Stopped);
  EXPECT_TRUE(stop_requested());
  engine().stop_requested = false;
  expect_blocks_gone();
}

TEST(CompilerLink, FailuresBeforeTheHandShake) {
  EXPECT_EQ(link_with_compiler("/nonexistent/zvcom", game_folder()).outcome,
            LinkOutcome::SpawnFailed);
  // The folder and its zero byte must fit the block: 379 bytes do, 380 do not.
  std::string fits(link::kFolderCapacity - 1, 'a'), too_long(link::kFolderCapacity, 'a');
  fits[0] = too_long[0] = '/';
  EXPECT_EQ(link_with_compiler("/nonexistent/zvcom", fits).outcome, LinkOutcome::SpawnFailed);
  EXPECT_EQ(link_with_compiler(ZV_FAKE_COMPILER, too_long).outcome, LinkOutcome::FolderTooLong);
  expect_blocks_gone();
}

TEST(CompilerLink, TheCompilerIsFoundInAnyCase) {
  std::string game = game_folder() + "case/";
  std::filesystem::remove_all(game);
  EXPECT_EQ(find_compiler(game), "");
  std::filesystem::create_directories(game + "SYSTEM/zvcom");
  std::ofstream(game + "SYSTEM/zvcom/ZVCOM") << "#!/bin/sh\n";
  EXPECT_EQ(find_compiler(game), game + "SYSTEM/zvcom/ZVCOM");
}

}  // namespace
}  // namespace zv
