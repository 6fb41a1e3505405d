// What the headless backend recorded, and the input it is given: for tests and scripted runs.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace zv::platform {

struct HeadlessFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // BGRA, width × height, rows top-down
};
// The last frame presented to a window by the headless backend (empty when none was).
const HeadlessFrame& headless_last_frame(int index);
// Whether presented pixels are copied into the windows' last frames: on from the start and after
// a reset. The engine's headless runs turn it off, as nothing in them reads a frame back (their
// screenshots and recordings read the composed picture); the present count and rectangles are
// kept either way.
void headless_keep_frames(bool keep);
// Whether the headless window exists / was shown / how often it was asked to come forward.
bool headless_window_exists(int index);
bool headless_window_shown(int index);
// The headless window's client size and modes as last set.
WindowDesc headless_window_desc(int index);
bool headless_window_fullscreen(int index);
bool headless_window_maximised(int index);
int headless_raise_count(int index);
// The size limits last set for the headless window (0 = none).
void headless_window_limits(int index, int& min_w, int& min_h, int& max_w, int& max_h);
// How many present calls the window had and the rectangles of the last one (empty: whole).
int headless_present_count(int index);
std::vector<PresentRect> headless_last_rects(int index);
// Whether the cursor is shown (show_cursor as last called; shown after a reset).
bool headless_cursor_shown();
// Queues an event for poll_event (tests; scripted input).
void headless_push_event(const Event& e);
// Places the headless pointer on the desktop (tests); until then, and after a reset, its
// position is unknown.
void headless_set_pointer(int x, int y);
// Resets the headless clock to 0 and forgets windows, frames, queued events and the pointer.
void headless_reset();

}  // namespace zv::platform
