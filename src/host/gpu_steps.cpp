/*
 * Ties the character player driver to the renderer. Start-up loads the driver named in the user
 * settings. When that driver is available and allowed, it starts GPU mode on the software renderer
 * and creates the driver with a device whose draw_quad forwards quads to the active renderer.
 * Per-frame calls pass on pending time and measured frame intervals, and release_renderer tears it
 * all down.
 */
#include "host/gpu_steps.h"

#include "display/renderer_frame.h"
#include "movie/emote.h"
#include "platform/platform.h"
#include "script/project_config.h"
#include "storage/user_settings.h"

namespace zv {
namespace {

ZvEmoteDevice g_device{};
// The tick of the last frame measurement. It is set at device creation, so the first interval
// starts there.
uint32_t g_last_tick = 0;

// The driver's quads go to the renderer's current target (the layer's render texture).
int32_t device_draw_quad(void*, const ZvEmoteImage* image, const ZvEmoteVertex* v,
                         uint32_t blend_mode, uint32_t opacity) {
  // A missing or zero-sized image is refused with -1 before any texture view is built.
  if (!image || !v || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
  PixelBuffer texture;
  texture.width = image->width;
  texture.height = image->height;
  texture.pixels = const_cast<uint8_t*>(image->pixels);  // read only
  RenderVertex quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {v[i].x, v[i].y, v[i].u, v[i].v};
  QuadShading s;
  // An out-of-range blend mode falls back to 0, while opacity clamps: 300 becomes 255.
  s.blend_mode = static_cast<uint8_t>(blend_mode > 255 ? 0 : blend_mode);
  s.opacity = static_cast<uint8_t>(opacity > 255 ? 255 : opacity);
  return active_renderer().draw_quad(texture, quad, s);
}

}  // namespace

int load_optional_libraries() {
  install_emote_hooks();
  load_emote_library(user_settings().emote_driver);
  return 0;
}

int create_gpu_device() {
  if (!emote_available() || !user_settings().gpu_allowed) return 0;
  const ProjectConfig& c = project_config();
  select_renderer(software_renderer());
  // A negative result is fatal. A positive one means GPU mode was declined and CPU drawing stays.
  int r = start_gpu_mode(c.width, c.height);
  if (r < 0) return 1;
  if (r > 0) return 0;  // CPU mode stays; the fallback message was shown
  g_device = ZvEmoteDevice{};
  g_device.target_width = c.width;
  g_device.target_height = c.height;
  g_device.draw_quad = device_draw_quad;
  set_character_draw(draw_emote_layer);
  create_emote_driver(&g_device);
  g_last_tick = platform::ticks();
  return 0;
}

void gpu_frame_check() {
  emote_frame_check();
}

void gpu_before_pacer_wait() {
  emote_advance_pending();
}

void gpu_after_pacer_wait() {
  const uint32_t now = platform::ticks();
  // Unsigned subtraction keeps the interval right across tick wraparound: a last tick of
  // 0xFFFFFFFB and a current tick of 5 give 10.
  emote_note_frame_time(now - g_last_tick);
  g_last_tick = now;
}

void release_renderer() {
  release_all_emote();
  set_character_draw(nullptr);
  stop_gpu_mode();
  unload_emote_library();
}

}  // namespace zv
