// The display geometry of the main window as pure functions: the size the frame is shown at
// (fit inside, fill, stretch, none), the aspect-keeping window size after a resize, the limits
// of a resizable window and the aspect correction of a dragged edge.
#pragma once

#include <cstdint>

namespace zv {

// Internal values of the user's scaling setting (stored 0 fit, 1 fill, 2 stretch, 3 none).
enum class ScaleMode : uint8_t { None = 0, Fit = 1, Fill = 2, Stretch = 3 };
ScaleMode scale_mode_from_setting(int stored);

enum FitAxis : uint8_t { kFitNone = 0, kFitWidth = 1, kFitHeight = 2, kFitStretched = 3 };

inline constexpr int kMaxPresentSize = 8192;

struct PresentSize {
  int width = 0;
  int height = 0;
  uint8_t fit_axis = kFitNone;
  bool refused = false;  // wider or taller than 8192: no scaled frame buffer
};

// Screen sw x sh shown in a client area cw x ch. A maximised window uses fit inside whatever
// the mode. Except in fill mode the result is at most the monitor size.
PresentSize compute_present_size(int64_t sw, int64_t sh, int64_t cw, int64_t ch, ScaleMode mode,
                                 bool maximised, int64_t monitor_w, int64_t monitor_h);

struct Size2 {
  int width = 0;
  int height = 0;
};

// The main window's first client size for a screen sw x sh on a desktop dw x dh: a screen
// larger than the desktop in either direction opens at half its size (its aspect kept), and
// whatever is still larger than the desktop is cut to it. An unknown desktop (0) cuts nothing.
Size2 initial_client_size(int64_t sw, int64_t sh, int64_t dw, int64_t dh);

// The client size that keeps the screen's aspect ratio inside the available client area
// (bounded by the monitor), rounding to whole pixels.
Size2 aspect_client_size(int64_t sw, int64_t sh, int64_t avail_w, int64_t avail_h,
                         int64_t monitor_w, int64_t monitor_h);

// Smallest and largest client sizes of a resizable main window in window mode: at least a
// quarter of the shorter screen side (with the screen's aspect), at most the screen's aspect
// fitted into the monitor (0 x 0 when the monitor is unknown: no maximum).
struct TrackLimits {
  Size2 min, max;
};
TrackLimits track_limits(int64_t sw, int64_t sh, int64_t monitor_w, int64_t monitor_h);

// The client size after the user resized the main window to avail_w x avail_h: the screen's
// aspect kept (aspect_client_size), never below the minimum of track_limits.
Size2 resized_client_size(int64_t sw, int64_t sh, int64_t avail_w, int64_t avail_h,
                          int64_t monitor_w, int64_t monitor_h);

// The offset that centres a present size in a client area (integer halves).
inline int centre_offset(int client, int present) {
  return (client - present) / 2;
}

// Which edge of a window is being dragged.
enum class DragEdge : uint8_t {
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};
struct DragRect {
  int64_t left, top, right, bottom;
};
// Moves the free edge of a dragged window rectangle so that its client area keeps the screen's
// aspect ratio (extra_w, extra_h: the frame around the client area).
DragRect correct_drag(DragRect r, DragEdge edge, int64_t sw, int64_t sh, int64_t extra_w,
                      int64_t extra_h);

}  // namespace zv
