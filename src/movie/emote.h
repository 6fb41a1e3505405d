// Character players: the driver library (loaded by path at start-up, its entry points found by
// name), one driver per GPU device, one player per animation layer in a table of 128 slots, the
// time each player is advanced by, and the per-frame drawing into the layer's render texture.
// Without a driver the characters' layers keep their 2 x 2 stand-in pictures and the EMOTE
// command calls nothing; that is the default on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/layers/layer.h"
#include "movie/emote_driver_abi.h"

namespace zv {

inline constexpr int kEmoteSlots = 128;

// The driver's entry points, each found by the name in its comment.
struct EmoteDriver {
  ZvEmoteCreateDriverFn create_driver;    // zvemote_create_driver
  ZvEmoteStartDriverFn start_driver;      // zvemote_start_driver
  ZvEmoteReleaseDriverFn release_driver;  // zvemote_release_driver
  ZvEmoteLoadFn load;                     // zvemote_load
  ZvEmotePlayerFn free_player;            // zvemote_free
  ZvEmotePlayerFn show;                   // zvemote_show
  ZvEmoteRealFn set_value1;               // zvemote_set_value1
  ZvEmoteRealFn set_value2;               // zvemote_set_value2
  ZvEmoteRealFn set_value3;               // zvemote_set_value3
  ZvEmoteOffsetFn set_offset;             // zvemote_set_offset
  ZvEmoteRealFn set_scale;                // zvemote_set_scale
  ZvEmoteRealFn set_rotation;             // zvemote_set_rotation
  ZvEmoteVariableFn set_variable;         // zvemote_set_variable
  ZvEmoteTransformFn set_transform;       // zvemote_set_transform
  ZvEmotePlayerFn clear_transform;        // zvemote_clear_transform
  ZvEmoteMotionMainFn play_main;          // zvemote_play_main
  ZvEmoteMotionFn play;                   // zvemote_play
  ZvEmotePlayerFn reset;                  // zvemote_reset
  ZvEmoteRealFn advance;                  // zvemote_advance
  ZvEmoteChangedFn changed;               // zvemote_changed
  ZvEmoteChangedNamedFn changed_named;    // zvemote_changed_named
  ZvEmotePlayerFn draw;                   // zvemote_draw
};

// Start-up: opens the driver library at `path` (empty: none configured) and finds its entry
// points. 0 available; 1 not available (a path that was given but refused or incomplete is
// explained once on stderr).
int load_emote_library(const std::string& path);
// Shutdown: releases every player and the driver, then closes the library.
void unload_emote_library();
bool emote_available();
const EmoteDriver& emote_driver();

// Creates the driver for a device (after releasing everything): 0, or -1 when the driver
// returned none. The device must stay valid until release_all_emote.
int create_emote_driver(ZvEmoteDevice* device);
// Frees every player and the driver.
void release_all_emote();

// Installs the picture loader's and the layer records' hooks (idempotent).
void install_emote_hooks();

// An animation file's bytes for a layer that already shows its stand-in picture: 0, or -1
// after the messages. Without a driver the stand-in stays and this is a success.
int load_emote_character(Layer& layer, const uint8_t* data, size_t size, std::string_view name);
// Frees the layer's player (if any), empties its slots, and takes the layer out of texture mode.
void free_emote_player(Layer& layer);
int emote_player_count();

// Frame loop: asks each player whether its picture changes (sets layers_changed on the first
// yes); before the pacer waits, gives each player its pending time; after the pacer measured
// the frame, records that time (16 ms after a pause of more than 10 s) as pending.
void emote_frame_check();
void emote_advance_pending();
void emote_note_frame_time(uint32_t elapsed_ms);

// Draws the layer's character into the device's current target (screen width x height).
int draw_emote_layer(Layer& layer, int width, int height);
// After a change of the screen geometry: the neutral transform.
void reset_emote_transforms();

// The EMOTE command's calls, for a layer that holds a player (nothing happens otherwise).
struct EmoteVariablePair {
  std::string name;  // CP932; an empty name ends the list
  float value = 0;
};
inline constexpr int kEmoteMaxPairs = 255;

}  // namespace zv
