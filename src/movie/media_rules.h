// The pure rules of the windowed movie and the media window: where their rectangle lies in the
// main window's client area for the current present geometry, the movie volume as the mixer's
// level, and the MPEG kind of a file's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// The main window's geometry as the rules need it: the logical screen, the present size and
// offset of the shown frame, and the client (display) size.
struct MediaView {
  int64_t screen_w = 0, screen_h = 0;
  int64_t present_w = 0, present_h = 0;
  int64_t offset_x = 0, offset_y = 0;
  int64_t display_w = 0, display_h = 0;
  bool fill_keep_aspect = false;  // the scaling mode that fills while keeping the aspect ratio
};

struct MediaRect {
  int64_t left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const MediaRect&, const MediaRect&) = default;
};

// `value * to / from` in integer arithmetic, `value` itself when `from` is 0 (saturating, never
// undefined).
int64_t media_scale(int64_t value, int64_t to, int64_t from);

// Presentation mode 1 (the default): positions and sizes both follow the present scale, from the
// present offset.
MediaRect movie_rect_scaled(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h);
// Presentation mode 0: the area is the present size at the present offset, or with the
// aspect-keeping fill the largest screen-shaped rectangle centred in the display; positions are
// not scaled, sizes follow the area.
MediaRect movie_rect_area(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h);
// The media window: the present offset plus the position, sizes scaled.
MediaRect media_window_rect(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h);

// The movie volume (clamped to 0..256 first, so 0 and anything below is silence) in hundredths of
// a decibel, -10000..0; and the same volume on the 0..1000 scale of presentation mode 0.
int movie_volume_hundredths(int64_t volume);
int movie_volume_permille(int64_t volume);

// The MPEG kind of a file's first bytes: 1 an MPEG-1 program stream pack header, 2 MPEG-2, 255
// anything else (fewer than 5 bytes included).
int mpeg_kind_of(const uint8_t* bytes, size_t size);

}  // namespace zv
