// Present sizes, aspect-keeping window sizes, limits and drag correction as tables.
#include <gtest/gtest.h>

#include "display/geometry.h"

namespace zv {
namespace {

struct PresentCase {
  int sw, sh, cw, ch;
  ScaleMode mode;
  bool maximised;
  int mon_w, mon_h;
  int w, h;
  uint8_t axis;
  bool refused;
};

TEST(Geometry, PresentSizeByMode) {
  const PresentCase cases[] = {
      // 4:3 screen in a 16:9 client: fit keeps the height, fill the width.
      {800, 600, 1920, 1080, ScaleMode::Fit, false, 1920, 1080, 1440, 1080, kFitHeight, false},
      {800, 600, 1920, 1080, ScaleMode::Fill, false, 1920, 1080, 1920, 1440, kFitWidth, false},
      {800, 600, 1920, 1080, ScaleMode::Stretch, false, 1920, 1080, 1920, 1080, kFitStretched,
       false},
      {800, 600, 1920, 1080, ScaleMode::None, false, 1920, 1080, 800, 600, kFitNone, false},
      // A tall client: fit takes the width.
      {800, 600, 1000, 1200, ScaleMode::Fit, false, 1920, 1200, 1000, 750, kFitWidth, false},
      // Maximised windows always fit inside.
      {800, 600, 1920, 1080, ScaleMode::Stretch, true, 1920, 1080, 1440, 1080, kFitHeight, false},
      // Larger than the monitor (not fill): the monitor size.
      {3000, 2000, 3000, 2000, ScaleMode::None, false, 1920, 1080, 1920, 1080, kFitNone, false},
      // Fill may overflow the monitor, but never past 8192 either way.
      {100, 1000, 8000, 1000, ScaleMode::Fill, false, 8000, 1000, 8000, 80000, kFitWidth, true},
      {1000, 100, 1000, 8000, ScaleMode::Fill, false, 1000, 8000, 80000, 8000, kFitHeight, true},
      // A zero screen height is never divided by.
      {800, 0, 1920, 1080, ScaleMode::Fit, false, 1920, 1080, 1920, 0, kFitWidth, false},
      {0, 0, 640, 480, ScaleMode::Fill, false, 1920, 1080, 0, 480, kFitHeight, false},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.cw << "x" << c.ch
                                    << " mode " << int(c.mode));
    PresentSize p =
        compute_present_size(c.sw, c.sh, c.cw, c.ch, c.mode, c.maximised, c.mon_w, c.mon_h);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.fit_axis, c.axis);
    EXPECT_EQ(p.refused, c.refused);
  }
}

TEST(Geometry, StoredScaleSettingMapsToModes) {
  EXPECT_EQ(scale_mode_from_setting(0), ScaleMode::Fit);
  EXPECT_EQ(scale_mode_from_setting(1), ScaleMode::Fill);
  EXPECT_EQ(scale_mode_from_setting(2), ScaleMode::Stretch);
  EXPECT_EQ(scale_mode_from_setting(3), ScaleMode::None);
}

TEST(Geometry, AspectClientSizeKeepsTheScreenRatio) {
  struct Case {
    int sw, sh, aw, ah, mw, mh, w, h;
  } cases[] = {
      {800, 600, 1000, 1000, 1920, 1080, 1000, 750},   // too tall: height follows the width
      {800, 600, 2000, 600, 1920, 1080, 800, 600},     // too wide: width follows the height
      {640, 480, 3000, 3000, 1920, 1080, 1440, 1080},  // bounded by the monitor
      {1280, 720, 333, 333, 1920, 1080, 333, 187},     // 187.3 rounds to 187
      {100, 0, 400, 300, 1920, 1080, 300, 300},        // zero height: ratio 1
  };
  for (const Case& c : cases) {
    Size2 s = aspect_client_size(c.sw, c.sh, c.aw, c.ah, c.mw, c.mh);
    EXPECT_EQ(s.width, c.w) << c.sw << "x" << c.sh << " in " << c.aw << "x" << c.ah;
    EXPECT_EQ(s.height, c.h) << c.sw << "x" << c.sh << " in " << c.aw << "x" << c.ah;
  }
}

TEST(Geometry, InitialClientSizeHalvesAScreenThatDoesNotFit) {
  struct Case {
    int sw, sh, dw, dh, w, h;
  } cases[] = {
      {800, 600, 1920, 1080, 800, 600},      // fits: the screen size
      {1920, 1080, 1920, 1080, 1920, 1080},  // exactly the desktop still fits
      {2000, 600, 1920, 1080, 1000, 300},    // too wide only: both sides halve
      {800, 1100, 1920, 1080, 400, 550},     // too tall only
      {1921, 1081, 1920, 1080, 960, 540},    // odd sizes round down
      {8192, 600, 1920, 1080, 1920, 300},    // still too wide at half: cut to the desktop
      {3000, 3000, 1024, 768, 1024, 768},    // cut in both directions
      {3000, 2000, 0, 0, 3000, 2000},        // unknown desktop: nothing to compare with
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " on " << c.dw << "x" << c.dh);
    Size2 s = initial_client_size(c.sw, c.sh, c.dw, c.dh);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
}

TEST(Geometry, TrackLimitsQuarterOfShorterSideToMonitor) {
  struct Case {
    int sw, sh, mw, mh;
    Size2 min, max;
  } cases[] = {
      {800, 600, 1920, 1080, {200, 150}, {1440, 1080}},  // q = 150, a = 4/3
      {1280, 720, 1920, 1080, {320, 180}, {1920, 1080}},
      {1280, 720, 1280, 1024, {320, 180}, {1280, 720}},  // the width bounds it
      {600, 800, 1920, 1080, {112, 150}, {810, 1080}},   // portrait: the whole monitor height
      {800, 600, 0, 0, {200, 150}, {0, 0}},              // unknown monitor: no maximum
      {3, 2, 1920, 1080, {0, 0}, {1620, 1080}},          // q rounds to 0
      {800, 0, 1920, 1080, {0, 0}, {1080, 1080}},        // zero height: ratio 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " on " << c.mw << "x" << c.mh);
    TrackLimits t = track_limits(c.sw, c.sh, c.mw, c.mh);
    EXPECT_EQ(t.min.width, c.min.width);
    EXPECT_EQ(t.min.height, c.min.height);
    EXPECT_EQ(t.max.width, c.max.width);
    EXPECT_EQ(t.max.height, c.max.height);
  }
}

TEST(Geometry, ResizedClientSizeKeepsAspectWithinLimits) {
  struct Case {
    int sw, sh, aw, ah, w, h;
  } cases[] = {
      {800, 600, 1000, 600, 800, 600},     // too wide: the width follows
      {800, 600, 3000, 2000, 1440, 1080},  // past the monitor: its fitted size
      {800, 600, 100, 100, 200, 150},      // below the minimum: the minimum
      {800, 600, 199, 1000, 200, 150},    {800, 600, 0, 0, 200, 150},
  };
  for (const Case& c : cases) {
    Size2 s = resized_client_size(c.sw, c.sh, c.aw, c.ah, 1920, 1080);
    EXPECT_EQ(s.width, c.w) << c.aw << "x" << c.ah;
    EXPECT_EQ(s.height, c.h) << c.aw << "x" << c.ah;
  }
}

TEST(Geometry, DragCorrectionMovesTheFreeEdge) {
  // 4:3 screen, frame 10 x 30.
  DragRect r{100, 100, 100 + 10 + 400, 100 + 30 + 400};
  DragRect right = correct_drag(r, DragEdge::Right, 800, 600, 10, 30);
  EXPECT_EQ(right.bottom - right.top - 30, 300);
  DragRect bottom = correct_drag(r, DragEdge::Bottom, 800, 600, 10, 30);
  EXPECT_EQ(bottom.right - bottom.left - 10, 533);
  DragRect corner = correct_drag(r, DragEdge::TopLeft, 800, 600, 10, 30);
  EXPECT_EQ(corner.left, corner.right - 10 - 533);  // wFromH 533 > 400: the width grows
  EXPECT_EQ(corner.bottom, r.bottom);
  DragRect wide{0, 0, 10 + 800, 30 + 300};
  DragRect c2 = correct_drag(wide, DragEdge::BottomRight, 800, 600, 10, 30);
  EXPECT_EQ(c2.bottom - c2.top - 30, 600);
}

}  // namespace
}  // namespace zv
