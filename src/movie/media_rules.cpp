/*
 * Places the windowed movie and the media window in the client area, converts the script's 0..256
 * movie volume to the mixer's scales, and recognises MPEG pack headers. Integer rectangle
 * arithmetic goes through the wrap_ helpers and media_scale, and a zero screen dimension leaves
 * the value unscaled.
 */
#include "movie/media_rules.h"

#include <cmath>

#include "common/wrap.h"

namespace zv {

int64_t media_scale(int64_t value, int64_t to, int64_t from) {
  // Leaves the value unscaled, e.g. while the screen size is still 0.
  if (from == 0) return value;
  return wrap_div(wrap_mul(value, to), from);
}

MediaRect movie_rect_scaled(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h) {
  // Positions are scaled in floating point, sizes in integers; e.g. a 640-wide screen presented at
  // 1280 gives fx 2, so x 10 at offset 0 lands at left 20.
  const double fx = v.screen_w ? static_cast<double>(v.present_w) / v.screen_w : 1.0;
  const double fy = v.screen_h ? static_cast<double>(v.present_h) / v.screen_h : 1.0;
  MediaRect r;
  r.left = real_to_int64(static_cast<double>(v.offset_x) + fx * static_cast<double>(x));
  r.top = real_to_int64(static_cast<double>(v.offset_y) + fy * static_cast<double>(y));
  r.width = media_scale(w, v.present_w, v.screen_w);
  r.height = media_scale(h, v.present_h, v.screen_h);
  return r;
}

MediaRect movie_rect_area(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h) {
  MediaRect area{v.offset_x, v.offset_y, v.present_w, v.present_h};
  if (v.fill_keep_aspect) {
    // Compares the aspect ratios by cross-multiplying; e.g. display 1920×1200 with screen 640×480
    // gives 768000 against 921600, so the height limits: 1200 high, 1600 wide, left (1920 − 1600)
    // / 2 = 160, top 0.
    const double lhs = static_cast<double>(v.display_h) * static_cast<double>(v.screen_w);
    const double rhs = static_cast<double>(v.display_w) * static_cast<double>(v.screen_h);
    if (lhs > rhs) {
      area.width = v.display_w;
      area.height = media_scale(v.display_w, v.screen_h, v.screen_w);
    } else {
      area.height = v.display_h;
      area.width = media_scale(v.display_h, v.screen_w, v.screen_h);
    }
    area.left = wrap_div(wrap_sub(v.display_w, area.width), 2);
    area.top = wrap_div(wrap_sub(v.display_h, area.height), 2);
  }
  return MediaRect{wrap_add(area.left, x), wrap_add(area.top, y),
                   media_scale(w, area.width, v.screen_w), media_scale(h, area.height, v.screen_h)};
}

MediaRect media_window_rect(const MediaView& v, int64_t x, int64_t y, int64_t w, int64_t h) {
  return MediaRect{wrap_add(v.offset_x, x), wrap_add(v.offset_y, y),
                   media_scale(w, v.present_w, v.screen_w),
                   media_scale(h, v.present_h, v.screen_h)};
}

int movie_volume_hundredths(int64_t volume) {
  if (volume <= 0) return -10000;
  if (volume >= 256) return 0;
  // For example, volume 128 gives 4000 × log10(0.5) ≈ −1204.1, truncated to −1204.
  const double level = std::trunc(4000.0 * std::log10(static_cast<double>(volume) / 256.0));
  return level < -10000.0 ? -10000 : static_cast<int>(level);
}

int movie_volume_permille(int64_t volume) {
  volume = volume < 0 ? 0 : (volume > 256 ? 256 : volume);
  // For example, 128 gives 128 × 1000 / 256 = 500.
  return static_cast<int>(volume * 1000 / 256);
}

int mpeg_kind_of(const uint8_t* b, size_t size) {
  // Requires the pack start code 00 00 01 BA; the top bits of the fifth byte then tell the kind,
  // e.g. 0x21 is 1 and 0x44 is 2.
  if (size < 5 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xBA) return 255;
  if ((b[4] >> 4) == 0x2) return 1;
  if ((b[4] >> 6) == 0x1) return 2;
  return 255;
}

}  // namespace zv
