/*
 * Holds the four window records with their state bytes and ties each record to a frame layer and a
 * display node of the layer tree. Start-up runs create_window_records, then allocate_main_frame or
 * allocate_window_surface, then create_window to make the platform window. Each frame,
 * compose_windows takes dropped files and composes every window whose state is 1 and that has both
 * a display node and a surface. Frame layers are shared by reference count, so free_surface
 * releases the pixels only with the last reference.
 */
#include "display/windows.h"

#include <algorithm>

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "display/present.h"
#include "display/renderer_frame.h"
#include "display/window_events.h"
#include "graphics/layers/compose.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/pixel_report.h"
#include "platform/platform.h"
#include "script/arguments.h"

namespace zv {

namespace {

WindowRecord g_windows[kWindowCount];
int8_t g_states[kWindowCount];

// Installed as the display detach hook, so a node leaving the tree stops being referenced; several
// records may show one node, hence the loop over all of them.
void detach_from_windows(ObjectNode* node) {
  for (WindowRecord& w : g_windows)
    if (w.display == node) w.display = nullptr;
}

void free_surface(WindowRecord& w) {
  if (!w.surface) return;
  // A surface can also be held by a node through share_layer, so its image and effect buffer go
  // only when the count reaches zero; the record's pointer is cleared either way.
  if (--w.surface->ref_count == 0) {
    free_pixels(w.surface->image);
    free_pixels(w.surface->effect_buffer);
    delete w.surface;
  }
  w.surface = nullptr;
}

// Window 0 shows "W0" once the layer tree exists.
void find_main_display(WindowRecord& w) {
  // Only window 0 searches, and only until it has a display; while the layer tree has no root the
  // lookup simply repeats on later composes.
  if (w.index != 0 || w.display) return;
  ObjectNode* root = object_tree(TreeKind::Layers).root;
  if (!root) return;
  if (ObjectNode* node = find_node(root, "W0", FindMode::Exact, true)) set_window_display(w, node);
}

}  // namespace

WindowRecord& window_record(int index) {
  // index & 3 wraps any index into the four records instead of range-checking it: 5 gives record 1
  // and -1 gives record 3.
  return g_windows[index & 3];
}

int8_t& window_state(int index) {
  return g_states[index & 3];
}

int create_window_records() {
  install_layer_payloads();
  register_compose_jobs();
  install_window_event_variables();
  set_display_detach(detach_from_windows);
  for (int i = 0; i < kWindowCount; ++i) {
    // Surfaces from an earlier run are released first, so calling this twice does not keep old
    // frame layers.
    free_surface(g_windows[i]);
    g_windows[i] = WindowRecord{};
    g_windows[i].index = i;
    g_windows[i].maximise_permitted = i == 0 ? 1 : 0;
    g_states[i] = 0;
  }
  return 0;
}

bool allocate_window_surface(WindowRecord& w) {
  // free_surface runs first, so on any failure below the record is left with no surface.
  free_surface(w);
  Layer* l = create_layer(nullptr);
  if (!l) return false;
  if (PixelAlloc r = alloc_pixels(l->image, w.screen_width, w.screen_height); !r) {
    report_pixel_alloc(r.status, {}, w.screen_width, w.screen_height);
    delete l;
    return false;
  }
  l->width = l->image_width = w.screen_width;
  l->height = l->image_height = w.screen_height;
  layer_picture_changed(*l);
  w.surface = l;
  // The view covers the whole frame: a 640x480 screen gives {0, 0, 640, 480}.
  w.view[0] = w.view[1] = 0;
  w.view[2] = w.screen_width;
  w.view[3] = w.screen_height;
  return true;
}

int allocate_main_frame(int width, int height) {
  WindowRecord& w = g_windows[0];
  w.screen_width = width;
  w.screen_height = height;
  set_range_screen_size(width, height);  // script arguments checked against the screen
  return allocate_window_surface(w) ? 0 : 1;
}

bool create_window(WindowRecord& w, const WindowSetup& setup) {
  // An existing surface is kept rather than reallocated; a zero or negative screen size refuses
  // before anything is made.
  if (w.screen_width <= 0 || w.screen_height <= 0) return false;
  if (!w.surface && !allocate_window_surface(w)) return false;
  platform::WindowDesc desc;
  desc.caption = setup.title;
  desc.width = w.screen_width;
  desc.height = w.screen_height;
  // Only the main window can be resizable and sub-windows are always framed, so these setup flags
  // matter for window 0 alone.
  desc.resizable = w.index == 0 && setup.resizable;
  desc.framed = w.index != 0 || setup.framed;
  desc.topmost = setup.topmost;
  int dw = 0, dh = 0, refresh = 0;
  platform::backend().desktop_metrics(dw, dh, refresh);
  if (w.index == 0) {
    Size2 client = initial_client_size(w.screen_width, w.screen_height, dw, dh);
    desc.width = client.width;
    desc.height = client.height;
  }
  if (!platform::backend().create_window(w.index, desc)) return false;
  w.title = setup.title.substr(0, 128);
  w.created = true;
  window_state(w.index) = 1;
  // The display geometry is filled first, then the present size and resize limits are recomputed.
  if (w.index == 0) {
    DisplayGeometry& g = display_geometry();
    g.monitor_w = dw;
    g.monitor_h = dh;
    g.client_w = desc.width;
    g.client_h = desc.height;
    g.resizable = desc.resizable;
    recompute_present_size();
    update_size_limits();
  }
  return true;
}

void close_window(WindowRecord& w) {
  // The backend is asked to destroy only a window that exists; the state becomes -1 even for one
  // never made.
  if (window_state(w.index) == 1) platform::backend().destroy_window(w.index);
  window_state(w.index) = -1;
  w.created = false;
}

void set_window_display(WindowRecord& w, ObjectNode* node) {
  if (w.display) {
    if (Layer* old = node_layer(w.display)) {
      bool shown_elsewhere = false;
      // The old layer stays marked as a display while another record still shows the same node.
      for (const WindowRecord& o : g_windows)
        if (&o != &w && o.display == w.display) shown_elsewhere = true;
      if (!shown_elsewhere) old->is_display = 0;
    }
  }
  w.display = node;
  if (!node) return;
  if (!node->payload && w.surface) share_layer(node, w.surface);
  if (Layer* l = node_layer(node)) {
    l->is_display = 1;
    // The whole frame is drawn the first time it is shown.
    l->full_repaint = 1;
    // The damage rectangle is inclusive: a 640x480 layer gives {0, 0, 639, 479}.
    Rect all{0, 0, l->width - 1LL, l->height - 1LL};
    add_damage(node, all);
  }
}

int compose_window(WindowRecord& w) {
  // Returned whenever nothing is composed, so the caller still sees a stop request.
  const int stop = stop_requested() ? 1 : 0;
  find_main_display(w);
  if (window_state(w.index) != 1 || !w.display || !w.surface) return stop;
  // GPU mode draws the texture layers first; its canvas is then composed like any layer.
  if (w.index == 0) render_gpu_frame_if_changed();
  Layer* l = node_layer(w.display);
  if (!l || !l->visible || !l->presented) return stop;
  w.composed = 1;
  // A compose failure gives -1 whatever the stop flag says.
  return compose_display_node(w.display, static_cast<int64_t>(engine().frame_count)) == 0 ? 0 : -1;
}

int compose_windows() {
  take_dropped_files();
  for (WindowRecord& w : g_windows)
    if (compose_window(w) < 0) return -1;
  return 0;
}

void reset_windows() {
  for (int i = 0; i < kWindowCount; ++i) {
    free_surface(g_windows[i]);
    // Unlike start-up, maximise_permitted is not set again, so window 0 returns to the struct
    // default of 0; platform windows are left alone.
    g_windows[i] = WindowRecord{};
    g_windows[i].index = i;
    g_states[i] = 0;
  }
}

void destroy_windows() {
  // Every platform slot is destroyed regardless of window_state.
  for (int i = 0; i < platform::kMaxWindows; ++i) platform::backend().destroy_window(i);
}

}  // namespace zv
