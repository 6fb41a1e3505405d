/*
 * Drives a character player from a shared library loaded at run time. load_emote_library resolves
 * every named entry or uses none, create_emote_driver makes the driver for a device, and
 * load_emote_character gives a layer a player and a slot in a fixed table. emote_note_frame_time
 * stores elapsed time for each occupied slot; emote_advance_pending or draw_emote_layer, whichever
 * runs first, turns it into an advance and clears it. Freeing goes through free_emote_player,
 * reached from the layer release and picture hooks, which clears the slot, the layer's player
 * fields and tex_mode.
 */
#include "movie/emote.h"

#include <cstdio>
#include <numbers>

#include "common/format.h"
#include "graphics/decode/picture_loader.h"
#include "platform/platform.h"
#include "platform/shared_library.h"

namespace zv {
namespace {

// "EmotePlayer読み込みに失敗しました."
constexpr const char* kLoadFailed =
    "EmotePlayer\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd.";
// "EmotePlayerがすでに読み込まれています."
constexpr const char* kAlreadyLoaded =
    "EmotePlayer\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb7.";
// "EmotePlayer最大読込数をオーバーしました."
constexpr const char* kTableFull =
    "EmotePlayer\x8d\xc5\x91\xe5\x93\xc7\x8d\x9e\x90\x94\x82\xf0\x83I\x81[\x83o\x81[\x82\xb5\x82"
    "\xdc\x82\xb5\x82\xbd.";
// "E-mote 読込に失敗しました. = %s"
constexpr const char* kCharacterFailed =
    "E-mote \x93\xc7\x8d\x9e\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd. = %s";

// Milliseconds times 0.06 gives sixtieths of a second: 16 ms advances the player by 0.96.
constexpr float kSixtiethsPerMs = 0.06f;
// A gap above 10000 ms advances by only 16 ms instead of the whole gap.
constexpr uint32_t kLongPauseMs = 10000;
constexpr float kAfterPauseMs = 16;

// slots and pending run in parallel. A non-null slot is the layer holding that player, and pending
// is the time still to advance it; both are cleared together.
struct EmoteState {
  platform::SharedLibrary library;
  EmoteDriver entries{};
  bool available = false;
  void* driver = nullptr;
  ZvEmoteDevice* device = nullptr;
  Layer* slots[kEmoteSlots] = {};
  float pending[kEmoteSlots] = {};
  bool stand_in_said = false;
};
EmoteState g_emote;

template <typename T>
bool find_entry(const char* name, T& field, std::string& missing) {
  // Only the first missing name is kept, so the message names one entry even when several are
  // absent.
  field = reinterpret_cast<T>(platform::shared_library_symbol(g_emote.library, name));
  if (!field && missing.empty()) missing = name;
  return field != nullptr;
}

bool find_entries(EmoteDriver& d, std::string& missing) {
  // &= does not short-circuit, so every entry is looked up and each field ends up either set or
  // null.
  bool ok = true;
  ok &= find_entry("zvemote_create_driver", d.create_driver, missing);
  ok &= find_entry("zvemote_start_driver", d.start_driver, missing);
  ok &= find_entry("zvemote_release_driver", d.release_driver, missing);
  ok &= find_entry("zvemote_load", d.load, missing);
  ok &= find_entry("zvemote_free", d.free_player, missing);
  ok &= find_entry("zvemote_show", d.show, missing);
  ok &= find_entry("zvemote_set_value1", d.set_value1, missing);
  ok &= find_entry("zvemote_set_value2", d.set_value2, missing);
  ok &= find_entry("zvemote_set_value3", d.set_value3, missing);
  ok &= find_entry("zvemote_set_offset", d.set_offset, missing);
  ok &= find_entry("zvemote_set_scale", d.set_scale, missing);
  ok &= find_entry("zvemote_set_rotation", d.set_rotation, missing);
  ok &= find_entry("zvemote_set_variable", d.set_variable, missing);
  ok &= find_entry("zvemote_set_transform", d.set_transform, missing);
  ok &= find_entry("zvemote_clear_transform", d.clear_transform, missing);
  ok &= find_entry("zvemote_play_main", d.play_main, missing);
  ok &= find_entry("zvemote_play", d.play, missing);
  ok &= find_entry("zvemote_reset", d.reset, missing);
  ok &= find_entry("zvemote_advance", d.advance, missing);
  ok &= find_entry("zvemote_changed", d.changed, missing);
  ok &= find_entry("zvemote_changed_named", d.changed_named, missing);
  ok &= find_entry("zvemote_draw", d.draw, missing);
  return ok;
}

int slot_of(const Layer& layer) {
  for (int i = 0; i < kEmoteSlots; ++i)
    if (g_emote.slots[i] == &layer) return i;
  return -1;
}

int first_empty_slot() {
  for (int i = 0; i < kEmoteSlots; ++i)
    if (!g_emote.slots[i]) return i;
  return -1;
}

void fail_message(std::string_view name) {
  platform::message_box(format_text(kCharacterFailed, {std::string(name)}));
}

void on_layer_release(ObjectNode*, Layer& layer, bool last) {
  if (last) free_emote_player(layer);
}

// Neutral transform: the character's origin at the middle of a w x h target offset by (x, y).
void set_transforms(int w, int h, double x, double y, double angle) {
  if (!g_emote.device) return;
  // A height of 0 makes the target 1 x 1, so the origin becomes (x + 0.5, y + 0.5).
  if (h == 0) w = h = 1;
  g_emote.device->origin_x = static_cast<float>(x + w / 2.0);
  g_emote.device->origin_y = static_cast<float>(y + h / 2.0);
  g_emote.device->angle = static_cast<float>(angle);
}

}  // namespace

int load_emote_library(const std::string& path) {
  // Any earlier library is dropped first, so an empty path leaves none loaded and returns 1.
  unload_emote_library();
  if (path.empty()) return 1;
  std::string error;
  if (!platform::open_shared_library(path, g_emote.library, error)) {
    std::fprintf(stderr, "zorvex: character player driver '%s' not used: %s\n", path.c_str(),
                 error.c_str());
    return 1;
  }
  std::string missing;
  if (!find_entries(g_emote.entries, missing)) {
    std::fprintf(stderr, "zorvex: character player driver '%s' not used: it has no entry %s\n",
                 path.c_str(), missing.c_str());
    platform::close_shared_library(g_emote.library);
    g_emote.entries = EmoteDriver{};
    return 1;
  }
  g_emote.available = true;
  return 0;
}

void unload_emote_library() {
  // Players and the driver are freed while the entries still point into the open library; closing
  // the library first would leave those calls pointing at unloaded code.
  release_all_emote();
  platform::close_shared_library(g_emote.library);
  g_emote.entries = EmoteDriver{};
  g_emote.available = false;
  g_emote.device = nullptr;
}

bool emote_available() {
  return g_emote.available;
}

const EmoteDriver& emote_driver() {
  return g_emote.entries;
}

int create_emote_driver(ZvEmoteDevice* device) {
  if (!g_emote.available) return -1;
  // Players of the old driver are freed before it is replaced. Returns -1 when no library is
  // available or creation gives no driver.
  release_all_emote();
  g_emote.device = device;
  g_emote.driver = g_emote.entries.create_driver(device);
  if (!g_emote.driver) return -1;
  g_emote.entries.start_driver(g_emote.driver, 0);
  return 0;
}

void release_all_emote() {
  for (Layer*& slot : g_emote.slots)
    if (slot) free_emote_player(*slot);
  if (g_emote.driver) g_emote.entries.release_driver(g_emote.driver);
  g_emote.driver = nullptr;
}

void install_emote_hooks() {
  add_layer_release_hook(on_layer_release);
  set_player_picture_hook(free_emote_player);
  set_character_loader(load_emote_character);
}

int load_emote_character(Layer& layer, const uint8_t* data, size_t size, std::string_view name) {
  if (!g_emote.available || !g_emote.driver) {
    // The note is printed once only; the call still returns 0, so loading goes on without a
    // player.
    if (!g_emote.stand_in_said) {
      g_emote.stand_in_said = true;
      std::fprintf(stderr,
                   "zorvex: animation files show a 2 x 2 stand-in picture: no character player "
                   "driver is configured\n");
    }
    return 0;
  }
  const EmoteDriver& d = g_emote.entries;
  layer.tex_mode = 2;
  free_emote_player(layer);
  // free_emote_player sets tex_mode to 0 when it frees a player, so the mode is set again after
  // it.
  layer.tex_mode = 2;
  if (layer.emote_player) {
    platform::message_box(kAlreadyLoaded);
    fail_message(name);
    return -1;
  }
  void* player = nullptr;
  // Sizes above UINT32_MAX are cut to UINT32_MAX to fit the driver's 32-bit length.
  d.load(g_emote.driver, data, static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size),
         &player);
  if (!player) {
    platform::message_box(kLoadFailed);
    layer.tex_mode = 0;
    fail_message(name);
    return -1;
  }
  const int slot = first_empty_slot();
  if (slot < 0) {
    // The player exists already: free it, or it would live on with nothing to reach it.
    d.free_player(player);
    layer.tex_mode = 0;
    platform::message_box(kTableFull);
    fail_message(name);
    return -1;
  }
  g_emote.slots[slot] = &layer;
  g_emote.pending[slot] = 0;
  layer.emote_player = player;
  layer.emote_picture = layer.image.pixels;
  // A new player starts at 0.5 for all three values and at scale 0 until draw_emote_layer sets the
  // scale from scale_x.
  d.set_value1(player, 0.5f);
  d.set_value2(player, 0.5f);
  d.set_value3(player, 0.5f);
  d.set_scale(player, 0.0f);
  d.show(player);
  layers_changed = true;
  return 0;
}

void free_emote_player(Layer& layer) {
  if (!layer.emote_player) return;
  // Every slot holding this layer is cleared, not only the first.
  for (int i = 0; i < kEmoteSlots; ++i) {
    if (g_emote.slots[i] != &layer) continue;
    g_emote.slots[i] = nullptr;
    g_emote.pending[i] = 0;
  }
  if (g_emote.entries.free_player) g_emote.entries.free_player(layer.emote_player);
  layer.emote_player = nullptr;
  layer.emote_picture = nullptr;
  layer.tex_mode = 0;
  layers_changed = true;
}

int emote_player_count() {
  int n = 0;
  for (Layer* slot : g_emote.slots) n += slot != nullptr;
  return n;
}

void emote_frame_check() {
  if (!g_emote.available) return;
  // The scan stops at the first changed player, since one change is enough to set layers_changed.
  for (Layer* l : g_emote.slots) {
    if (!l || !l->emote_player) continue;
    if (g_emote.entries.changed(l->emote_player) == 1 ||
        g_emote.entries.changed_named(l->emote_player, "") == 1) {
      layers_changed = true;
      return;
    }
  }
}

void emote_advance_pending() {
  if (!g_emote.available) return;
  for (int i = 0; i < kEmoteSlots; ++i) {
    Layer* l = g_emote.slots[i];
    // Zeroing pending here keeps draw_emote_layer from advancing by the same time again.
    if (!l || g_emote.pending[i] == 0) continue;
    g_emote.entries.advance(l->emote_player, g_emote.pending[i] * kSixtiethsPerMs);
    g_emote.pending[i] = 0;
  }
}

void emote_note_frame_time(uint32_t elapsed_ms) {
  if (!g_emote.available) return;
  // Pending time is overwritten, not added: if two notes come before an advance, only the second
  // counts.
  const float ms = elapsed_ms > kLongPauseMs ? kAfterPauseMs : static_cast<float>(elapsed_ms);
  for (int i = 0; i < kEmoteSlots; ++i)
    if (g_emote.slots[i]) g_emote.pending[i] = ms;
}

int draw_emote_layer(Layer& layer, int width, int height) {
  if (!g_emote.available || !layer.emote_player) return 0;
  const EmoteDriver& d = g_emote.entries;
  void* p = layer.emote_player;
  // Worked example: x100 32000 and extra[0] 400 give x = 2. set_transforms receives 320 - 2 - w/2
  // and adds w/2 back, so origin_x is 318 whatever the width.
  const double x = layer.extra[0] / 200.0, y = layer.extra[1] / 200.0;
  d.set_offset(p, static_cast<float>(-x), static_cast<float>(y));
  d.set_scale(p, static_cast<float>(layer.scale_x / 10000.0));
  // rot_z is read in hundredths of a degree and reversed, so 18000 gives -pi radians; scale_x
  // 10000 gives scale 1.
  d.set_rotation(p, static_cast<float>(-layer.rot_z * std::numbers::pi / 180.0 / 100.0));
  set_transforms(width, height, layer.x100 / 100.0 - x - width / 2.0,
                 layer.y100 / 100.0 - y - height / 2.0, 0);
  const int slot = slot_of(layer);
  if (slot >= 0 && g_emote.pending[slot] != 0) {
    d.advance(p, g_emote.pending[slot] * kSixtiethsPerMs);
    g_emote.pending[slot] = 0;
  }
  d.draw(p);
  return 0;
}

void reset_emote_transforms() {
  // Leaves the origin at (0.5, 0.5) with angle 0.
  set_transforms(1, 1, 0, 0, 0);
}

}  // namespace zv
