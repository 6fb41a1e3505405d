// Loading pictures into layers: name resolution through the resource loader, the decode thread
// that turns file bytes into pictures while the requester waits, and the preload thread that
// decodes pictures named in advance into a cache of four groups, from which later loads copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/decode/picture.h"

namespace zv {

struct Layer;

inline constexpr int kPreloadGroups = 4;
inline constexpr int kPreloadGroupEntries = 128;
inline constexpr int kPreloadQueueSize = 1024;

// Gives the layer the picture of a file. An empty name or a file that is not found gives the
// empty picture. A file that does not decode has been told (decode_picture_now), and the layer
// gets what was decoded or the empty picture: that is still 0. -1 when resolving failed or the
// kind is refused, 1 when reading failed; both have been reported as fatal.
int load_picture(Layer& layer, std::string_view name);
// Animation files are handed, bytes and all, to the character player once the layer holds their
// stand-in picture: 0 success, -1 a failure the player has told. Without a player the layer
// keeps the stand-in.
using CharacterLoadFn = int (*)(Layer& layer, const uint8_t* data, size_t size,
                                std::string_view name);
void set_character_loader(CharacterLoadFn fn);
// In debug mode a picture that is not found is still no error, but the author is told once per
// load on stderr (the host switches this on with the project's debug mode).
void set_missing_picture_warnings(bool on);
// The layer gets the 1 x 1 transparent picture.
void empty_picture(Layer& layer);

// Decodes file bytes on the decode thread (or on the calling thread when the loader threads
// were never started) into pic. The bytes are released once decoded. 0 success, -1 a failure
// that has been told (decode_picture_now).
int decode(std::vector<uint8_t>&& data, Picture& pic, uint8_t kind, std::string_view name);

// Asks the preload thread to decode a picture into cache group 0..3. False when the request is
// dropped (a group out of range, or 1024 requests waiting).
bool enqueue_preload(std::string_view name, int group);

// Copies the cached picture of `name` in group into the layer. False when the entry is gone (it
// may have been evicted since it was found) or the copy failed (reported).
bool take_from_cache(Layer& layer, int group, std::string_view name);

// Start-up and shutdown of the decode and preload threads. The loader's preload lookup is
// installed and the engine picture jobs are registered with the worker pool at start.
int start_picture_threads();
void stop_picture_threads();
// The same together with the storage layer's file-read thread: the engine's start-up and
// shutdown steps.
int start_loader_threads();
void stop_loader_threads();
// Wakes the preload thread so that it sees the engine's stop flag now rather than at its next
// look (the flag is raised without a notification).
void wake_preload_thread();

// For tests: waits until the preload queue is empty and no request is being processed (false
// after timeout_ms); the names of a group's entries, oldest first; the whole cache emptied.
bool wait_preload_idle(int timeout_ms);
std::vector<std::string> preload_group_names(int group);
void clear_preload_cache();

}  // namespace zv
