#include "movie/theora_player.h"

#include <cstdio>
#include <vector>

#include "common/cp932.h"
#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/layers/layer.h"
#include "movie/theora_convert.h"
#include "platform/platform.h"
#include "storage/loader.h"

namespace zv {
namespace {

struct Player {
  bool playing = false;
  // The node drawn into and a counted reference to its layer; both none once dropped.
  ObjectNode* node = nullptr;
  Layer* layer = nullptr;
  uint64_t layer_version = 0;  // the picture version the last frame left behind
  std::vector<uint8_t> data;   // the whole movie file
  TheoraStream stream;
  uint32_t start_time = 0;
  uint32_t fps_num = 30, fps_den = 1;
  int64_t frame = -1;
  int64_t pictures = 0;
};

Player g_player;
int32_t g_width = 0, g_height = 0;
WindowedMovieLink g_link;

int32_t& width_setting() {
  return g_link.width ? *g_link.width : g_width;
}
int32_t& height_setting() {
  return g_link.height ? *g_link.height : g_height;
}

void drop_target() {
  Player& p = g_player;
  if (p.layer) drop_layer_reference(p.layer);
  p.layer = nullptr;
  p.node = nullptr;
}

// A node that lets go of its layer (deleted, or given a new layer) is no longer drawn into.
void on_layer_release(ObjectNode* node, Layer&, bool) {
  if (node && node == g_player.node) drop_target();
}

void take_target(ObjectNode* node) {
  Layer* layer = node_layer(node);
  if (!layer || node->is_group) return;  // a group's picture is recomposed from its children
  add_layer_release_hook(on_layer_release);
  retain_layer(layer);
  g_player.node = node;
  g_player.layer = layer;
  g_player.layer_version = layer->image_version;
}

// Whether the target still shows what the movie last left; a picture loaded or drawn by a
// command since then ends the drawing.
bool target_usable() {
  Player& p = g_player;
  if (!p.layer) return false;
  if (p.node->dead || node_layer(p.node) != p.layer || p.layer->image_version != p.layer_version) {
    drop_target();
    return false;
  }
  return p.layer->image.pixels != nullptr && !p.layer->loading;
}

void show_frame(int64_t n) {
  Player& p = g_player;
  p.frame = n;
  if (!target_usable()) return;
  YCbCrView view;
  if (decode_theora_frame(p.stream, n, view) != 1) return;
  PixelBuffer& img = p.layer->image;
  // The copy stays inside both pictures: the smaller width and height of the two.
  convert_ycbcr_to_bgra(view, img.pixels, static_cast<ptrdiff_t>(img.width) * 4, img.width,
                        img.height);
  layer_picture_changed(*p.layer);
  p.layer_version = p.layer->image_version;
  ++p.pictures;
  mark_layer_changed(p.node);
}

uint32_t elapsed_ms() {
  return platform::ticks() - g_player.start_time;
}

int64_t clock_frame() {
  const Player& p = g_player;
  return static_cast<int64_t>(uint64_t{elapsed_ms()} * p.fps_num / (uint64_t{1000} * p.fps_den));
}

// The target node of argument 0, or nullptr; false after a report.
bool find_target(const TheoraPlayArgs& a, std::string_view command_name, ObjectNode*& node) {
  node = nullptr;
  if (!a.has_path) return true;
  ObjectTree& tree = object_tree(TreeKind::Layers);
  ResolvedPath rp;
  if (!resolve_path(a.path, tree.base_path, rp)) return false;
  node = find_node(tree.root, rp.path, FindMode::Exact, rp.is_group);
  if (!node) {
    report(kErrShareSource, true, {command_name, a.path});
    return false;
  }
  return true;
}

void update_sizes(const TheoraPlayArgs& a) {
  if (a.width_given)
    width_setting() = wrap_to_i32(apply_operator(a.width_op, width_setting(), a.width));
  if (a.height_given)
    height_setting() = wrap_to_i32(apply_operator(a.height_op, height_setting(), a.height));
}

void memory_box(const char* text, int64_t w, int64_t h) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s. OGV_SX = %lld, OGV_SY = %lld", text,
                static_cast<long long>(w), static_cast<long long>(h));
  platform::message_box(utf8_to_cp932(buf));
}

// Reads and opens the movie: 1 it plays, 0 nothing plays (said on stderr), -1 after a report.
int open_movie(const std::string& name, ResourceHandle& h, bool debug_mode) {
  Player& p = g_player;
  if (read_resource(h, name, true, false) != 0) return -1;
  p.data = std::move(h.data);
  switch (open_theora_stream(p.stream, p.data.data(), p.data.size())) {
    case TheoraOpen::kOk:
      break;
    case TheoraOpen::kOutOfMemory:
      memory_box("メモリ確保失敗", p.stream.failed_width, p.stream.failed_height);
      return -1;
    case TheoraOpen::kNotTheora:
      std::fprintf(stderr, "zorvex: movie '%s' holds no playable Theora stream; nothing plays\n",
                   cp932_to_utf8(name).c_str());
      return 0;
  }
  // What the player reserves is worth a line only to the game's author.
  if (debug_mode) {
    std::fprintf(stderr, "zorvex: movie frames of %u x %u pixels\n", p.stream.info.pic_width,
                 p.stream.info.pic_height);
  }
  theora_frame_rate(p.stream, p.fps_num, p.fps_den);
  return 1;
}

}  // namespace

int8_t theora_play(const TheoraPlayArgs& a, std::string_view command_name) {
  ObjectNode* node = nullptr;
  if (!find_target(a, command_name, node)) return -1;
  update_sizes(a);
  if (!a.has_file) return 0;
  std::string name = a.file;
  cp932_normalise_name(name);
  if (!a.width_given) width_setting() = wrap_to_i32(a.screen_width);
  if (!a.height_given) height_setting() = wrap_to_i32(a.screen_height);
  // Only a movie on disk plays: the decoder reads the file as it stands.
  ResourceHandle h;
  if (locate_resource(name, h, false) != kSourceLoose) return 0;
  theora_stop();
  if (int r = open_movie(name, h, a.debug_mode); r != 1) {
    theora_stop();  // nothing half-started stays behind
    return r < 0 ? -1 : 0;
  }
  take_target(node);
  g_player.frame = -1;
  g_player.pictures = 0;
  g_player.start_time = platform::ticks();
  g_player.playing = true;
  show_frame(0);
  return 0;
}

void theora_stop() {
  Player& p = g_player;
  drop_target();
  close_theora_stream(p.stream);
  p.data = std::vector<uint8_t>();
  p.playing = false;
}

void theora_frame_step() {
  if (!g_player.playing) return;
  const int64_t n = clock_frame();
  if (n < g_player.stream.total_frames) {
    if (n != g_player.frame) show_frame(n);
  } else {
    theora_stop();
  }
}

bool theora_playing() {
  return g_player.playing;
}

int64_t theora_get(int selector, std::string_view text) {
  switch (selector) {
    case 0:
      return g_link.playing && g_link.playing() ? 1 : 0;
    case 1: {
      const Player& p = g_player;
      if (!p.playing || p.stream.vorbis_rate == 0) return 0;
      const uint64_t s = uint64_t{elapsed_ms()} * p.stream.vorbis_rate / 1000;
      const uint64_t total = static_cast<uint64_t>(p.stream.vorbis_samples);
      return static_cast<int64_t>(s < total ? s : total);
    }
    case 2:
      return height_setting();
    case 3:
      return g_link.volume ? g_link.volume() : 0;
    case 4:
      return g_link.mpeg_kind ? g_link.mpeg_kind(text) : 0;
    default:
      return 0;
  }
}

void set_windowed_movie_link(const WindowedMovieLink& link) {
  g_link = link;
}

int64_t movie_width_setting() {
  return width_setting();
}
int64_t movie_height_setting() {
  return height_setting();
}

TheoraPlayerView theora_player_view() {
  const Player& p = g_player;
  return TheoraPlayerView{p.playing, p.node, p.frame, p.stream.total_frames, p.pictures};
}

}  // namespace zv
