#include "display/present.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "display/windows.h"
#include "graphics/image_ops/resize_scalers.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/pixel_report.h"
#include "platform/platform.h"
#include "storage/codecs.h"

namespace zv {

namespace {

DisplayGeometry g_geometry;
// The pictures last put on screen and what changed in them since they were last sent. When
// frames run on their own thread, the platform calls are handed to the main thread, which
// reads these under the lock.
PixelBuffer g_out[kWindowCount];
std::recursive_mutex g_out_lock;
bool g_pending[kWindowCount];

struct Dirty {
  bool all = true;
  int count = 0;
  platform::PresentRect rects[platform::kMaxPresentRects];
};
Dirty g_dirty[kWindowCount];
// Where the scaled frame was last placed in each output; the letterbox is repainted when it
// moves.
Rect g_framed[kWindowCount];
// The overlay over window 0, where it was last drawn, and a show held back until it is drawn.
PresentOverlay g_overlay;
Rect g_overlaid = kEmptyRect;
bool g_hold_show = false;
bool g_show_held = false;
// A headless run shows a 1:1 frame straight from the composed picture, without the output copy
// (the backend copies what it keeps before present returns). The size last sent that way (0
// after anything else was sent), and whether the output picture has fallen behind the screen.
int g_direct_w[kWindowCount];
int g_direct_h[kWindowCount];
bool g_out_behind[kWindowCount];

void mark_all(int index) {
  g_dirty[index] = Dirty{};
}

// Adds a changed rectangle (already inside the output); a full list becomes its bounding box.
void mark(int index, const Rect& r) {
  Dirty& d = g_dirty[index];
  if (d.all || rect_empty(r)) return;
  if (d.count == platform::kMaxPresentRects) {
    Rect box = r;
    for (const platform::PresentRect& p : d.rects)
      box = rect_union(box, rect_at(p.x, p.y, p.w, p.h));
    d.count = 0;
    mark(index, box);
    return;
  }
  d.rects[d.count++] =
      platform::PresentRect{static_cast<int>(r.x1), static_cast<int>(r.y1),
                            static_cast<int>(r.x2 - r.x1 + 1), static_cast<int>(r.y2 - r.y1 + 1)};
}

void send(int index) {
  const PixelBuffer& o = g_out[index];
  Dirty& d = g_dirty[index];
  if (o.pixels && (d.all || d.count > 0))
    platform::backend().present(index, reinterpret_cast<const uint32_t*>(o.pixels), o.width,
                                o.height, o.width, d.rects, d.all ? 0 : d.count);
  d.all = false;
  d.count = 0;
}

void send_pending() {
  std::lock_guard lock(g_out_lock);
  for (int i = 0; i < kWindowCount; ++i) {
    if (g_pending[i]) send(i);
    g_pending[i] = false;
  }
}

// The output picture of a window at the given size; black and wholly changed when (re)made.
PixelBuffer* output(int index, int w, int h) {
  g_direct_w[index & 3] = g_direct_h[index & 3] = 0;
  PixelBuffer& o = g_out[index & 3];
  if (w <= 0 || h <= 0 || w > kMaxPresentSize || h > kMaxPresentSize) return nullptr;
  if (o.pixels && o.width == w && o.height == h) return &o;
  free_pixels(o);
  if (PixelAlloc r = alloc_pixels(o, w, h); !r) {
    report_pixel_alloc(r.status, {}, w, h);
    return nullptr;
  }
  mark_all(index & 3);
  g_framed[index & 3] = kEmptyRect;
  return &o;
}

void show(int index) {
  if (g_hold_show) {
    g_show_held = true;
    return;
  }
  if (!engine().threaded_frames || on_main_thread()) {
    send(index);
    return;
  }
  if (!g_pending[index]) run_on_main_thread(send_pending);
  g_pending[index] = true;
}

// Copies rect r of `from` (clipped to it) to `to` at (r.x1 + dx, r.y1 + dy), clipped to `to`.
void copy_rect(PixelBuffer& to, const PixelBuffer& from, Rect r, int64_t dx, int64_t dy) {
  r = rect_intersect(r, Rect{0, 0, from.width - 1LL, from.height - 1LL});
  Rect d = rect_intersect(rect_shift(r, dx, dy), Rect{0, 0, to.width - 1LL, to.height - 1LL});
  if (rect_empty(d)) return;
  const int64_t sx = d.x1 - dx, sy = d.y1 - dy;
  const size_t bytes = static_cast<size_t>(d.x2 - d.x1 + 1) * 4;
  for (int64_t y = d.y1; y <= d.y2; ++y)
    std::memcpy(pixel_row(to, static_cast<int>(y)) + d.x1 * 4,
                pixel_row(from, static_cast<int>(sy + (y - d.y1))) + sx * 4, bytes);
}

// Black everywhere outside the w x h frame placed at (x, y).
void clear_around(PixelBuffer& o, int64_t x, int64_t y, int64_t w, int64_t h) {
  const Rect frame = rect_at(x, y, w, h);
  for (int row = 0; row < o.height; ++row) {
    uint8_t* p = pixel_row(o, row);
    if (row < frame.y1 || row > frame.y2) {
      std::memset(p, 0, static_cast<size_t>(o.width) * 4);
      continue;
    }
    const int64_t left = std::clamp<int64_t>(frame.x1, 0, o.width);
    const int64_t right = std::clamp<int64_t>(frame.x2 + 1, 0, o.width);
    std::memset(p, 0, static_cast<size_t>(left) * 4);
    std::memset(p + right * 4, 0, static_cast<size_t>(o.width - right) * 4);
  }
}

// A whole picture at (x, y) in a window's output with black around it; only the picture's
// rectangle counts as changed unless it moved.
void place_frame(int index, PixelBuffer& out, const PixelBuffer& pic, int64_t x, int64_t y) {
  const Rect at = rect_at(x, y, pic.width, pic.height);
  if (at != g_framed[index]) {
    clear_around(out, x, y, pic.width, pic.height);
    mark_all(index);
    g_framed[index] = at;
  }
  copy_rect(out, pic, Rect{0, 0, pic.width - 1LL, pic.height - 1LL}, x, y);
  mark(index, rect_intersect(at, Rect{0, 0, out.width - 1LL, out.height - 1LL}));
  show(index);
}

ScaleTarget target_of(PixelBuffer& b) {
  return ScaleTarget{b.pixels, b.width, b.height, static_cast<ptrdiff_t>(b.width) * 4};
}

// Scales the frame into the scaled frame buffer; false when that buffer is empty.
bool scale_frame(const PixelBuffer& frame, bool bilinear, bool allow_pool) {
  DisplayGeometry& g = g_geometry;
  if (!g.scaled.pixels || g.scaled.width != g.present_w || g.scaled.height != g.present_h)
    return false;
  const int workers = g.multi_core ? 0 : 1;
  if (bilinear) {
    scale_bilinear(target_of(g.scaled), frame,
                   allow_pool && g.multi_core ? BilinearForm::Pooled : BilinearForm::Single,
                   workers);
  } else {
    scale_nearest(target_of(g.scaled), frame, workers);
  }
  return true;
}

// The scaled frame at (ox, oy) in the output, black around it.
void present_scaled(WindowRecord& w, const PixelBuffer& frame, PixelBuffer& out, int64_t ox,
                    int64_t oy, bool bilinear, bool allow_pool) {
  DisplayGeometry& g = g_geometry;
  if (!scale_frame(frame, bilinear, allow_pool)) return;
  place_frame(w.index, out, g.scaled, ox, oy);
}

// Frames composed on the main thread of a headless run, with nothing drawn over them, need no
// copy of their own: they stay as they are until the next composition, which comes after the
// backend has taken its copy.
bool can_present_directly(const WindowRecord& w) {
  if (!engine().headless || (engine().threaded_frames && !on_main_thread())) return false;
  return w.index != 0 || !g_overlay.area || rect_empty(g_overlay.area());
}

void present_directly(int index, const PixelBuffer& frame, const Rect& r) {
  if (g_direct_w[index] != frame.width || g_direct_h[index] != frame.height) {
    mark_all(index);
    g_direct_w[index] = frame.width;
    g_direct_h[index] = frame.height;
  }
  g_out_behind[index] = true;
  g_framed[index] = kEmptyRect;
  mark(index, r);
  Dirty& d = g_dirty[index];
  if (d.all || d.count > 0)
    platform::backend().present(index, reinterpret_cast<const uint32_t*>(frame.pixels), frame.width,
                                frame.height, frame.width, d.rects, d.all ? 0 : d.count);
  d.all = false;
  d.count = 0;
}

void present_window(WindowRecord& w) {
  Layer* l = node_layer(w.display);
  if (stop_requested() || !l || !l->image.pixels || rect_empty(l->paint_rect)) return;
  const PixelBuffer& frame = l->image;
  DisplayGeometry& g = g_geometry;
  if (w.index == 0) {
    if (g.present_w <= 0 || g.present_h <= 0) return;
    if (g.fullscreen || g.maximised) {
      PixelBuffer* out = output(0, g.client_w, g.client_h);
      if (!out) return;
      g.offset_x = centre_offset(g.client_w, g.present_w);
      g.offset_y = centre_offset(g.client_h, g.present_h);
      const bool bilinear =
          (g.mode != ScaleMode::None && g.filter == 1) || (g.maximised && !g.fullscreen);
      if (bilinear || g.mode != ScaleMode::None || frame.width != g.present_w ||
          frame.height != g.present_h) {
        present_scaled(w, frame, *out, g.offset_x, g.offset_y, bilinear, true);
      } else {
        place_frame(0, *out, frame, g.offset_x, g.offset_y);
      }
      return;
    }
    if (frame.width != g.present_w || frame.height != g.present_h) {
      PixelBuffer* out = output(0, g.present_w, g.present_h);
      if (!out) return;
      g.offset_x = g.offset_y = 0;
      present_scaled(w, frame, *out, 0, 0, g.filter == 1, !g.single_thread);
      return;
    }
  }
  // 1:1: only the changed rectangle, cut to the frame and the window.
  const Rect whole{0, 0, frame.width - 1LL, frame.height - 1LL};
  Rect r = rect_intersect(l->paint_rect, whole);
  if (can_present_directly(w)) {
    present_directly(w.index, frame, r);
    return;
  }
  PixelBuffer* out = output(w.index, frame.width, frame.height);
  if (!out) return;
  g_framed[w.index] = kEmptyRect;
  // After direct frames the output picture is refreshed whole; the screen needs only r.
  copy_rect(*out, frame, std::exchange(g_out_behind[w.index], false) ? whole : r, 0, 0);
  mark(w.index, r);
  show(w.index);
}

bool window_hidden(const WindowRecord& w) {
  const Layer* l = node_layer(w.display);
  return window_state(w.index) != 1 || !w.visible || !l || !l->visible;
}

// Window 0 with the overlay: the frame where it changed (all of it when the overlay moved off a
// place), then the overlay over it, sent as one picture.
void present_with_overlay(WindowRecord& w, bool whole) {
  Layer* l = node_layer(w.display);
  const Rect area = g_overlay.area();
  const bool moved = area != g_overlaid;
  const bool fresh = !rect_empty(area) && g_overlay.changed && g_overlay.changed();
  if (!whole && !l->presented && !moved && !fresh) return;
  g_hold_show = true;
  g_show_held = false;
  // After frames sent without the output copy, an overlay needs the whole frame under it there.
  const bool behind = !rect_empty(area) && g_out_behind[0];
  if (whole || behind || (moved && !rect_empty(g_overlaid))) {
    l->paint_rect = Rect{0, 0, l->width - 1LL, l->height - 1LL};
    present_window(w);
  } else if (l->presented) {
    present_window(w);
  }
  PixelBuffer& out = g_out[0];
  g_overlaid = kEmptyRect;
  if (!rect_empty(area) && out.pixels && g_overlay.draw) {
    g_overlay.draw(out);
    mark(0, rect_intersect(area, Rect{0, 0, out.width - 1LL, out.height - 1LL}));
    g_show_held = true;
    g_overlaid = area;
  }
  g_hold_show = false;
  if (g_show_held) show(0);
}

}  // namespace

DisplayGeometry& display_geometry() {
  return g_geometry;
}

void recompute_present_size() {
  DisplayGeometry& g = g_geometry;
  const WindowRecord& w = window_record(0);
  PresentSize p =
      compute_present_size(w.screen_width, w.screen_height, g.client_w, g.client_h, g.mode,
                           g.maximised && !g.fullscreen, g.monitor_w, g.monitor_h);
  g.fit_axis = p.fit_axis;
  if (!g.fullscreen && !g.maximised) p.width = g.client_w, p.height = g.client_h;
  const bool changed = p.width != g.present_w || p.height != g.present_h || !g.scaled.pixels;
  g.present_w = p.width;
  g.present_h = p.height;
  g.offset_x = (g.fullscreen || g.maximised) ? centre_offset(g.client_w, g.present_w) : 0;
  g.offset_y = (g.fullscreen || g.maximised) ? centre_offset(g.client_h, g.present_h) : 0;
  if (!changed) return;
  free_pixels(g.scaled);
  if (p.width <= 0 || p.height <= 0) return;
  if (p.refused || p.height > kMaxPresentSize) {
    report_plain(kErrOutOfMemory, false, {p.width, p.height});
    return;
  }
  if (PixelAlloc r = alloc_pixels(g.scaled, p.width, p.height); !r)
    report_pixel_alloc(r.status, {}, p.width, p.height);
}

bool refresh_window(WindowRecord& w) {
  std::lock_guard lock(g_out_lock);
  if (window_hidden(w)) {
    const Layer* l = node_layer(w.display);
    int width = w.index == 0 && g_geometry.client_w > 0 ? g_geometry.client_w : w.screen_width;
    int height = w.index == 0 && g_geometry.client_h > 0 ? g_geometry.client_h : w.screen_height;
    if (l && (width <= 0 || height <= 0)) width = l->width, height = l->height;
    if (window_state(w.index) == 1) {
      if (PixelBuffer* out = output(w.index, width, height)) {
        std::memset(out->pixels, 0, static_cast<size_t>(out->width) * out->height * 4);
        g_framed[w.index] = kEmptyRect;
        mark_all(w.index);
        show(w.index);
      }
    }
    w.painted = 0;
    if (w.index == 0) g_overlaid = kEmptyRect;
    return stop_requested();
  }
  const Layer* l = node_layer(w.display);
  if (w.index == 0 && g_overlay.area) {
    if (l->presented) w.painted = 1;
    present_with_overlay(w, false);
    return stop_requested();
  }
  if (l->presented) {
    w.painted = 1;
    present_window(w);
  }
  return stop_requested();
}

void redraw_window(WindowRecord& w) {
  std::lock_guard lock(g_out_lock);
  Layer* l = node_layer(w.display);
  if (!l || window_hidden(w)) return;
  if (w.index == 0 && g_overlay.area) {
    present_with_overlay(w, true);
  } else {
    l->paint_rect = Rect{0, 0, l->width - 1LL, l->height - 1LL};
    present_window(w);
  }
  l->presented = 1;
}

int present_windows() {
  for (int i = 0; i < kWindowCount; ++i) refresh_window(window_record(i));
  return 0;
}

const PixelBuffer& window_output(int index) {
  return g_out[index & 3];
}

namespace {

// The frame as the window shows it: opaque, whatever alpha the composition left in its bytes.
bool write_opaque_png(const std::string& path, const PixelBuffer& pic) {
  if (!pic.pixels || pic.width <= 0 || pic.height <= 0) return false;
  std::vector<uint8_t> png;
  if (!encode_png(png, pic.pixels, static_cast<uint32_t>(pic.width),
                  static_cast<uint32_t>(pic.height), false, 6))
    return false;
  return platform::write_whole_file(path, png.data(), png.size());
}

}  // namespace

bool write_screenshot(const std::string& path) {
  const WindowRecord& w = window_record(0);
  const Layer* l = node_layer(w.display);
  if (l && l->image.pixels) return write_opaque_png(path, l->image);
  if (w.surface && w.surface->image.pixels) return write_opaque_png(path, w.surface->image);
  return false;
}

void reset_presenter() {
  std::lock_guard lock(g_out_lock);
  for (PixelBuffer& o : g_out) free_pixels(o);
  for (int i = 0; i < kWindowCount; ++i) {
    mark_all(i);
    g_framed[i] = kEmptyRect;
    g_pending[i] = false;
    g_direct_w[i] = g_direct_h[i] = 0;
    g_out_behind[i] = false;
  }
  free_pixels(g_geometry.scaled);
  g_geometry = DisplayGeometry{};
  g_overlaid = kEmptyRect;
}

void set_present_overlay(const PresentOverlay& overlay) {
  std::lock_guard lock(g_out_lock);
  g_overlay = overlay;
  g_overlaid = kEmptyRect;
}

}  // namespace zv
