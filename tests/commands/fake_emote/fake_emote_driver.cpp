// A character player driver for the tests, built as a shared library. A character file is
// "FAKE", a width and a height byte, then width x height BGRA texels. Drawing puts the texture,
// doubled in size and scaled by the player's scale, with its top-left texel centre on the
// device's origin. The green byte of every texel becomes value1 x 255 and the blue byte shows
// whether the player was ever advanced (255) or not (0), so a picture tells what reached it.
// Extra entries (fake_*) let a test read what the engine called.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "movie/emote_driver_abi.h"

namespace {

struct FakePlayer {
  int w = 0, h = 0;
  std::vector<uint8_t> texels;
  float value[3] = {};
  float offset_x = 0, offset_y = 0, scale = 1, rotation = 0;
  float advanced = 0;  // sixtieths
  bool changed = false;
  std::string last_motion;
  std::string variables;  // "name=value@time;" for every call
  int transforms = 0;
  int resets = 0;
};

const ZvEmoteDevice* g_device = nullptr;
int g_live = 0;
int g_drivers = 0;
FakePlayer* g_last = nullptr;

}  // namespace

extern "C" {

void* zvemote_create_driver(const ZvEmoteDevice* device) {
  g_device = device;
  ++g_drivers;
  return &g_device;
}
void zvemote_start_driver(void*, int32_t) {}
void zvemote_release_driver(void*) {
  --g_drivers;
  g_device = nullptr;
}

void zvemote_load(void*, const uint8_t* bytes, uint32_t count, void** player) {
  *player = nullptr;
  if (count < 6 || std::memcmp(bytes, "FAKE", 4) != 0) return;
  auto* p = new FakePlayer;
  p->w = bytes[4];
  p->h = bytes[5];
  const size_t n = static_cast<size_t>(p->w) * p->h * 4;
  if (p->w == 0 || p->h == 0 || count - 6 < n) {
    delete p;
    return;
  }
  p->texels.assign(bytes + 6, bytes + 6 + n);
  ++g_live;
  g_last = p;
  *player = p;
}

void zvemote_free(void* player) {
  auto* p = static_cast<FakePlayer*>(player);
  if (p == g_last) g_last = nullptr;
  delete p;
  --g_live;
}

void zvemote_show(void*) {}
void zvemote_set_value1(void* p, float v) {
  static_cast<FakePlayer*>(p)->value[0] = v;
}
void zvemote_set_value2(void* p, float v) {
  static_cast<FakePlayer*>(p)->value[1] = v;
}
void zvemote_set_value3(void* p, float v) {
  static_cast<FakePlayer*>(p)->value[2] = v;
}
void zvemote_set_offset(void* p, float x, float y) {
  static_cast<FakePlayer*>(p)->offset_x = x;
  static_cast<FakePlayer*>(p)->offset_y = y;
}
void zvemote_set_scale(void* p, float s) {
  static_cast<FakePlayer*>(p)->scale = s;
}
void zvemote_set_rotation(void* p, float r) {
  static_cast<FakePlayer*>(p)->rotation = r;
}
void zvemote_set_variable(void* p, const char* name, float value, float time) {
  auto* f = static_cast<FakePlayer*>(p);
  f->variables += std::string(name) + "=" + std::to_string(std::lround(value * 100)) + "@" +
                  std::to_string(std::lround(time * 100)) + ";";
}
void zvemote_set_transform(void* p, float, float, float, float, float) {
  ++static_cast<FakePlayer*>(p)->transforms;
}
void zvemote_clear_transform(void* p) {
  --static_cast<FakePlayer*>(p)->transforms;
}
void zvemote_play_main(void* p, const char* name, int32_t) {
  static_cast<FakePlayer*>(p)->last_motion = std::string("main:") + name;
}
void zvemote_play(void* p, const char* name) {
  static_cast<FakePlayer*>(p)->last_motion = name;
}
void zvemote_reset(void* p) {
  ++static_cast<FakePlayer*>(p)->resets;
}
void zvemote_advance(void* p, float sixtieths) {
  auto* f = static_cast<FakePlayer*>(p);
  f->advanced += sixtieths;
  f->changed = true;
}
uint8_t zvemote_changed(void* p) {
  auto* f = static_cast<FakePlayer*>(p);
  const bool c = f->changed;
  f->changed = false;
  return c ? 1 : 0;
}
uint8_t zvemote_changed_named(void*, const char*) {
  return 0;
}

void zvemote_draw(void* player) {
  auto* p = static_cast<FakePlayer*>(player);
  if (!g_device) return;
  std::vector<uint8_t> tex = p->texels;
  for (size_t i = 0; i < tex.size(); i += 4) {
    tex[i] = p->advanced > 0 ? 255 : 0;
    tex[i + 1] = static_cast<uint8_t>(std::lround(p->value[0] * 255));
  }
  ZvEmoteImage image{tex.data(), p->w, p->h};
  const float x = g_device->origin_x - 0.5f, y = g_device->origin_y - 0.5f;
  const float w = 2.0f * p->w * p->scale, h = 2.0f * p->h * p->scale;
  ZvEmoteVertex v[4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x, y + h, 0, 1}, {x + w, y + h, 1, 1}};
  g_device->draw_quad(g_device->context, &image, v, 0, 255);
}

// For the tests.
int fake_live_players() {
  return g_live;
}
int fake_drivers() {
  return g_drivers;
}
float fake_last_advanced() {
  return g_last ? g_last->advanced : -1;
}
float fake_last_value(int i) {
  return g_last ? g_last->value[i] : -1;
}
const char* fake_last_motion() {
  return g_last ? g_last->last_motion.c_str() : "";
}
const char* fake_last_variables() {
  return g_last ? g_last->variables.c_str() : "";
}
int fake_last_transforms() {
  return g_last ? g_last->transforms : -99;
}

}  // extern "C"
