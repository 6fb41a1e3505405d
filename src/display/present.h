// The CPU presenter: decides once per frame which windows need showing and puts their frames on
// screen, 1:1 (only the changed rectangle) or scaled to the present size and centred.
#pragma once

#include <cstdint>
#include <string>

#include "display/geometry.h"
#include "graphics/layers/layer_pixels.h"
#include "graphics/layers/rect.h"

namespace zv {

struct WindowRecord;

// The main window's display geometry.
struct DisplayGeometry {
  int client_w = 0, client_h = 0;
  int present_w = 0, present_h = 0;
  int offset_x = 0, offset_y = 0;
  int monitor_w = 0, monitor_h = 0;
  bool fullscreen = false;
  bool maximised = false;
  bool resizable = false;  // the user may resize the main window in window mode
  ScaleMode mode = ScaleMode::Fit;
  uint8_t filter = 1;  // 0 nearest neighbour, 1 bilinear
  uint8_t fit_axis = kFitNone;
  bool multi_core = true;      // user setting: scalers may use the worker pool
  bool single_thread = false;  // project switch: the windowed bilinear scaler stays off the pool
  PixelBuffer scaled;          // present-size frame; empty after a refused or failed allocation
  // Window-mode sizes kept while full screen or maximised.
  int saved_client_w = 0, saved_client_h = 0, saved_present_w = 0, saved_present_h = 0;
};
DisplayGeometry& display_geometry();

// Recomputes the present size and offset of the main window from its client size and
// reallocates the scaled frame buffer when the size changed. Reports 100010 (too large) or
// 104030 (memory); the buffer is then empty and nothing is scaled into it.
void recompute_present_size();

// Frame step: shows windows 0 to 3 (black for hidden or empty ones). Returns 0.
int present_windows();
// One window: black when hidden or without a visible display layer, else shown when its frame
// changed. Returns the stop flag.
bool refresh_window(WindowRecord& w);
// Shows the whole frame of a window again at once (expose, activation).
void redraw_window(WindowRecord& w);

// The client-area picture last put on screen for a window through the presenter's own copy
// (tests). A headless run sends 1:1 frames without that copy, from the composed picture itself;
// the copy is brought up to date whole when it is next used (a scaled view, an overlay).
const PixelBuffer& window_output(int index);

// --screenshot: window 0's composed frame as an RGB PNG file (UTF-8 path), opaque as the window
// shows it. False when there is no frame or the file cannot be written.
bool write_screenshot(const std::string& path);

// Forgets the output pictures and the geometry (shutdown, tests).
void reset_presenter();

// Something drawn over the main window's picture after the frame is placed in it (a windowed
// movie), in client-area pixels. `area` says what it covers now (empty: nothing), `changed`
// whether its picture is new since it was last drawn, `draw` draws it into the picture. When the
// area moves or goes, the frame under its old place is shown again.
struct PresentOverlay {
  Rect (*area)() = nullptr;
  bool (*changed)() = nullptr;
  void (*draw)(PixelBuffer& out) = nullptr;
};
void set_present_overlay(const PresentOverlay& overlay);

}  // namespace zv
