/*
 * Size arithmetic for showing a screen of sw by sh in a window: how the picture scales in the
 * client area, the window's first size, the aspect-keeping client size, track limits, and the
 * drag-rectangle correction. Everything is computed in 64-bit integers or doubles and narrowed
 * through clamp_int, so negative results end as 0 and large ones at 1 << 30. aspect gives 1.0 for
 * a non-positive height, and resized_client_size combines aspect_client_size with the minimum from
 * track_limits.
 */
#include "display/geometry.h"

#include <algorithm>

namespace zv {

namespace {

double aspect(int64_t sw, int64_t sh) {
  return sh > 0 ? static_cast<double>(sw) / static_cast<double>(sh) : 1.0;
}

int64_t round_half_up(double v) {
  // The negated test also sends NaN and negatives to 0; the cap keeps the cast within int64_t.
  if (!(v > 0)) return 0;
  if (v > 1e15) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(v + 0.5);
}

int clamp_int(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, 1 << 30));
}

}  // namespace

// Only 1, 2 and 3 choose another mode; 0, negatives and unknown values all mean Fit.
ScaleMode scale_mode_from_setting(int stored) {
  switch (stored) {
    case 1:
      return ScaleMode::Fill;
    case 2:
      return ScaleMode::Stretch;
    case 3:
      return ScaleMode::None;
    default:
      return ScaleMode::Fit;
  }
}

PresentSize compute_present_size(int64_t sw, int64_t sh, int64_t cw, int64_t ch, ScaleMode mode,
                                 bool maximised, int64_t monitor_w, int64_t monitor_h) {
  sw = std::max<int64_t>(sw, 0), sh = std::max<int64_t>(sh, 0);
  cw = std::max<int64_t>(cw, 0), ch = std::max<int64_t>(ch, 0);
  if (maximised) mode = ScaleMode::Fit;
  // The replacement by 1 is used only as a divisor, so a zero screen size never divides by zero.
  const int64_t sw1 = sw == 0 ? 1 : sw;
  const int64_t sh1 = sh == 0 ? 1 : sh;
  int64_t w = sw, h = sh;
  uint8_t axis = kFitNone;
  // ch <= sh * cw / sw compared as real numbers, without dividing.
  const bool height_fits = static_cast<double>(ch) * sw1 <= static_cast<double>(sh) * cw;
  auto fit_height = [&] { w = sw * ch / sh1, h = ch, axis = kFitHeight; };
  auto fit_width = [&] { w = cw, h = sh * cw / sw1, axis = kFitWidth; };
  switch (mode) {
    case ScaleMode::Fit:
      height_fits ? fit_height() : fit_width();
      break;
    case ScaleMode::Fill:
      height_fits ? fit_width() : fit_height();
      break;
    case ScaleMode::Stretch:
      w = cw, h = ch, axis = kFitStretched;
      break;
    case ScaleMode::None:
      break;
  }
  // Outside Fill, a result larger than the monitor becomes the monitor's size itself, whose aspect
  // may differ.
  if (mode != ScaleMode::Fill && monitor_w > 0 && monitor_h > 0 &&
      (w > monitor_w || h > monitor_h)) {
    w = monitor_w, h = monitor_h;
  }
  PresentSize out;
  out.fit_axis = axis;
  // Judged on the unclamped size, so clamping below does not hide an oversized result.
  out.refused = w > kMaxPresentSize || h > kMaxPresentSize;
  out.width = clamp_int(w);
  out.height = clamp_int(h);
  return out;
}

Size2 initial_client_size(int64_t sw, int64_t sh, int64_t dw, int64_t dh) {
  const bool known = dw > 0 && dh > 0;
  // Too large for a known desktop halves both sides: 1920x1080 on a 1280x720 desktop becomes
  // 960x540, then each side is capped at the desktop's.
  if (known && (sw > dw || sh > dh)) {
    sw /= 2;
    sh /= 2;
  }
  if (known) {
    sw = std::min(sw, dw);
    sh = std::min(sh, dh);
  }
  return {clamp_int(sw), clamp_int(sh)};
}

Size2 aspect_client_size(int64_t sw, int64_t sh, int64_t avail_w, int64_t avail_h,
                         int64_t monitor_w, int64_t monitor_h) {
  const double a = aspect(sw, sh);
  int64_t w = std::max<int64_t>(0, monitor_w > 0 ? std::min(avail_w, monitor_w) : avail_w);
  int64_t h = std::max<int64_t>(0, monitor_h > 0 ? std::min(avail_h, monitor_h) : avail_h);
  // Whichever side is too long for the other is shortened: 800x600 screen in 1000x600 gives a * h
  // = 800 < 1000, so 800x600.
  if (a * static_cast<double>(h) < static_cast<double>(w)) {
    w = round_half_up(a * static_cast<double>(h));
  } else {
    h = round_half_up(static_cast<double>(w) / a);
  }
  return {clamp_int(w), clamp_int(h)};
}

TrackLimits track_limits(int64_t sw, int64_t sh, int64_t monitor_w, int64_t monitor_h) {
  const double a = aspect(sw, sh);
  TrackLimits t;
  // A quarter of the shorter side, divided as an integer: 800x600 gives q = 150 and a minimum of
  // 200x150.
  const double q = static_cast<double>(std::max<int64_t>(std::min(sw, sh), 0) / 4);
  t.min = {clamp_int(static_cast<int64_t>(a * q)), clamp_int(static_cast<int64_t>(q))};
  if (monitor_w <= 0 || monitor_h <= 0) return t;
  double cw = static_cast<double>(monitor_w);
  double ch = cw / a;
  // Portrait 600x800 on a 1920x1080 monitor: the width gives a height of 2560, too tall, so the
  // result is 810x1080.
  if (ch > static_cast<double>(monitor_h)) {
    cw = a * static_cast<double>(monitor_h);
    ch = static_cast<double>(monitor_h);
  }
  // The fitted size itself: taking the shorter side for both (as a square rule would) cuts a
  // portrait screen's window to less than the monitor allows.
  t.max = {clamp_int(static_cast<int64_t>(cw)), clamp_int(static_cast<int64_t>(ch))};
  return t;
}

Size2 resized_client_size(int64_t sw, int64_t sh, int64_t avail_w, int64_t avail_h,
                          int64_t monitor_w, int64_t monitor_h) {
  Size2 s = aspect_client_size(sw, sh, avail_w, avail_h, monitor_w, monitor_h);
  const TrackLimits t = track_limits(sw, sh, monitor_w, monitor_h);
  // Only the minimum is enforced here; the maximum is left to the caller.
  if (s.width < t.min.width || s.height < t.min.height) s = t.min;
  return s;
}

DragRect correct_drag(DragRect r, DragEdge edge, int64_t sw, int64_t sh, int64_t extra_w,
                      int64_t extra_h) {
  const double a = aspect(sw, sh);
  // extra_w and extra_h are kept out of the aspect arithmetic and added back when an edge is
  // moved.
  const int64_t w = r.right - r.left - extra_w;
  const int64_t h = r.bottom - r.top - extra_h;
  const int64_t w_from_h = round_half_up(a * static_cast<double>(h));
  const int64_t h_from_w = round_half_up(static_cast<double>(w) / a);
  switch (edge) {
    case DragEdge::Left:
    case DragEdge::Right:
      r.bottom = r.top + extra_h + h_from_w;
      break;
    case DragEdge::Top:
    case DragEdge::Bottom:
      r.right = r.left + extra_w + w_from_h;
      break;
    default: {
      const bool left = edge == DragEdge::TopLeft || edge == DragEdge::BottomLeft;
      const bool top = edge == DragEdge::TopLeft || edge == DragEdge::TopRight;
      // A corner keeps the larger shape: 4:3 at 400x400 from the bottom right gives w_from_h = 533
      // > 400, so the right edge moves out to width 533.
      if (w_from_h > w) {
        if (left)
          r.left = r.right - extra_w - w_from_h;
        else
          r.right = r.left + extra_w + w_from_h;
      } else if (top) {
        r.top = r.bottom - extra_h - h_from_w;
      } else {
        r.bottom = r.top + extra_h + h_from_w;
      }
    }
  }
  return r;
}

}  // namespace zv
