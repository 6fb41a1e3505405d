#include "host/media_hooks.h"

#include "display/present.h"
#include "display/windows.h"
#include "movie/media_state.h"
#include "movie/theora_player.h"

namespace zv {
namespace {

MediaView main_window_view() {
  const DisplayGeometry& g = display_geometry();
  const WindowRecord& w = window_record(0);
  MediaView v;
  v.screen_w = w.screen_width;
  v.screen_h = w.screen_height;
  // Before the first geometry is worked out the frame is shown at its own size.
  const bool known = g.present_w > 0 && g.present_h > 0;
  v.present_w = known ? g.present_w : w.screen_width;
  v.present_h = known ? g.present_h : w.screen_height;
  v.offset_x = known ? g.offset_x : 0;
  v.offset_y = known ? g.offset_y : 0;
  v.display_w = g.client_w > 0 ? g.client_w : v.present_w;
  v.display_h = g.client_h > 0 ? g.client_h : v.present_h;
  v.fill_keep_aspect = g.mode == ScaleMode::Fill;
  return v;
}

Rect movie_area() {
  const MediaRect r = windowed_movie_rect(main_window_view());
  if (r.width <= 0 || r.height <= 0) return kEmptyRect;
  return rect_at(r.left, r.top, r.width, r.height);
}

bool movie_changed() {
  return windowed_movie_changed();
}

void movie_draw(PixelBuffer& out) {
  draw_windowed_movie(out, main_window_view());
}

// The movie in a layer shares the windowed movie's size settings and answers its questions
// about the windowed movie from it.
void link_movie_players() {
  WindowedMovieLink link;
  link.width = &movie_state().width;
  link.height = &movie_state().height;
  link.playing = [] { return movie_get(0, {}) != 0; };
  link.volume = [] { return movie_get(5, {}); };
  link.mpeg_kind = [](std::string_view name) { return static_cast<int64_t>(mpeg_kind(name)); };
  set_windowed_movie_link(link);
}

}  // namespace

void install_media_hooks() {
  set_media_view_source(main_window_view);
  set_present_overlay(PresentOverlay{movie_area, movie_changed, movie_draw});
  link_movie_players();
}

}  // namespace zv
