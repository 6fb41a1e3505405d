// The operating-system services the engine uses, behind one narrow interface. Windowing, the
// clock, events and message boxes come from a backend (a table of routines): the desktop one
// (SDL2, src/platform/sdl) or the headless one (virtual clock, captured frames, answers on stderr).
// Instance locks, process launch and user folders are plain POSIX and shared by both backends.
//
// Texts passed in (captions, message-box texts) are CP932 like every text in the engine; the
// backends convert them at this boundary. File-system paths are UTF-8.
//
// Video calls (window and presentation routines, the event pump) must be made on the main
// thread; other threads post requests to it. The clock and message boxes may be used from any
// thread (a message box from another thread is shown modally all the same).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// ---------------------------------------------------------------------------------------------
// Backend records

struct LocalTime {
  int year = 0;
  int month = 0;    // 1-12
  int day = 0;      // 1-31
  int weekday = 0;  // 0 Sunday - 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

enum : int { kMaxWindows = 4 };

struct WindowDesc {
  std::string caption;  // CP932
  int width = 640;      // client size in pixels
  int height = 480;
  bool resizable = false;
  bool framed = true;  // false: a borderless popup window
  bool topmost = false;
};

enum class EventType : uint8_t {
  None,
  Quit,         // the application was asked to end (the quit message); `code` is the exit code
  Close,        // the close button of window `window`
  FocusGained,  // window `window`
  FocusLost,
  Resized,  // window `window` has client size x × y
  Exposed,  // window `window` needs its frame shown again
  KeyDown,  // `code`: the backend's key code (mapped to engine key codes by the input layer)
  KeyUp,
  MouseMove,  // x, y in client pixels
  MouseDown,  // `code`: button 1 left, 2 middle, 3 right
  MouseUp,
  Wheel,      // `code`: wheel steps, positive away from the user
  Minimized,  // window `window` was minimised / maximised / restored by the user
  Maximized,
  Restored,
  Drop,   // a file or folder was dropped on window `window`; `text` is its path (UTF-8)
  Moved,  // window `window` was moved to x, y (desktop pixels)
  // Input: pointer leaving, touch and joysticks.
  PointerLeave,  // the pointer left window `window`
  TouchDown,     // `code`: the finger's touch point (0 up); x, y in client pixels of `window`
  TouchMove,
  TouchUp,
  PadAdded,    // `code`: joystick slot 0-15
  PadRemoved,  // `code`: joystick slot
  PadAxis,     // `code`: slot; x: axis (0 stick across, 1 stick down, 4 left, 5 right trigger);
               // y: position -32768 to 32767
  PadButton,   // `code`: slot; x: button 0-31; y: 1 down, 0 up
};

struct Event {
  EventType type = EventType::None;
  int window = 0;
  int code = 0;
  int x = 0;
  int y = 0;
  std::string text;
};

// A changed part of a presented picture, in the picture's pixels.
struct PresentRect {
  int x = 0, y = 0, w = 0, h = 0;
};
// The most rectangles one present call takes; more are joined into one by the caller.
enum : int { kMaxPresentRects = 16 };

enum class MessageBoxKind : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxIcon : uint8_t { None, Info, Warning, Error };

// Answers of message_box, fixed values so that callers can store them.
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// The buttons of a message box kind, left to right, for every backend.
struct MessageBoxButton {
  int answer;
  const char* label;
};
struct MessageBoxButtons {
  const MessageBoxButton* buttons;
  int count;
};
MessageBoxButtons message_box_buttons(MessageBoxKind kind);
// The answer of the default button (a default outside the buttons is the first one).
int message_box_default_answer(MessageBoxKind kind, int default_button);

// The routines a backend provides. Window routines take the window index 0-3; a routine called
// for a window that does not exist does nothing (or returns false).
struct Backend {
  const char* name;
  // Brought up once before any other routine, taken down once at the end.
  bool (*start)();
  void (*stop)();

  // Clock: milliseconds since the backend started (wraps after 49.7 days like any u32 tick).
  uint32_t (*ticks)();
  LocalTime (*local_time)();
  void (*sleep_ms)(uint32_t ms);
  // Called once at the end of every frame; the headless clock advances by one frame period.
  void (*frame_done)();

  // Desktop size and refresh rate of the display the main window is on.
  void (*desktop_metrics)(int& width, int& height, int& refresh);

  // Windows.
  bool (*create_window)(int index, const WindowDesc& desc);
  void (*destroy_window)(int index);
  void (*show_window)(int index, bool show);
  void (*raise_window)(int index);
  void (*set_caption)(int index, std::string_view caption_cp932);
  // Shows a BGRA picture of the window's client size (rows top-down, stride in pixels) at the
  // client area's top-left. Only the `count` rectangles of `rects` changed since the last call
  // (at most kMaxPresentRects); count 0 sends the whole picture. A client area of another size
  // (a resize not yet handled) shows the part that fits, black elsewhere.
  void (*present)(int index, const uint32_t* pixels, int width, int height, int stride,
                  const PresentRect* rects, int count);

  // Events: takes the next pending event without waiting; false when none is pending.
  bool (*poll_event)(Event& out);
  // Posts the quit message; poll_event delivers it after the events queued before it.
  void (*post_quit)(int exit_code);

  // Modal message box; returns the chosen answer (headless: the default button).
  // default_button is 0 for the first button, 1 for the second and so on.
  int (*message_box)(std::string_view text_cp932, std::string_view caption_cp932,
                     MessageBoxKind kind, MessageBoxIcon icon, int default_button);

  // Window geometry: the client size; full screen on the desktop (no display mode change) or
  // back to the window; maximise (true) or restore (false). False when it could not be done.
  void (*set_window_size)(int index, int width, int height);
  bool (*set_fullscreen)(int index, bool on);
  void (*set_maximised)(int index, bool on);
  // Smallest and largest client size the user may give a resizable window by dragging its
  // frame (0 x 0: no limit on that side). set_window_size stays within them.
  void (*set_size_limits)(int index, int min_w, int min_h, int max_w, int max_h);

  // The pointer's position relative to the top-left corner of the display desktop_metrics
  // describes; false when it is not known (a backend may leave this routine out).
  bool (*pointer_position)(int& x, int& y);

  // Input: returns once the clock reads `tick` or later (the frame pacer's wait). The headless
  // clock moves straight there; the desktop one sleeps against the monotonic clock.
  void (*sleep_until)(uint32_t tick);
  // Input: shows or hides the mouse cursor over the engine's windows.
  void (*show_cursor)(bool show);
  // --- Developer support (the debug window) ---
  // A modal box with buttons the caller names (CP932 labels; an '&' before a letter marks its
  // access key and is not shown). Returns the chosen button's index, -1 when the box was
  // dismissed without a button (Escape, its close button), -2 when it cannot be shown (no
  // display): the text has then gone to stderr. A backend may leave this out (nullptr).
  int (*choice_box)(std::string_view text_cp932, std::string_view caption_cp932,
                    const char* const* labels_cp932, int count, int default_button);
};

// The backend in use. Until one is set, the headless backend serves (so message boxes from
// tests and tools always have somewhere to go).
const Backend& backend();
void set_backend(const Backend& b);
const Backend& headless_backend();

// Shorthands for the common calls.
inline uint32_t ticks() {
  return backend().ticks();
}
inline LocalTime local_time() {
  return backend().local_time();
}
inline void sleep_ms(uint32_t ms) {
  backend().sleep_ms(ms);
}
// A message box with one OK button; the usual form for host, storage and renderer failures.
inline int message_box(std::string_view text_cp932, std::string_view caption_cp932 = {},
                       MessageBoxIcon icon = MessageBoxIcon::Error) {
  return backend().message_box(text_cp932, caption_cp932, MessageBoxKind::Ok, icon, 0);
}

// ---------------------------------------------------------------------------------------------
// Headless specifics

// The headless frame period of frames the pacer did not wait for: the pacer's own periods at 60
// frames per second from a zero accumulator (16, 17, 16, 17, 17, 16, ... ms, 199 ms every 12
// frames), so a headless run reads the ticks a real 60 fps run would.
uint32_t headless_frame_period(uint64_t frame_index);

// ---------------------------------------------------------------------------------------------
// Instance locks: named, process-wide, released automatically when the process ends. Built on
// abstract Unix-domain sockets; the holder also listens on the socket, so another process can
// ask it to raise its window.

struct InstanceLock {
  int fd = -1;
  bool held() const { return fd >= 0; }
};

// Tries to take the lock `name` (any bytes; long names are shortened with a hash). Returns an
// unheld lock when another process (or this one) holds it or the socket cannot be made.
InstanceLock acquire_instance_lock(std::string_view name);
void release_instance_lock(InstanceLock& lock);
// Asks the holder of `name` to bring its window forward; false when nobody holds it.
bool ask_holder_to_raise(std::string_view name);
// Takes the pending raise requests sent to a held lock; true when at least one was waiting.
// Never blocks.
bool take_raise_request(InstanceLock& lock);

// ---------------------------------------------------------------------------------------------
// Process launch: an argument vector, never a shell. The child inherits the environment and
// the current directory (unless `cwd` is given). Returns the child's pid, or -1.
int launch_process(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd = {});
// Waits for a child started by launch_process; returns its exit status (or 128 + signal),
// -1 on error.
int wait_process(int pid);

// ---------------------------------------------------------------------------------------------
// Paths and user folders (UTF-8, each ending in '/'); XDG rules with the usual fall-backs.

std::string executable_path();  // /proc/self/exe resolved
std::string config_home();      // $XDG_CONFIG_HOME or ~/.config
std::string data_home();        // $XDG_DATA_HOME or ~/.local/share
std::string documents_dir();    // xdg-user-dirs DOCUMENTS, else ~/Documents
int processor_count();
// Physical memory in bytes: total and available now. False when the system does not say.
bool memory_status(int64_t& total, int64_t& available);

// ---------------------------------------------------------------------------------------------
// Local files (UTF-8 paths) for the engine's own reads and writes outside the resource loader.

struct ReadFile {
  int fd = -1;
  uint64_t size = 0;  // at opening
};
bool open_read_file(const std::string& path, ReadFile& file);
// Exactly `length` bytes at `offset`; false at the end of the file or on an error.
bool read_file_at(const ReadFile& file, uint64_t offset, void* buffer, size_t length);
void close_read_file(ReadFile& file);
// Writes a whole file through a temporary file in the same folder, flushed to the disk before a
// rename, so a failed or interrupted write leaves the old file as it was. On failure errno says
// why.
bool write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace zv::platform
