// Start-up order, failure paths with the full shutdown, and the end of a run.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/worker_pool.h"
#include "display/present.h"
#include "display/window_events.h"
#include "display/windows.h"
#include "host/host_fixture.h"
#include "script/interpreter.h"
#include "script/script_thread.h"

namespace zv {
namespace {

using test::ConfigFields;
using test::make_game_folder;
using test::run_engine_in_process;
using test::thread_count;

std::vector<int> g_trace;
void trace_step(const InitStep& step) {
  g_trace.push_back(step.number);
}

class Startup : public testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    set_init_trace(trace_step);
  }
  void TearDown() override {
    set_init_trace(nullptr);
    test::reset_everything();
  }
};

TEST_F(Startup, RunsEveryStepInOrderThenFramesThenEnds) {
  test::ScopedStep scripts(21, test::empty_script_system);
  std::string game = make_game_folder("order", ConfigFields{});
  int before = thread_count();
  int status = run_engine_in_process({"--headless", "--prebuilt", "--frames", "3", game});
  EXPECT_EQ(status, 0);
  std::vector<int> expected;
  for (int i = 1; i <= 26; ++i) expected.push_back(i);
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(engine().frame_count, 3u);
  EXPECT_GE(engine().scheduler_pass_count, 3u);
  EXPECT_EQ(project_config().caption, "demo");
  EXPECT_EQ(engine().resource_folder, engine().game_folder);
  EXPECT_EQ(engine().os_code, 255);
  EXPECT_EQ(platform::headless_backend().ticks(), 49u);  // the pacer's 16, 17 and 16 ms
  EXPECT_EQ(thread_count(), before);
  EXPECT_EQ(worker_count(), 1);  // the pool is stopped
}

TEST_F(Startup, EachFailingStepEndsStartUpWithTheFullShutdown) {
  test::ScopedStep scripts(21, test::empty_script_system);
  ConfigFields threaded;
  threaded.threaded = 1;
  std::string game = make_game_folder("fail", threaded);
  int before = thread_count();
  for (InitStep& step : init_steps()) {
    SCOPED_TRACE(step.name);
    g_trace.clear();
    int (*original)() = step.run;
    step.run = [] { return 1; };
    int status = run_engine_in_process({"--headless", "--prebuilt", game});
    step.run = original;
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(g_trace.empty());
    EXPECT_EQ(g_trace.back(), step.number);  // nothing after the failing step ran
    if (step.number < 24) {
      EXPECT_EQ(engine().frame_count, 0u);  // frames start at step 24
    }
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(worker_count(), 1);
    EXPECT_NE(engine().frame_thread_state, 0);  // never started, or ended and joined
    EXPECT_EQ(thread_count(), before);
  }
}

TEST_F(Startup, ThreadedFramesRunOnTheirThreadAndEnd) {
  test::ScopedStep scripts(21, test::empty_script_system);
  ConfigFields threaded;
  threaded.threaded = 1;
  std::string game = make_game_folder("threaded", threaded);
  int before = thread_count();
  EXPECT_EQ(run_engine_in_process({"--headless", "--prebuilt", "--frames", "5", game}), 0);
  EXPECT_GE(engine().frame_count, 5u);
  EXPECT_EQ(engine().frame_thread_state, 9);
  EXPECT_EQ(thread_count(), before);
}

// What start-up hands the script machine: the configuration's debug byte (its low byte only),
// the folder test's answer and the pause of an inactive main window.
TEST_F(Startup, ScriptsGetTheDebugSwitchTheFolderTestAndThePause) {
  test::ScopedStep scripts(21, test::empty_script_system);
  for (uint32_t debug : {0x100u, 1u}) {
    ConfigFields fields;
    fields.debug = debug;
    std::string game = make_game_folder("debug", fields);
    EXPECT_EQ(run_engine_in_process({"--headless", "--prebuilt", "--frames", "1", game}), 0);
    EXPECT_EQ(scheduler().debug_mode, debug == 1) << debug;
    EXPECT_FALSE(engine().folder_not_writable);
    EXPECT_EQ(pause_hooks().is_paused, activity_paused);
    EXPECT_EQ(pause_hooks().pause_step, pause_step);
  }
  scheduler().debug_mode = false;
  pause_hooks() = PauseHooks{};
}

// A turn of the pause wrapper on the main thread takes the window's events, so the focus can
// come back, and tells when the program is quitting.
TEST_F(Startup, PauseStepTakesEventsUntilTheFocusReturnsOrTheProgramQuits) {
  test::reset_everything();
  note_main_thread();
  reset_window_events();
  auto push = [](platform::EventType type) {
    platform::Event e;
    e.type = type;
    platform::headless_push_event(e);
  };
  push(platform::EventType::FocusGained);
  EXPECT_TRUE(pause_step());
  set_background_run(false);
  push(platform::EventType::FocusLost);
  EXPECT_TRUE(pause_step());
  EXPECT_TRUE(activity_paused());
  push(platform::EventType::FocusGained);
  EXPECT_TRUE(pause_step());
  EXPECT_FALSE(activity_paused());
  platform::backend().post_quit(0);
  EXPECT_FALSE(pause_step());
  reset_window_events();
}

TEST_F(Startup, StopRaisedOutsideAFrameStillClosesAndEnds) {
  test::ScopedStep scripts(21, test::empty_script_system);
  std::string game = make_game_folder("stop", ConfigFields{});
  std::atomic<bool> finished{false};
  std::thread raiser([&] {
    // Wait until frames run, then stop the way a loader thread's fatal report does.
    while (engine().frame_count < 2 && !finished)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    request_stop();
  });
  int status = run_engine_in_process({"--headless", "--prebuilt", game});
  finished = true;
  raiser.join();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(platform::headless_window_exists(0));
}

// The headless desktop is 1920 x 1080: a screen taller than that opens its window at half size
// and shows the whole frame scaled into it.
TEST_F(Startup, AScreenLargerThanTheDesktopOpensAtHalfSize) {
  test::ScopedStep scripts(21, test::empty_script_system);
  ConfigFields tall;
  tall.width = 1200;
  tall.height = 1100;
  std::string game = make_game_folder("half", tall);
  EXPECT_EQ(run_engine_in_process({"--headless", "--prebuilt", "--frames", "2", game}), 0);
  EXPECT_EQ(platform::headless_window_desc(0).width, 600);
  EXPECT_EQ(platform::headless_window_desc(0).height, 550);
  EXPECT_EQ(window_record(0).screen_width, 1200);
  EXPECT_EQ(window_record(0).screen_height, 1100);
  EXPECT_EQ(display_geometry().present_w, 600);
  EXPECT_EQ(display_geometry().present_h, 550);
}

TEST_F(Startup, ConfigurationErrorsEndWithStatusTwo) {
  ConfigFields bad;
  bad.width = 127;
  std::string game = make_game_folder("badcfg", bad);
  testing::internal::CaptureStderr();
  int status = run_engine_in_process({"--headless", "--prebuilt", game});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err.rfind("901020", 0), 0u) << err;
  EXPECT_EQ(g_trace.back(), 16);
}

// Development mode needs the game's compiler: without it the notice is the run's report, and the
// author is told how to set the compiler up.
TEST_F(Startup, WithoutPrebuiltOrPacksOrACompilerTheNoticeEndsStartUp) {
  std::string game = make_game_folder("dev", ConfigFields{});
  testing::internal::CaptureStderr();
  int status = run_engine_in_process({"--headless", game});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(g_trace.back(), 10);
  EXPECT_NE(err.find("zvcom init"), std::string::npos) << err;
  EXPECT_NE(err.find("\n100000 "), std::string::npos) << err;
}

// The notice names every library the engine is linked with, with its licence; the settings
// command promises no settings that do not exist.
TEST_F(Startup, InfoAndSettingsCommandsEndQuietly) {
  struct Case {
    const char* command;
    std::vector<std::string> says;
  } cases[] = {
      {"/INFO",
       {"License Information", "SDL2: Copyright (C) 1997-2023 Sam Lantinga. zlib licence.",
        "libjpeg-turbo: ", "IJG licence", "the work of the Independent JPEG Group",
        "libpng: Copyright (C) 1995-2022 The PNG Reference Library Authors. libpng licence.",
        "libwebp: Copyright (C) 2010 Google Inc. BSD 3-clause licence.",
        "libdeflate: Copyright (C) 2016, 2018 Eric Biggers. MIT (Expat) licence.",
        "snappy: Copyright (C) 2005 Google Inc. BSD 3-clause licence.",
        "zlib: Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler. zlib licence."}},
      {"/zvcfg", {"no separate settings program", "reads zvcfg.dat and zvsfs.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::internal::CaptureStderr();
    int status = run_engine_in_process({"--headless", c.command});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_trace.back(), 6);
    EXPECT_NE(err.find("[message box"), std::string::npos);
    for (const std::string& text : c.says) EXPECT_NE(err.find(text), std::string::npos) << text;
    EXPECT_EQ(err.find("Vorbis"), std::string::npos);  // not linked
  }
}

TEST_F(Startup, ASecondInstanceAsksTheFirstToComeForwardAndEnds) {
  std::string game = make_game_folder("second", ConfigFields{});
  std::string folder = std::filesystem::canonical(game).string() + "/";
  platform::InstanceLock first = platform::acquire_instance_lock(lock_name_from_path(folder));
  ASSERT_TRUE(first.held());
  // Without --headless the run takes the locks (this in-process engine still has no display).
  testing::internal::CaptureStderr();
  int status = run_engine_in_process({"--prebuilt", game});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_trace.back(), 9);
  EXPECT_TRUE(platform::take_raise_request(first));
  EXPECT_NE(err.find(folder + " is already running; brought it to the front"), std::string::npos)
      << err;
  // A headless run takes no lock: it starts beside the holder.
  test::ScopedStep scripts(21, test::empty_script_system);
  status = run_engine_in_process({"--headless", "--prebuilt", "--frames", "2", game});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(platform::take_raise_request(first));
  platform::release_instance_lock(first);
}

// Runs that end before their first frame write neither the dump nor the screenshot they were
// asked for, and say so; the status stays what the reason for ending gives.
TEST_F(Startup, RunsThatNeverStartWriteNoOutputs) {
  ConfigFields bad;
  bad.width = 127;
  const std::string good_game = make_game_folder("nostart", ConfigFields{});
  const std::string bad_game = make_game_folder("nostart_bad", bad);
  struct Case {
    const char* name;
    std::string game;
    bool hold_folder_lock;
    int status;
    bool dump;  // a report ended the start: the dump records it
  } cases[] = {
      {"second instance", good_game, true, 0, false},
      {"configuration error", bad_game, false, 2, true},
      {"notice", "/info", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string vars = good_game + "/vars.json", shot = good_game + "/shot.png";
    platform::InstanceLock first;
    if (c.hold_folder_lock) {
      std::string folder = std::filesystem::canonical(c.game).string() + "/";
      first = platform::acquire_instance_lock(lock_name_from_path(folder));
      ASSERT_TRUE(first.held());
    }
    testing::internal::CaptureStderr();
    // Not --headless: a headless run would take no lock to find held.
    int status =
        run_engine_in_process({"--prebuilt", "--dump-vars", vars, "--screenshot", shot, c.game});
    std::string err = testing::internal::GetCapturedStderr();
    platform::release_instance_lock(first);
    EXPECT_EQ(status, c.status) << err;
    EXPECT_EQ(std::filesystem::exists(vars), c.dump);
    if (c.dump) {
      std::ifstream in(vars);
      std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(dump.rfind("{\"frames\": 0, \"error\": {\"code\": 901020", 0), 0u) << dump;
      std::filesystem::remove(vars);
    } else {
      EXPECT_NE(err.find("did not start; '" + vars + "' is not written"), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(shot));
    EXPECT_NE(err.find("did not start; '" + shot + "' is not written"), std::string::npos) << err;
  }
}

TEST(Restart, StartsTheSameGameWithTheSameRunOptions) {
  HostOptions o;
  o.headless = true;
  o.prebuilt = true;
  o.has_title_id = true;
  o.title_id = "t";
  o.has_frame_limit = true;
  o.frame_limit = 3;
  o.game_dir = "relative/game";
  o.args = {"relative/game", "extra"};
  EXPECT_EQ(restart_arguments(o, "/abs/game/"),
            (std::vector<std::string>{"--headless", "--prebuilt", "--title-id", "t", "--",
                                      "/abs/game/", "extra"}));
  HostOptions none;
  EXPECT_EQ(restart_arguments(none, "/exe/dir/"), (std::vector<std::string>{"--", "/exe/dir/"}));
}

}  // namespace
}  // namespace zv
