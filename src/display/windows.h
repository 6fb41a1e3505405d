// The four window records (0 the main window, 1 to 3 sub-windows), each showing one group node
// of the layer tree whose layer's image is the window's frame.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct ObjectNode;
struct Layer;

inline constexpr int kWindowCount = 4;

enum class CloseMode : uint8_t {
  RequestOnly = 0,  // the close button only raises the script's close request
  Ask = 1,          // ask before quitting
  Quit = 2,         // quit at once
  CloseWindow = 3,  // close this sub-window only
};

struct WindowRecord {
  int32_t index = 0;
  int32_t x = 0, y = 0;  // requested screen position of a sub-window
  int32_t screen_width = 0, screen_height = 0;
  int32_t alpha = 256;
  uint8_t visible = 1;
  uint8_t class_registered = 0;
  CloseMode close_mode = CloseMode::Ask;
  uint8_t maximise_permitted = 0;
  uint8_t minimise_permitted = 1;
  std::string title;              // CP932, at most 128 bytes
  ObjectNode* display = nullptr;  // the display node; its layer's image is the frame
  Layer* surface = nullptr;       // the frame layer made at window creation
  std::string menu_name;
  int32_t view[4] = {0, 0, 0, 0};
  bool created = false;  // the platform window exists
  uint8_t active = 0;
  int32_t pointer_x = 0, pointer_y = 0;
  uint8_t pointer_outside = 0, pointer_outside_view = 0;
  uint8_t wake_on_move = 1, wake_on_button = 1, wake_on_wheel = 1;
  uint8_t idle_running = 0;
  uint32_t idle_start = 0;
  uint8_t composed = 0;  // composed in this frame
  uint8_t painted = 0;   // a repaint was requested; cleared by the next black clear
};

WindowRecord& window_record(int index);
// 1 when the window exists, -1 after it was closed, 0 before it was made.
int8_t& window_state(int index);

// Start-up: the four records with their defaults (sub-windows visible, maximise allowed for the
// main window only). Returns 0.
int create_window_records();
// Window 0's frame: a layer of the logical screen size, shown once the layer tree's "W0" exists.
// Returns 0, or 1 after a report.
int allocate_main_frame(int width, int height);
// Gives a window a frame layer of its screen size. Returns false after a report.
bool allocate_window_surface(WindowRecord& w);

struct WindowSetup {
  std::string title;  // CP932
  bool framed = true;
  bool resizable = false;
  bool topmost = false;
};
// Creates the platform window of a record with its frame surface. The main window's client area
// is initial_client_size of its screen on the desktop (half a screen that does not fit); it sets
// up the display geometry. False after a failure
// (start-up then shows "ウィンドウが生成できませんでした。").
bool create_window(WindowRecord& w, const WindowSetup& setup);
// Closes a window: its state becomes -1 and the platform window goes.
void close_window(WindowRecord& w);

// Makes `node` the window's display node (window 0 finds "W0" by itself). The node takes the
// window's frame layer when it has none.
void set_window_display(WindowRecord& w, ObjectNode* node);

// Composes one window for this frame: 0, the stop flag, or -1 on failure.
int compose_window(WindowRecord& w);
// Frame step: composes windows 0 to 3; 0 or -1.
int compose_windows();

// Forgets the windows and their frames (shutdown, tests).
void reset_windows();
// Shutdown: the platform windows that are still open.
void destroy_windows();

}  // namespace zv
