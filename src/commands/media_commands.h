// Script commands of the windowed movie and the media window: MOVIE_PLAY, MOVIE_STOP, MOVIE_GET,
// MEDIA_WINDOW_OPEN, MEDIA_WINDOW_CLOSE and MEDIA_WINDOW_GET.
#pragma once

namespace zv {

void register_media_commands();

}  // namespace zv
