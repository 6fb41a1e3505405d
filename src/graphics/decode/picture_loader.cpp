#include "graphics/decode/picture_loader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "graphics/decode/zcg_format.h"
#include "graphics/layers/layer.h"
#include "platform/memory.h"
#include "storage/loader.h"
#include "storage/pack_format.h"

namespace zv {
namespace {

struct CacheEntry {
  std::string name;  // the resolved name, as the loader looks it up
  uint8_t kind = 0;
  Picture pic;  // owned by the cache
  size_t bytes = 0;
};

struct CacheGroup {
  std::vector<CacheEntry> entries;  // oldest first
  uint64_t total_bytes = 0;
};

struct PreloadRequest {
  std::string name;
  int32_t group = 0;
};

// The decode thread's request slot and hand-over, guarded by `lock`.
struct DecodeSlot {
  std::mutex lock;
  std::condition_variable changed;
  bool running = false;
  bool quit = false;
  bool pending = false;
  bool done = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  Picture* target = nullptr;
  uint8_t kind = 0;
  std::string name;
  int result = 0;
  std::thread thread;
};

// The preload queue and cache are guarded by the engine's cache lock.
struct PreloadState {
  std::array<PreloadRequest, kPreloadQueueSize> ring;
  int write = 0, read = 0, count = 0;
  bool busy = false;  // a request is being processed
  std::condition_variable changed;
  std::atomic<bool> quit{false};
  bool running = false;
  std::thread thread;
  CacheGroup groups[kPreloadGroups];
};

DecodeSlot& slot() {
  static DecodeSlot s;
  return s;
}
PreloadState& preload() {
  static PreloadState p;
  return p;
}

// --- Decode thread --------------------------------------------------------------------------

void decode_loop() {
  DecodeSlot& s = slot();
  std::unique_lock<std::mutex> lk(s.lock);
  for (;;) {
    engine().idle_flags[kIdleDecode] = 1;
    s.changed.wait(lk, [&] { return s.pending || s.quit; });
    engine().idle_flags[kIdleDecode] = 0;
    if (!s.pending) break;
    const uint8_t* data = s.data;
    size_t size = s.size;
    Picture* target = s.target;
    uint8_t kind = s.kind;
    std::string name = s.name;
    lk.unlock();
    // A failed decode is answered like any other: the thread keeps serving requests.
    int r = decode_picture_now(data, size, kind, *target, name);
    lk.lock();
    s.result = r;
    s.pending = false;
    s.done = true;
    s.changed.notify_all();
  }
  engine().idle_flags[kIdleDecode] = 1;
}

// --- Cache ----------------------------------------------------------------------------------

// The slot of name in a group, or -1. Called with the cache lock held.
int find_entry(const CacheGroup& g, std::string_view name) {
  for (size_t i = 0; i < g.entries.size(); ++i)
    if (cp932_equal_nocase(g.entries[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The loader's lookup; the loader holds the cache lock around the call.
bool cache_lookup(std::string_view name, int* group, int* slot_out, uint8_t* kind) {
  PreloadState& p = preload();
  for (int g = 0; g < kPreloadGroups; ++g) {
    int i = find_entry(p.groups[g], name);
    if (i >= 0) {
      *group = g;
      *slot_out = i;
      *kind = p.groups[g].entries[i].kind;
      return true;
    }
  }
  return false;
}

void free_entry(CacheGroup& g, size_t i) {
  g.total_bytes -= g.entries[i].bytes;
  picture_free(g.entries[i].pic);
  g.entries.erase(g.entries.begin() + static_cast<ptrdiff_t>(i));
}

// Appends a decoded picture as the group's newest entry, evicting the oldest when full. Called
// with the cache lock held; takes over pic's buffer.
void append_entry(CacheGroup& g, std::string_view name, uint8_t kind, Picture& pic) {
  if (g.entries.size() >= static_cast<size_t>(kPreloadGroupEntries)) free_entry(g, 0);
  CacheEntry e;
  e.name.assign(name);
  e.kind = kind;
  e.bytes = pic.bytes;
  e.pic = pic;
  pic = Picture{};
  g.total_bytes += e.bytes;
  g.entries.push_back(std::move(e));
}

// 1 copied, 0 the entry is gone, -1 the copy failed (reported or shown).
int copy_from_cache(Picture& out, int group, std::string_view name) {
  if (group < 0 || group >= kPreloadGroups) return 0;
  std::lock_guard<std::mutex> hold(cache_lock());
  CacheGroup& g = preload().groups[group];
  int i = find_entry(g, name);
  if (i < 0) return 0;
  const Picture& cached = g.entries[i].pic;
  if (!cached.pixels) {
    picture_message("\x82\xa0\x82\xea\x81H");  // "あれ？"
    return -1;
  }
  return picture_copy(out, cached, name) ? 1 : -1;
}

// --- Layers ---------------------------------------------------------------------------------

void install_picture(Layer& layer, Picture& pic) {
  free_pixels(layer.image);
  layer.image = static_cast<PixelBuffer&>(pic);
  layer.has_alpha = pic.has_alpha;
  layer.width = layer.image_width = pic.width;
  layer.height = layer.image_height = pic.height;
  pic = Picture{};
  free_effect_buffer(layer);
  layer_picture_changed(layer);
}

// --- Preload thread -------------------------------------------------------------------------

void process_preload(const PreloadRequest& req) {
  ResourceHandle h;
  std::string name;
  if (resolve_resource(req.name, name, h, 0) != 0) return;
  if (!picture_decoder(h.kind)) return;
  CacheGroup& g = preload().groups[req.group];
  Picture pic;
  if (h.source == kSourceCache) {
    std::unique_lock<std::mutex> hold(cache_lock());
    int i = find_entry(g, name);
    if (i >= 0) {
      // Already in this group: it becomes the newest entry, keeping its picture.
      CacheEntry e = std::move(g.entries[i]);
      g.entries.erase(g.entries.begin() + i);
      g.entries.push_back(std::move(e));
      return;
    }
    hold.unlock();
    // Cached in another group: this group gets its own copy.
    if (copy_from_cache(pic, h.cache_group, name) != 1) return;
  } else {
    if (read_resource(h, name, true, false) != 0) return;
    if (decode(std::move(h.data), pic, h.kind, name) != 0) {
      picture_free(pic);
      return;
    }
  }
  std::lock_guard<std::mutex> hold(cache_lock());
  append_entry(g, name, h.kind, pic);
}

void preload_loop() {
  PreloadState& p = preload();
  {
    std::lock_guard<std::mutex> hold(engine_lock());
    engine().preload_thread_state = 0;
  }
  std::unique_lock<std::mutex> lk(cache_lock());
  while (!p.quit && !engine().stop_requested) {
    if (p.count == 0) {
      // The stop flag is raised without a notification: look at it now and then.
      p.changed.wait_for(lk, std::chrono::milliseconds(20));
      continue;
    }
    PreloadRequest req = std::move(p.ring[p.read]);
    p.busy = true;
    lk.unlock();
    process_preload(req);
    lk.lock();
    p.read = (p.read + 1) % kPreloadQueueSize;
    --p.count;
    p.busy = false;
    p.changed.notify_all();
  }
  lk.unlock();
  std::lock_guard<std::mutex> hold(engine_lock());
  engine().preload_thread_state = 9;
}

}  // namespace

void empty_picture(Layer& layer) {
  Picture pic;
  if (!picture_empty(pic)) return;
  install_picture(layer, pic);
}

int decode(std::vector<uint8_t>&& data, Picture& pic, uint8_t kind, std::string_view name) {
  std::vector<uint8_t> bytes = std::move(data);
  std::lock_guard<std::mutex> serial(decode_lock());
  DecodeSlot& s = slot();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.running) {
    lk.unlock();
    return decode_picture_now(bytes.data(), bytes.size(), kind, pic, name);
  }
  s.data = bytes.data();
  s.size = bytes.size();
  s.target = &pic;
  s.kind = kind;
  s.name.assign(name);
  s.done = false;
  s.pending = true;
  s.changed.notify_all();
  s.changed.wait(lk, [&] { return s.done; });
  s.target = nullptr;
  s.data = nullptr;
  return s.result;
}

namespace {

// A file that is there but cannot be read stops the run, with a report that says so (the reader
// may have told the cause already; only the first report of a run is kept).
int read_failed(std::string_view name) {
  report(kErrUnreadable, true, {name});
  return 1;
}

}  // namespace

namespace {
std::atomic<bool> g_warn_missing{false};
}  // namespace

void set_missing_picture_warnings(bool on) {
  g_warn_missing.store(on, std::memory_order_relaxed);
}

namespace {
CharacterLoadFn g_character_loader = nullptr;
}  // namespace

void set_character_loader(CharacterLoadFn fn) {
  g_character_loader = fn;
}

int load_picture(Layer& layer, std::string_view name) {
  if (name.empty()) {
    empty_picture(layer);
    return 0;
  }
  // A cached entry found by the lookup may be evicted before it is copied; the second round
  // then finds the file itself.
  for (int round = 0; round < 2; ++round) {
    ResourceHandle h;
    std::string resolved;
    int r = resolve_resource(name, resolved, h, 0);
    if (r < 0) {
      report(kErrUnreadable, true, {resolved});
      return -1;
    }
    if (r == 1) {
      if (g_warn_missing.load(std::memory_order_relaxed)) {
        std::string shown = cp932_to_utf8(name);
        for (char& c : shown)
          if (c == '\\') c = '/';
        std::fprintf(stderr, "zorvex: warning: picture '%s' not found; the layer stays empty\n",
                     shown.c_str());
      }
      empty_picture(layer);
      return 0;
    }
    layer.has_alpha = 0;
    if (!picture_decoder(h.kind)) {
      report(kErrPictureKind, true, {resolved});
      return -1;
    }
    Picture pic;
    std::vector<uint8_t> character;  // an animation file's bytes, for its player
    if (h.source == kSourceCache) {
      int c = copy_from_cache(pic, h.cache_group, resolved);
      if (c < 0) return read_failed(resolved);
      if (c == 0) continue;
    } else {
      if (read_resource(h, resolved, true, false) != 0) return read_failed(resolved);
      if (h.kind == kKindPsb && g_character_loader) character = h.data;
      layer.loading = 1;
      int d = decode(std::move(h.data), pic, h.kind, resolved);
      layer.loading = 0;
      // A failed decode is not a failed load: it has been told, and the layer shows what was
      // decoded (the upper part of a ZCG whose second part is damaged) or the empty picture.
      if (d != 0 && !pic.pixels) {
        empty_picture(layer);
        return 0;
      }
    }
    install_picture(layer, pic);
    if (!character.empty())
      return g_character_loader(layer, character.data(), character.size(), resolved);
    return 0;
  }
  return read_failed(name);
}

bool take_from_cache(Layer& layer, int group, std::string_view name) {
  Picture pic;
  if (copy_from_cache(pic, group, name) != 1) return false;
  install_picture(layer, pic);
  return true;
}

bool enqueue_preload(std::string_view name, int group) {
  if (group < 0 || group >= kPreloadGroups) return false;
  PreloadState& p = preload();
  std::lock_guard<std::mutex> hold(cache_lock());
  if (p.count >= kPreloadQueueSize) return false;
  p.ring[p.write].name.assign(name);
  p.ring[p.write].group = group;
  p.write = (p.write + 1) % kPreloadQueueSize;
  ++p.count;
  p.changed.notify_all();
  return true;
}

int start_picture_threads() {
  // Pictures cross from the decode thread to the main thread: keep their memory from being
  // handed back and faulted in again on every load.
  platform::keep_large_blocks();
  register_zcg_jobs();
  set_preload_lookup(cache_lookup);
  DecodeSlot& s = slot();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.running) return 0;
    s.quit = false;
    s.pending = false;
    s.running = true;
  }
  s.thread = std::thread(decode_loop);
  PreloadState& p = preload();
  p.quit = false;
  p.running = true;
  p.thread = std::thread(preload_loop);
  return 0;
}

void stop_picture_threads() {
  PreloadState& p = preload();
  if (p.running) {
    p.quit = true;
    {
      std::lock_guard<std::mutex> hold(cache_lock());
      p.changed.notify_all();
    }
    p.thread.join();
    p.running = false;
  }
  // The cached pictures own raw pixel memory: free them with the threads that filled them,
  // rather than leaving them to the cache record's destruction at process exit.
  clear_preload_cache();
  DecodeSlot& s = slot();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.running) return;
    s.quit = true;
    s.changed.notify_all();
  }
  s.thread.join();
  std::lock_guard<std::mutex> hold(s.lock);
  s.running = false;
}

int start_loader_threads() {
  start_file_read_thread();
  return start_picture_threads();
}

void stop_loader_threads() {
  stop_file_read_thread();
  stop_picture_threads();
}

void wake_preload_thread() {
  std::lock_guard<std::mutex> hold(cache_lock());
  preload().changed.notify_all();
}

bool wait_preload_idle(int timeout_ms) {
  PreloadState& p = preload();
  std::unique_lock<std::mutex> lk(cache_lock());
  return p.changed.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                            [&] { return p.count == 0 && !p.busy; });
}

std::vector<std::string> preload_group_names(int group) {
  std::vector<std::string> out;
  if (group < 0 || group >= kPreloadGroups) return out;
  std::lock_guard<std::mutex> hold(cache_lock());
  for (const CacheEntry& e : preload().groups[group].entries) out.push_back(e.name);
  return out;
}

void clear_preload_cache() {
  std::lock_guard<std::mutex> hold(cache_lock());
  PreloadState& p = preload();
  for (CacheGroup& g : p.groups) {
    while (!g.entries.empty()) free_entry(g, g.entries.size() - 1);
    g.total_bytes = 0;
  }
}

}  // namespace zv
