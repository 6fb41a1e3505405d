// The movie and media-window commands as compiled scripts use them: the stored state and its
// answers, a movie played on the virtual clock to its end in both presentation modes, the
// errors, the MPEG kind under a game folder with capitals, and the media window with and without
// a control.
#include <cstring>
#include <string>

#include "commands/media_commands.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "movie/media_state.h"
#include "movie/movie_files.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "script/zvs_run.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

// A 640 x 480 screen shown at twice its size.
MediaView doubled() {
  // The tests' rectangles rely on a scale of exactly 2 on both sides, from the 640 x 480 screen to
  // the 1280 x 960 presentation.
  MediaView v;
  v.screen_w = 640, v.screen_h = 480;
  v.present_w = 1280, v.present_h = 960;
  v.display_w = 1280, v.display_h = 960;
  return v;
}

// Runs whole compiled scripts with the media commands added, in a game folder that holds the
// ffmpeg movies, on the headless clock.
class MediaScript : public test::SourceRunTest {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp skips the test, so nothing runs when the fixture movie is missing.
    ASSERT_FALSE(test::movie_file(test::Movie::Clip).empty()) << "ffmpeg could not make it";
    // The media commands must be registered before run compiles any script that uses them.
    test::set_extra_commands(register_media_commands);
    engine().game_folder = test::movie_folder();
    // The commands read the screen and presentation sizes through this source.
    set_media_view_source(doubled);
    platform::set_backend(platform::headless_backend());
    // Resetting here gives each test a clock that starts afresh, which the times passed to
    // shown_at assume.
    platform::headless_reset();
    // Default settings pick the scaled rule, because engine_file is false;
    // PlaysOnTheVirtualClockToItsEnd switches it.
    user_settings() = UserSettings{};
    // No movie or media window from an earlier test may still be running.
    stop_windowed_media();
  }
  void TearDown() override {
    // The media are stopped while the control and the view source are still set; the base
    // tear-down runs last.
    stop_windowed_media();
    set_flash_control(nullptr);
    set_media_view_source(nullptr);
    user_settings() = UserSettings{};
    test::SourceRunTest::TearDown();
  }
  void run_lines(const std::string& decl, const std::string& lines) {
    // The declarations come before the label; the variables are numbered from 1000 in the order
    // they are declared.
    run(decl + "label SYSTEM_START\n" + lines + "END_PROGRAM\n");
  }
  // The movie drawn over a black 1280 x 960 client area at the clock's time `ms`.
  uint32_t shown_at(uint32_t ms, int x, int y) {
    // The clock is moved before the movie is advanced, so the picture drawn is the one due at
    // `ms`.
    platform::backend().sleep_until(ms);
    advance_windowed_movie();
    PixelBuffer out;
    EXPECT_TRUE(alloc_pixels(out, 1280, 960));
    // Zeroing the buffer makes any pixel outside the movie's rectangle read exactly 0.
    std::memset(out.pixels, 0, out.bytes);
    draw_windowed_movie(out, doubled());
    uint32_t pixel;
    // memcpy reads the four BGRA bytes without an aligned load, and pixel_row takes care of the
    // row stride.
    std::memcpy(&pixel, pixel_row(out, y) + x * 4, 4);
    free_pixels(out);
    return pixel;
  }
};

// Each case runs its lines, then six MOVIE_GET answers into p, x, y, w, h and v; in the second
// case x is 5 plus 3, giving 8, while y, the size and the volume go back to 0, 640 x 480 and 256.
TEST_F(MediaScript, StateAndAnswers) {
  struct Case {
    std::string lines;
    int error;
    std::string file;
    int64_t playing, x, y, width, height, volume;
  } cases[] = {
      // A file alone stores its name and the default rectangle, and plays nothing.
      {"MOVIE_PLAY file=\"CLIP.MP4\" x=10 volume=0\n", 0, "clip.mp4", 0, 10, 0, 640, 480, 0},
      // Operators apply to the stored values; a new name resets what is not given, even when
      // its file is not there, which ends the command.
      {"MOVIE_PLAY x=5 y=7\nMOVIE_PLAY x+=3 file=\"none.mp4\" command=1\n", 0, "", 0, 8, 0, 640,
       480, 256},
      // Playing without a name is reported and ends the thread's turn before the answers.
      {"MOVIE_PLAY command=1\n", 101510, "", 0, 0, 0, 0, 0, 0},
      {"MOVIE_PLAY file=\"clip.mpg\" command=1\nMOVIE_STOP\n", 0, "", 0, 0, 0, 640, 480, 256},
  };
  for (const Case& c : cases) {
    // Each case starts with no movie, so no state is carried over from the case before.
    stop_windowed_media();
    run_lines("int p\nint x\nint y\nint w\nint h\nint v\n",
              c.lines +
                  "MOVIE_GET playing target=&p\nMOVIE_GET x target=&x\nMOVIE_GET y target=&y\n"
                  "MOVIE_GET width target=&w\nMOVIE_GET height target=&h\n"
                  "MOVIE_GET volume target=&v\n");
    EXPECT_EQ(first_error_code(), c.error) << c.lines;
    EXPECT_EQ(movie_state().file, c.file) << c.lines;
    // The order follows the six MOVIE_GET lines and variables 1000 to 1005.
    const int64_t want[] = {c.playing, c.x, c.y, c.width, c.height, c.volume};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(test::int_var(1000 + i), want[i]) << c.lines << i;
    test::reset_all();
  }
}

TEST_F(MediaScript, AFileThatIsNoMovieIsReportedAndLeavesTheStateAlone) {
  std::string bad = test::movie_folder() + "bad.mp4";
  platform::write_whole_file(bad, "not a movie", 11);
  run_lines("int p\n", "MOVIE_PLAY file=\"bad.mp4\" command=1\nMOVIE_GET playing target=&p\n");
  // A file that is no movie gives a non-fatal 101520.
  EXPECT_EQ(first_error_code(), 101520);
  EXPECT_FALSE(first_error_fatal());
  EXPECT_EQ(movie_state().playing, 0);
  // A rectangle of width 0 means that nothing is drawn.
  EXPECT_EQ(windowed_movie_rect(doubled()).width, 0);
}

TEST_F(MediaScript, PlaysOnTheVirtualClockToItsEnd) {
  struct Mode {
    bool area_rule;  // presentation mode 0
    int x, y;        // a point inside the rectangle
    bool last_picture_stays;
  } modes[] = {{false, 200 + 64, 100 + 48, false}, {true, 100 + 64, 50 + 48, true}};
  for (const Mode& m : modes) {
    platform::headless_reset();
    user_settings().engine_file = m.area_rule;
    run_lines("", "MOVIE_PLAY file=\"Clip.mp4\" x=100 y=50 width=64 height=48 command=1\n");
    expect_ok();
    ASSERT_EQ(movie_state().playing, 1);
    // The times 250, 750 and 1250 ms fall in the red, green and blue halves of a second.
    EXPECT_TRUE(test::near_colour(shown_at(250, m.x, m.y), test::kRed)) << m.area_rule;
    EXPECT_TRUE(test::near_colour(shown_at(750, m.x, m.y), test::kGreen)) << m.area_rule;
    EXPECT_TRUE(test::near_colour(shown_at(1250, m.x, m.y), test::kBlue)) << m.area_rule;
    // Moving 200 to the right lands past the right edge under both rules (328 or 228).
    EXPECT_EQ(shown_at(1250, m.x + 200, m.y), 0u);  // outside the rectangle
    EXPECT_EQ(movie_state().playing, 1);
    // 1600 ms is past the movie's 1.5 s end.
    shown_at(1600, m.x, m.y);
    EXPECT_EQ(movie_state().playing, 0);
    EXPECT_EQ(movie_state().mci_open, m.area_rule ? 1 : 0);
    // Only the area rule keeps the last picture and the open device once the movie has ended.
    EXPECT_EQ(windowed_movie_rect(doubled()).width > 0, m.last_picture_stays);
    movie_stop();
    EXPECT_EQ(windowed_movie_rect(doubled()).width, 0);
    test::reset_all();
  }
}

TEST_F(MediaScript, CommandZeroStopsThePictureWhereItIs) {
  run_lines("", "MOVIE_PLAY file=\"Clip.mp4\" command=1\n");
  // The point 640, 480 is the centre of the client area, inside the default 640 x 480 rectangle
  // shown doubled.
  EXPECT_TRUE(test::near_colour(shown_at(250, 640, 480), test::kRed));
  test::reset_all();
  run_lines("int p\n", "MOVIE_PLAY command=0\nMOVIE_GET playing target=&p\n");
  EXPECT_EQ(test::int_var(1000), 0);
  // Without command=0 the clock would have moved on to blue by 1250 ms.
  EXPECT_TRUE(test::near_colour(shown_at(1250, 640, 480), test::kRed));
}

TEST_F(MediaScript, MpegKindUnderAGameFolderWithCapitals) {
  ASSERT_FALSE(test::movie_file(test::Movie::Mpeg1).empty());
  ASSERT_FALSE(test::movie_file(test::Movie::Mpeg2).empty());
  ASSERT_NE(test::movie_folder().find("Game Folder"), std::string::npos);
  // The names differ in case from the files on disk; .mpg answers 1, .vob 2, an MP4 that exists
  // 255, and a missing file 0.
  run_lines("int a\nint b\nint c\nint d\n",
            "MOVIE_GET mpeg_kind=\"CLIP.MPG\" target=&a\nMOVIE_GET mpeg_kind=\"clip.vob\" "
            "target=&b\nMOVIE_GET mpeg_kind=\"Clip.mp4\" target=&c\nMOVIE_GET "
            "mpeg_kind=\"none.mpg\" target=&d\n");
  expect_ok();
  EXPECT_EQ(test::int_var(1000), 1);
  EXPECT_EQ(test::int_var(1001), 2);
  EXPECT_EQ(test::int_var(1002), 255);
  EXPECT_EQ(test::int_var(1003), 0);
}

// A control that counts what is asked of it and checks it is never opened twice.
struct FakeFlash {
  int opens = 0, closes = 0, queries = 0;
  // held is true between an open and a close; any open that arrives while it is set leaves
  // opened_while_held true.
  bool held = false, opened_while_held = false;
  MediaRect rect;
};
FakeFlash g_fake;

// The first callback opens and reports 90 frames, the second closes, and the last three answer
// playing as true, frame 12, and a failed read that leaves root_var at 0.
const FlashControl kFakeControl = {
    [](const MediaRect& r, const std::string&, int32_t& frames) {
      g_fake.opened_while_held |= g_fake.held;
      g_fake.held = true;
      g_fake.rect = r;
      ++g_fake.opens;
      frames = 90;
      return true;
    },
    [] {
      g_fake.held = false;
      ++g_fake.closes;
    },
    [] {
      ++g_fake.queries;
      return true;
    },
    []() -> int32_t {
      ++g_fake.queries;
      return 12;
    },
    [](int64_t&) {
      ++g_fake.queries;
      return false;
    },
};

// The six answers go into a to f, which are variables 1000 to 1005.
constexpr const char* kWindowAnswers =
    "MEDIA_WINDOW_GET playing target=&a\nMEDIA_WINDOW_GET frame target=&b\n"
    "MEDIA_WINDOW_GET total_frames target=&c\nMEDIA_WINDOW_GET user_value target=&d\n"
    "MEDIA_WINDOW_GET width target=&e\nMEDIA_WINDOW_GET root_var target=&f\n";
constexpr const char* kWindowVars = "int a\nint b\nint c\nint d\nint e\nint f\n";

void expect_answers(const std::vector<int64_t>& want, const std::string& what) {
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(test::int_var(1000 + static_cast<int>(i)), want[i]) << what << " answer " << i;
}

TEST_F(MediaScript, MediaWindowWithoutAControlKeepsItsState) {
  run_lines(kWindowVars, std::string("MEDIA_WINDOW_OPEN file=\"Clip.mp4\" open=1 user_value=7\n") +
                             kWindowAnswers);
  expect_ok();
  // With no control the playing, frame and total answers are 0, while the user value 7 and the
  // default width 640 are kept.
  expect_answers({0, 0, 0, 7, 640, 0}, "open");
  EXPECT_EQ(flash_state().open, 1);
  test::reset_all();
  run_lines(kWindowVars, std::string("MEDIA_WINDOW_CLOSE\n") + kWindowAnswers);
  expect_answers({0, 0, 0, 0, 640, 0}, "closed");
  EXPECT_EQ(flash_state().file, "");
  test::reset_all();
  run_lines("", "MEDIA_WINDOW_OPEN file=\"none.swf\" open=1\n");
  // A missing media-window file gives 104060, which unlike the movie errors is fatal.
  EXPECT_EQ(first_error_code(), 104060);
  EXPECT_TRUE(first_error_fatal());
}

TEST_F(MediaScript, ASecondOpenClosesTheFirstControl) {
  g_fake = FakeFlash{};
  set_flash_control(&kFakeControl);
  // The second open gives no file and so reopens the stored one, closing the first control before
  // it opens again.
  run_lines(kWindowVars, std::string("MEDIA_WINDOW_OPEN file=\"Clip.mp4\" x=10 y=20 width=320 "
                                     "height=240 open=1\nMEDIA_WINDOW_OPEN open=1 user_value=3\n") +
                             kWindowAnswers);
  expect_ok();
  EXPECT_EQ(g_fake.opens, 2);
  EXPECT_EQ(g_fake.closes, 1);
  EXPECT_FALSE(g_fake.opened_while_held);
  // The control is given the size doubled by the view but the position unscaled, while the width
  // answer still reports the script's 320.
  EXPECT_EQ(g_fake.rect, (MediaRect{10, 20, 640, 480}));
  expect_answers({1, 12, 90, 3, 320, 0}, "open");
  test::reset_all();
  // Closed: no answer asks the control anything.
  const int queries = g_fake.queries;
  run_lines(kWindowVars, std::string("MEDIA_WINDOW_CLOSE\n") + kWindowAnswers);
  EXPECT_EQ(g_fake.closes, 2);
  EXPECT_EQ(g_fake.queries, queries);
  expect_answers({0, 0, 0, 0, 320, 0}, "closed");
}

}  // namespace
}  // namespace zv
