// A movie file (MPEG program stream, MP4, WebM and the like) decoded with the system's codec
// libraries for the windowed movie: pictures on request at any size as BGRA, sound written ahead
// into a stream voice of the mixer. The file is read through our own file calls and only the
// container formats a movie may come in are probed; nothing in a file can make the libraries open
// another file or address. Time is whatever the caller says it is, so a run on the virtual clock
// decodes the same pictures every time.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/pixels/pixel_buffer.h"

namespace zv {

struct MediaPlayer;

// Opens and primes the decoders; nullptr when the file cannot be read or holds no video stream
// the libraries can decode. With `sound`, the first audio stream plays through a stream voice.
MediaPlayer* media_player_open(const std::string& utf8_path, bool sound);
void media_player_close(MediaPlayer*& player);

// Decodes forward to the picture due `ms` after the start (a picture is never shown before its
// time, and only the one due is kept) and keeps the sound written ahead of it. True when the
// picture changed.
bool media_player_advance(MediaPlayer& p, int64_t ms);
// Whether the last picture has had its time at `ms` and nothing follows it.
bool media_player_finished(const MediaPlayer& p, int64_t ms);

// The current picture scaled to w × h, opaque BGRA; converted only when the picture or the size
// changed since the last call. nullptr before the first picture, or for a size out of reach.
const PixelBuffer* media_player_picture(MediaPlayer& p, int w, int h);

// Sound: level in hundredths of a decibel; stopping it for good (the movie was stopped).
void media_player_set_volume(MediaPlayer& p, int hundredths);
void media_player_stop_sound(MediaPlayer& p);
bool media_player_has_sound(const MediaPlayer& p);

}  // namespace zv
