/* The interface between the engine and a character player driver: a shared library that
 * animates and draws the characters of animation files (.psb). The engine opens it by the path
 * the player's settings give and finds each entry point below by its name; a library that
 * lacks any of them is not used. Plain C, so that a driver can be written in any language.
 *
 * Players draw through the device the engine hands to zvemote_create_driver: textured quads in
 * target pixels (pixel centres at whole numbers), drawn into the layer's own render texture,
 * which the engine clears to transparent grey before each draw. Before zvemote_draw the engine
 * sets origin_x/origin_y (where the character's origin lies in the target) and angle (degrees).
 * Times are in sixtieths of a second. All calls come from the engine's frame thread. */
#ifndef ZV_MOVIE_EMOTE_DRIVER_ABI_H
#define ZV_MOVIE_EMOTE_DRIVER_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZvEmoteImage {
  const uint8_t* pixels; /* blue, green, red, alpha; rows top-down without padding */
  int32_t width;
  int32_t height;
} ZvEmoteImage;

typedef struct ZvEmoteVertex {
  float x, y; /* target pixels */
  float u, v; /* 0..1 across the image */
} ZvEmoteVertex;

typedef struct ZvEmoteDevice {
  void* context;
  int32_t target_width;
  int32_t target_height;
  float origin_x;
  float origin_y;
  float angle;
  /* Draws a quad given as a triangle strip (top-left, top-right, bottom-left, bottom-right)
   * with a blend mode of the layer command (0 normal) and an opacity 0..255; 0 drawn. */
  int32_t (*draw_quad)(void* context, const ZvEmoteImage* image, const ZvEmoteVertex* vertices,
                       uint32_t blend_mode, uint32_t opacity);
} ZvEmoteDevice;

/* Entry points, by name. Handles are the driver's own; 0 (NULL) means none. */
typedef void* (*ZvEmoteCreateDriverFn)(const ZvEmoteDevice* device);
typedef void (*ZvEmoteStartDriverFn)(void* driver, int32_t zero);
typedef void (*ZvEmoteReleaseDriverFn)(void* driver);
/* Loads a character from file bytes; writes the player handle (or NULL) to *player. */
typedef void (*ZvEmoteLoadFn)(void* driver, const uint8_t* bytes, uint32_t count, void** player);
typedef void (*ZvEmotePlayerFn)(void* player);
typedef void (*ZvEmoteRealFn)(void* player, float value);
typedef void (*ZvEmoteOffsetFn)(void* player, float x, float y);
typedef void (*ZvEmoteVariableFn)(void* player, const char* name, float value, float time);
typedef void (*ZvEmoteTransformFn)(void* player, float a, float b, float c, float d, float e);
typedef void (*ZvEmoteMotionMainFn)(void* player, const char* name_utf8, int32_t one);
typedef void (*ZvEmoteMotionFn)(void* player, const char* name_utf8);
typedef uint8_t (*ZvEmoteChangedFn)(void* player);
typedef uint8_t (*ZvEmoteChangedNamedFn)(void* player, const char* name);

#ifdef __cplusplus
}
#endif

#endif
