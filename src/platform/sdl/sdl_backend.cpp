// The desktop backend: SDL2 windows shown through their window surfaces (only the changed
// rectangles are copied and sent), SDL's clock, events and message boxes. Video routines run on
// the main thread only (see platform.h).
#include "platform/sdl/sdl_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/cp932.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_calls.h"
#include "platform/sdl/surface_copy.h"

namespace zv::platform {
namespace {

struct SdlWindow {
  SDL_Window* window = nullptr;
  // The surface the last picture went to and that picture's size. A new surface (after a
  // resize SDL makes one) or another picture size starts with a whole copy.
  SDL_Surface* surface = nullptr;
  int shown_w = 0, shown_h = 0;
  bool stale = true;
};

std::array<SdlWindow, kMaxWindows> g_windows;
std::atomic<int> g_quit_code{0};
// The clock's zero on the monotonic clock: ticks and the pacer's waits share it.
uint64_t g_epoch_ns = 0;

// Game controllers in the engine's 16 joystick slots, by SDL instance id; fingers in touch
// points, by SDL finger id.
constexpr int kPadSlots = 16;
std::array<SDL_GameController*, kPadSlots> g_pads{};
std::array<SDL_JoystickID, kPadSlots> g_pad_ids{};
constexpr int kFingerSlots = 16;
std::array<SDL_FingerID, kFingerSlots> g_fingers{};
std::array<bool, kFingerSlots> g_finger_used{};

bool valid(int index) {
  return index >= 0 && index < kMaxWindows && g_windows[index].window;
}

int index_of(uint32_t window_id) {
  SDL_Window* w = SDL_GetWindowFromID(window_id);
  for (int i = 0; i < kMaxWindows; ++i) {
    if (g_windows[i].window && g_windows[i].window == w) return i;
  }
  return 0;
}

bool sdl_start() {
  if (!load_sdl_library()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Where both exist, X11 first: window placement and sizing behave as the engine expects.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Touch arrives as touch only: no mouse clicks made up from fingers, nor the reverse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  g_epoch_ns = monotonic_ns();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // Without controller support the engine simply sees no joystick.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // On X11 the window surface is an image the server reads (shared memory where it can), in
  // our byte order. Without this SDL would put an OpenGL texture behind the surface: the window
  // made again with a GL context and, without a GPU, a software rasteriser, for nothing. Other
  // drivers (Wayland) have only that way.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return true;
}

void sdl_destroy_window(int index);

void sdl_stop() {
  for (int i = 0; i < kMaxWindows; ++i) sdl_destroy_window(i);
  for (SDL_GameController*& c : g_pads) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }
  SDL_Quit();
}

uint64_t elapsed_ms() {
  return (monotonic_ns() - g_epoch_ns) / 1000000u;
}

uint32_t sdl_ticks() {
  return static_cast<uint32_t>(elapsed_ms());
}

void sdl_show_cursor(bool show) {
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// An absolute wait on the monotonic clock, to the nanosecond the tick begins: no rounding of a
// relative sleep, no drift from the time spent getting here.
void sdl_sleep_until(uint32_t tick) {
  const uint64_t now = elapsed_ms();
  const int32_t ahead = static_cast<int32_t>(tick - static_cast<uint32_t>(now));
  if (ahead <= 0) return;
  sleep_until_ns(g_epoch_ns + (now + static_cast<uint64_t>(ahead)) * 1000000u);
}

LocalTime sdl_local_time() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.weekday = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return out;
}

void sdl_sleep_ms(uint32_t ms) {
  SDL_Delay(ms);
}

void sdl_frame_done() {}

void sdl_desktop_metrics(int& width, int& height, int& refresh) {
  SDL_DisplayMode mode;
  int display = valid(0) ? SDL_GetWindowDisplayIndex(g_windows[0].window) : 0;
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
    width = 1920, height = 1080, refresh = 60;
    return;
  }
  width = mode.w;
  height = mode.h;
  refresh = mode.refresh_rate;
}

bool sdl_create_window(int index, const WindowDesc& desc) {
  if (index < 0 || index >= kMaxWindows || g_windows[index].window) return false;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!desc.framed) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  std::string title = cp932_to_utf8(desc.caption);
  SdlWindow& w = g_windows[index];
  w.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              desc.width, desc.height, flags);
  if (!w.window) return false;
  // No renderer: the window surface is what the frames go to.
  w.stale = true;
  return true;
}

void sdl_destroy_window(int index) {
  if (index < 0 || index >= kMaxWindows) return;
  SdlWindow& w = g_windows[index];
  if (w.window) SDL_DestroyWindow(w.window);
  w = SdlWindow{};
}

void sdl_show_window(int index, bool show) {
  if (!valid(index)) return;
  if (show) {
    SDL_ShowWindow(g_windows[index].window);
  } else {
    SDL_HideWindow(g_windows[index].window);
  }
}

void sdl_raise_window(int index) {
  if (!valid(index)) return;
  SDL_Window* w = g_windows[index].window;
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  SDL_RaiseWindow(w);
}

void sdl_set_caption(int index, std::string_view caption) {
  if (!valid(index)) return;
  SDL_SetWindowTitle(g_windows[index].window, cp932_to_utf8(caption).c_str());
}

void present_whole(SdlWindow& w, SDL_Surface* s, const uint32_t* pixels, int width, int height,
                   int stride) {
  copy_to_surface(s, pixels, width, height, stride, PresentRect{0, 0, width, height});
  clear_outside(s, width, height);
  SDL_UpdateWindowSurface(w.window);
}

void sdl_present(int index, const uint32_t* pixels, int width, int height, int stride,
                 const PresentRect* rects, int count) {
  if (!valid(index) || !pixels || width <= 0 || height <= 0 || stride < width) return;
  SdlWindow& w = g_windows[index];
  // Cheap when nothing changed; after a resize SDL makes a surface of the new size.
  SDL_Surface* s = SDL_GetWindowSurface(w.window);
  if (!s) return;
  const bool whole = w.stale || s != w.surface || width != w.shown_w || height != w.shown_h ||
                     s->w != width || s->h != height || count <= 0 || !rects;
  w.surface = s;
  w.shown_w = width, w.shown_h = height;
  w.stale = false;
  if (whole) {
    present_whole(w, s, pixels, width, height, stride);
    return;
  }
  std::array<SDL_Rect, kMaxPresentRects> sent;
  int n = 0;
  for (int i = 0; i < count && i < kMaxPresentRects; ++i) {
    SDL_Rect d = copy_to_surface(s, pixels, width, height, stride, rects[i]);
    if (d.w > 0 && d.h > 0) sent[n++] = d;
  }
  if (count > kMaxPresentRects) {
    present_whole(w, s, pixels, width, height, stride);
    return;
  }
  if (n > 0) SDL_UpdateWindowSurfaceRects(w.window, sent.data(), n);
}

int finger_slot(SDL_FingerID id, bool take) {
  for (int i = 0; i < kFingerSlots; ++i) {
    if (g_finger_used[i] && g_fingers[i] == id) return i;
  }
  if (!take) return -1;
  for (int i = 0; i < kFingerSlots; ++i) {
    if (!g_finger_used[i]) {
      g_finger_used[i] = true;
      g_fingers[i] = id;
      return i;
    }
  }
  return -1;
}

bool translate_finger(const SDL_TouchFingerEvent& f, uint32_t type, Event& out) {
  const int slot = finger_slot(f.fingerId, type == SDL_FINGERDOWN);
  if (slot < 0) return false;
  if (type == SDL_FINGERUP) g_finger_used[slot] = false;
  out.type = type == SDL_FINGERDOWN ? EventType::TouchDown
             : type == SDL_FINGERUP ? EventType::TouchUp
                                    : EventType::TouchMove;
  out.window = index_of(f.windowID);
  out.code = slot;
  int w = 0, h = 0;
  if (valid(out.window)) SDL_GetWindowSize(g_windows[out.window].window, &w, &h);
  out.x = static_cast<int>(f.x * static_cast<float>(w));
  out.y = static_cast<int>(f.y * static_cast<float>(h));
  return true;
}

int pad_slot(SDL_JoystickID id) {
  for (int i = 0; i < kPadSlots; ++i) {
    if (g_pads[i] && g_pad_ids[i] == id) return i;
  }
  return -1;
}

// A controller plugged in takes the first free slot; one pulled out frees its slot.
bool translate_pad(const SDL_Event& e, Event& out) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    int slot = 0;
    while (slot < kPadSlots && g_pads[slot]) ++slot;
    if (slot == kPadSlots) return false;
    SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
    if (!c) return false;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (pad_slot(id) >= 0) {  // already open (added twice at start-up)
      SDL_GameControllerClose(c);
      return false;
    }
    g_pads[slot] = c;
    g_pad_ids[slot] = id;
    out.type = EventType::PadAdded;
    out.code = slot;
    return true;
  }
  const SDL_JoystickID id = e.type == SDL_CONTROLLERDEVICEREMOVED ? e.cdevice.which
                            : e.type == SDL_CONTROLLERAXISMOTION  ? e.caxis.which
                                                                  : e.cbutton.which;
  const int slot = pad_slot(id);
  if (slot < 0) return false;
  out.code = slot;
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    SDL_GameControllerClose(g_pads[slot]);
    g_pads[slot] = nullptr;
    out.type = EventType::PadRemoved;
  } else if (e.type == SDL_CONTROLLERAXISMOTION) {
    out.type = EventType::PadAxis;
    out.x = e.caxis.axis;
    out.y = e.caxis.value;
  } else {
    out.type = EventType::PadButton;
    out.x = e.cbutton.button;
    out.y = e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0;
  }
  return true;
}

bool translate(const SDL_Event& e, Event& out) {
  out = Event{};
  switch (e.type) {
    case SDL_QUIT:
      out.type = EventType::Quit;
      out.code = g_quit_code.load();
      return true;
    case SDL_WINDOWEVENT:
      out.window = index_of(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.type = EventType::Close;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.type = EventType::FocusGained;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.type = EventType::FocusLost;
          return true;
        case SDL_WINDOWEVENT_LEAVE:
          out.type = EventType::PointerLeave;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out.type = EventType::Exposed;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          out.type = EventType::Minimized;
          return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
          out.type = EventType::Maximized;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          out.type = EventType::Restored;
          return true;
        case SDL_WINDOWEVENT_MOVED:
          out.type = EventType::Moved;
          out.x = e.window.data1;
          out.y = e.window.data2;
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          g_windows[out.window].stale = true;
          out.type = EventType::Resized;
          out.x = e.window.data1;
          out.y = e.window.data2;
          return true;
        default:
          return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      out.window = index_of(e.key.windowID);
      out.code = e.key.keysym.scancode;
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      out.type = EventType::MouseMove;
      out.window = index_of(e.motion.windowID);
      out.x = e.motion.x;
      out.y = e.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
      out.window = index_of(e.button.windowID);
      out.code = e.button.button;
      out.x = e.button.x;
      out.y = e.button.y;
      return true;
    case SDL_DROPFILE:
      out.type = EventType::Drop;
      out.window = index_of(e.drop.windowID);
      if (e.drop.file) {
        out.text = e.drop.file;
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_MOUSEWHEEL:
      out.type = EventType::Wheel;
      out.window = index_of(e.wheel.windowID);
      out.code = e.wheel.y;
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      return translate_finger(e.tfinger, e.type, out);
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return translate_pad(e, out);
    default:
      return false;
  }
}

bool sdl_poll_event(Event& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (translate(e, out)) return true;
  }
  return false;
}

void sdl_post_quit(int exit_code) {
  g_quit_code.store(exit_code);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

int sdl_message_box(std::string_view text, std::string_view caption, MessageBoxKind kind,
                    MessageBoxIcon icon, int default_button) {
  MessageBoxButtons b = message_box_buttons(kind);
  const MessageBoxButton* buttons = b.buttons;
  const int count = b.count;
  if (default_button < 0 || default_button >= count) default_button = 0;
  SDL_MessageBoxButtonData data[3];
  for (int i = 0; i < count; ++i) {
    data[i].flags = i == default_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    data[i].buttonid = buttons[i].answer;
    data[i].text = buttons[i].label;
  }
  std::string title = cp932_to_utf8(caption);
  std::string message = cp932_to_utf8(text);
  SDL_MessageBoxData box{};
  box.flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
              : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
  box.window = nullptr;
  box.title = title.c_str();
  box.message = message.c_str();
  box.numbuttons = count;
  box.buttons = data;
  int chosen = -1;
  if (!load_sdl_library() || SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) {
    // No way to show it: the text must not be lost.
    headless_backend().message_box(text, caption, kind, icon, default_button);
    return buttons[default_button].answer;
  }
  return chosen;
}

// SDL's boxes have no access keys: the '&' that marks one is dropped from the label.
std::string button_label(const char* label_cp932) {
  std::string s;
  for (const char* p = label_cp932; *p; ++p) {
    size_t n = cp932_char_len(p);
    if (n == 1 && *p == '&' && p[1] && p[1] != '&') continue;
    s.append(p, n);
    p += n - 1;
  }
  return cp932_to_utf8(s);
}

int sdl_choice_box(std::string_view text, std::string_view caption, const char* const* labels,
                   int count, int default_button) {
  constexpr int kMaxButtons = 8;
  if (count < 1 || count > kMaxButtons) return -2;
  std::string names[kMaxButtons];
  SDL_MessageBoxButtonData data[kMaxButtons];
  for (int i = 0; i < count; ++i) {
    names[i] = button_label(labels[i]);
    data[i].flags = i == default_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    data[i].buttonid = i;
    data[i].text = names[i].c_str();
  }
  std::string title = cp932_to_utf8(caption);
  std::string message = cp932_to_utf8(text);
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = valid(0) ? g_windows[0].window : nullptr;
  box.title = title.c_str();
  box.message = message.c_str();
  box.numbuttons = count;
  box.buttons = data;
  int chosen = -1;
  if (!load_sdl_library() || SDL_ShowMessageBox(&box, &chosen) != 0) {
    headless_backend().message_box(text, caption, MessageBoxKind::Ok, MessageBoxIcon::None, 0);
    return -2;
  }
  return chosen >= 0 && chosen < count ? chosen : -1;
}

void sdl_set_window_size(int index, int width, int height) {
  if (!valid(index) || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(g_windows[index].window, width, height);
  // Some drivers change the size without an event; the next frame goes out whole.
  g_windows[index].stale = true;
}

bool sdl_set_fullscreen(int index, bool on) {
  if (!valid(index)) return false;
  return SDL_SetWindowFullscreen(g_windows[index].window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) ==
         0;
}

void sdl_set_maximised(int index, bool on) {
  if (!valid(index)) return;
  if (on) {
    SDL_MaximizeWindow(g_windows[index].window);
  } else {
    SDL_RestoreWindow(g_windows[index].window);
  }
}

void sdl_set_size_limits(int index, int min_w, int min_h, int max_w, int max_h) {
  if (!valid(index)) return;
  SDL_Window* w = g_windows[index].window;
  // SDL takes only positive limits and refuses a minimum above the maximum in force: open the
  // maximum first. SDL keeps the current size inside the limits it is given.
  constexpr int kNone = 32767;
  SDL_SetWindowMaximumSize(w, kNone, kNone);
  SDL_SetWindowMinimumSize(w, std::max(min_w, 1), std::max(min_h, 1));
  SDL_SetWindowMaximumSize(w, max_w > 0 ? std::max(max_w, min_w) : kNone,
                           max_h > 0 ? std::max(max_h, min_h) : kNone);
}

// Global pointer position made relative to the display the main window is on.
bool sdl_pointer_position(int& x, int& y) {
  SDL_GetGlobalMouseState(&x, &y);
  SDL_Rect bounds;
  int display = valid(0) ? SDL_GetWindowDisplayIndex(g_windows[0].window) : 0;
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
    x -= bounds.x;
    y -= bounds.y;
  }
  return true;
}

constexpr Backend kSdl = {
    "sdl",
    sdl_start,
    sdl_stop,
    sdl_ticks,
    sdl_local_time,
    sdl_sleep_ms,
    sdl_frame_done,
    sdl_desktop_metrics,
    sdl_create_window,
    sdl_destroy_window,
    sdl_show_window,
    sdl_raise_window,
    sdl_set_caption,
    sdl_present,
    sdl_poll_event,
    sdl_post_quit,
    sdl_message_box,
    sdl_set_window_size,
    sdl_set_fullscreen,
    sdl_set_maximised,
    sdl_set_size_limits,
    sdl_pointer_position,
    sdl_sleep_until,
    sdl_show_cursor,
    sdl_choice_box,
};

}  // namespace

const Backend& sdl_backend() {
  return kSdl;
}

}  // namespace zv::platform
