// The headless backend: no display, no devices. The clock is virtual (0 at start, one frame
// period per frame), windows are records that keep their last presented frame, message boxes
// go to stderr and take their default button. Runs are therefore repeatable.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "common/cp932.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"

namespace zv::platform {
namespace {

struct HeadlessWindow {
  bool exists = false;
  bool shown = false;
  bool focused = false;  // was given the focus once
  int raise_count = 0;
  bool fullscreen = false;
  bool maximised = false;
  WindowDesc desc;
  HeadlessFrame frame;
  int present_count = 0;
  std::vector<PresentRect> last_rects;
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
};

struct HeadlessState {
  std::atomic<uint32_t> now{0};
  std::atomic<uint64_t> frames{0};
  std::atomic<bool> paced{false};  // the pacer moved the clock in this frame
  std::atomic<bool> cursor_hidden{false};
  bool keep_frames = true;  // under the mutex
  std::mutex mutex;         // windows and events
  std::array<HeadlessWindow, kMaxWindows> windows;
  std::deque<Event> events;
  bool pointer_known = false;  // under the mutex, like the pointer itself
  int pointer_x = 0;
  int pointer_y = 0;
};

HeadlessState& hs() {
  static HeadlessState s;
  return s;
}

bool valid(int index) {
  return index >= 0 && index < kMaxWindows;
}

bool hl_start() {
  return true;
}
void hl_stop() {}

uint32_t hl_ticks() {
  return hs().now.load(std::memory_order_relaxed);
}

// A fixed date so that runs are repeatable: 2000-01-01 (Saturday) plus the virtual clock.
LocalTime hl_local_time() {
  uint32_t ms = hl_ticks();
  LocalTime t;
  uint32_t secs = ms / 1000;
  t.year = 2000;
  t.month = 1;
  t.day = 1 + static_cast<int>(secs / 86400);
  t.weekday = static_cast<int>((6 + secs / 86400) % 7);
  t.hour = static_cast<int>(secs / 3600 % 24);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  if (t.day > 31) t.day = 31;  // runs of a month and more keep the last day
  return t;
}

// Real sleep: threads waiting for each other still need the time to pass. The virtual clock
// moves only with frames.
void hl_sleep_ms(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The frame pacer moves the clock to the end of each frame period; a frame it did not wait for
// (tests without a pacer) advances the clock by the period the pacer would have used.
void hl_frame_done() {
  uint64_t n = hs().frames.fetch_add(1);
  if (!hs().paced.exchange(false)) hs().now.fetch_add(headless_frame_period(n));
  run_headless_clock_hook();  // sound mixes up to the new time
}

void hl_show_cursor(bool show) {
  hs().cursor_hidden.store(!show);
}

void hl_sleep_until(uint32_t tick) {
  uint32_t now = hs().now.load();
  if (static_cast<int32_t>(tick - now) > 0) hs().now.store(tick);
  hs().paced.store(true);
}

void hl_desktop_metrics(int& width, int& height, int& refresh) {
  width = 1920;
  height = 1080;
  refresh = 60;
}

bool hl_create_window(int index, const WindowDesc& desc) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  w = HeadlessWindow{};
  w.exists = true;
  w.desc = desc;
  return true;
}

void hl_destroy_window(int index) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  w.exists = false;
  w.shown = false;
}

// The main window takes the focus the first time it is shown, as on a desktop, so that scripted
// input reaches it.
void hl_show_window(int index, bool show) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  if (!w.exists) return;
  if (index == 0 && show && !w.shown && !w.focused) {
    w.focused = true;
    hs().events.push_back(Event{EventType::FocusGained, 0, 0, 0, 0, {}});
  }
  w.shown = show;
}

void hl_raise_window(int index) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  if (!w.exists) return;
  ++w.raise_count;
  std::fprintf(stderr, "zorvex: window %d brought forward\n", index);
}

void hl_set_caption(int index, std::string_view caption) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  hs().windows[index].desc.caption = std::string(caption);
}

void copy_rows(HeadlessFrame& f, const uint32_t* pixels, int stride, int x, int y, int w, int h) {
  for (int row = y; row < y + h; ++row) {
    const uint32_t* src = pixels + static_cast<size_t>(row) * stride + x;
    std::copy(src, src + w, f.pixels.begin() + static_cast<ptrdiff_t>(row) * f.width + x);
  }
}

// Like a window surface that keeps its contents: only the changed rectangles are copied into
// the kept frame, so a caller that forgets one leaves stale pixels for the tests to find.
void hl_present(int index, const uint32_t* pixels, int width, int height, int stride,
                const PresentRect* rects, int count) {
  if (!valid(index) || !pixels || width <= 0 || height <= 0 || stride < width) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  if (!w.exists) return;
  ++w.present_count;
  HeadlessFrame& f = w.frame;
  w.last_rects.clear();
  const bool whole = count <= 0 || !rects || f.width != width || f.height != height;
  if (!whole) w.last_rects.assign(rects, rects + count);
  if (!hs().keep_frames) return;
  if (whole) {
    // Every pixel is written: the rows are appended rather than zeroed first and copied over.
    f.width = width;
    f.height = height;
    f.pixels.clear();
    f.pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
      const uint32_t* src = pixels + static_cast<size_t>(row) * stride;
      f.pixels.insert(f.pixels.end(), src, src + width);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const PresentRect& r = rects[i];
    const int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    const int x2 = std::min<int64_t>(int64_t{r.x} + r.w, width);
    const int y2 = std::min<int64_t>(int64_t{r.y} + r.h, height);
    if (x1 < x2 && y1 < y2) copy_rows(f, pixels, stride, x1, y1, x2 - x1, y2 - y1);
  }
}

bool hl_poll_event(Event& out) {
  std::lock_guard lock(hs().mutex);
  if (hs().events.empty()) return false;
  out = hs().events.front();
  hs().events.pop_front();
  return true;
}

void hl_post_quit(int exit_code) {
  std::lock_guard lock(hs().mutex);
  hs().events.push_back(Event{EventType::Quit, 0, exit_code, 0, 0, {}});
}

int hl_message_box(std::string_view text, std::string_view caption, MessageBoxKind kind,
                   MessageBoxIcon icon, int default_button) {
  std::string line = "[message box";
  if (!caption.empty()) line += ": " + cp932_to_utf8(caption);
  line += "] " + cp932_to_utf8(text) + "\n";
  std::fputs(line.c_str(), stderr);
  return message_box_default_answer(kind, default_button);
}

int hl_choice_box(std::string_view text, std::string_view caption, const char* const*, int, int) {
  hl_message_box(text, caption, MessageBoxKind::Ok, MessageBoxIcon::None, 0);
  return -2;
}

int within(int v, int lo, int hi) {
  if (hi > 0) v = std::min(v, hi);
  return lo > 0 ? std::max(v, lo) : v;
}

void hl_set_window_size(int index, int width, int height) {
  if (!valid(index) || width <= 0 || height <= 0) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  w.desc.width = within(width, w.min_w, w.max_w);
  w.desc.height = within(height, w.min_h, w.max_h);
}

void hl_set_size_limits(int index, int min_w, int min_h, int max_w, int max_h) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  HeadlessWindow& w = hs().windows[index];
  w.min_w = std::max(min_w, 0), w.min_h = std::max(min_h, 0);
  w.max_w = std::max(max_w, 0), w.max_h = std::max(max_h, 0);
}

bool hl_set_fullscreen(int index, bool on) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  if (!hs().windows[index].exists) return false;
  hs().windows[index].fullscreen = on;
  return true;
}

void hl_set_maximised(int index, bool on) {
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  hs().windows[index].maximised = on;
}

bool hl_pointer_position(int& x, int& y) {
  std::lock_guard lock(hs().mutex);
  x = hs().pointer_x;
  y = hs().pointer_y;
  return hs().pointer_known;
}

constexpr Backend kHeadless = {
    "headless",
    hl_start,
    hl_stop,
    hl_ticks,
    hl_local_time,
    hl_sleep_ms,
    hl_frame_done,
    hl_desktop_metrics,
    hl_create_window,
    hl_destroy_window,
    hl_show_window,
    hl_raise_window,
    hl_set_caption,
    hl_present,
    hl_poll_event,
    hl_post_quit,
    hl_message_box,
    hl_set_window_size,
    hl_set_fullscreen,
    hl_set_maximised,
    hl_set_size_limits,
    hl_pointer_position,
    hl_sleep_until,
    hl_show_cursor,
    hl_choice_box,
};

}  // namespace

WindowDesc headless_window_desc(int index) {
  if (!valid(index)) return {};
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].desc;
}

bool headless_window_fullscreen(int index) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].fullscreen;
}

bool headless_window_maximised(int index) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].maximised;
}

const Backend& headless_backend() {
  return kHeadless;
}

uint32_t headless_frame_period(uint64_t frame_index) {
  // The pacer's 16.16 accumulator at 60 frames per second, from zero: period n is the whole
  // milliseconds the running sum crosses in frame n.
  constexpr uint64_t kStep = 65536000 / 60;
  return static_cast<uint32_t>(((frame_index + 1) * kStep >> 16) - (frame_index * kStep >> 16));
}

const HeadlessFrame& headless_last_frame(int index) {
  static const HeadlessFrame kNone;
  if (!valid(index)) return kNone;
  return hs().windows[index].frame;
}

bool headless_window_exists(int index) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].exists;
}

bool headless_window_shown(int index) {
  if (!valid(index)) return false;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].shown;
}

int headless_raise_count(int index) {
  if (!valid(index)) return 0;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].raise_count;
}

void headless_window_limits(int index, int& min_w, int& min_h, int& max_w, int& max_h) {
  min_w = min_h = max_w = max_h = 0;
  if (!valid(index)) return;
  std::lock_guard lock(hs().mutex);
  const HeadlessWindow& w = hs().windows[index];
  min_w = w.min_w, min_h = w.min_h, max_w = w.max_w, max_h = w.max_h;
}

int headless_present_count(int index) {
  if (!valid(index)) return 0;
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].present_count;
}

std::vector<PresentRect> headless_last_rects(int index) {
  if (!valid(index)) return {};
  std::lock_guard lock(hs().mutex);
  return hs().windows[index].last_rects;
}

void headless_keep_frames(bool keep) {
  std::lock_guard lock(hs().mutex);
  hs().keep_frames = keep;
}

bool headless_cursor_shown() {
  return !hs().cursor_hidden.load();
}

void headless_push_event(const Event& e) {
  std::lock_guard lock(hs().mutex);
  hs().events.push_back(e);
}

void headless_set_pointer(int x, int y) {
  std::lock_guard lock(hs().mutex);
  hs().pointer_known = true;
  hs().pointer_x = x;
  hs().pointer_y = y;
}

void headless_reset() {
  std::lock_guard lock(hs().mutex);
  hs().now = 0;
  hs().frames = 0;
  hs().paced = false;
  hs().cursor_hidden = false;
  hs().keep_frames = true;
  for (HeadlessWindow& w : hs().windows) w = HeadlessWindow{};
  hs().events.clear();
  hs().pointer_known = false;
}

}  // namespace zv::platform
