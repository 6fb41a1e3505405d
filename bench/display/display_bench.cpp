// A typical frame composed from real layer records, and the presenter's scalers, side by side
// with pixman (and SDL's software stretchers) doing the same work in the same run.
//
// The scene, at 1280x720 and at 1920x1080 (sizes scaled by 1.5): an opaque background, three
// sprites with per-pixel alpha, a message window with per-pixel alpha at opacity 200, and a
// picture drawn through a rule mask halfway into its transition. Frames: a full repaint, one
// sprite moved by 4 pixels, and one glyph's cell of the message window redrawn. pixman
// composites the same rectangles of every layer: SRC for the background, OVER of premultiplied
// copies for the sprites, OVER with a solid mask of 200/256 for the window, OVER through an a8
// mask holding the rule weights for the masked picture.
//
// Every case runs in many short repetitions, interleaved at random with the other cases, and
// reports the fastest (CPU time of the whole process, and wall time). The closing table gives
// the speed ratio ours ÷ pixman (above 1: ours is faster) and, for the small frames, their cost
// per damaged pixel against the full repaint's (1.0: cost proportional to the damaged area).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "core/worker_pool.h"
#include "display/sdl_reference.h"
#include "display/windows.h"
#include "graphics/image_ops/resize_scalers.h"
#include "graphics/layers/compose.h"
#include "graphics/layers/layer.h"

namespace {

using zv::Layer;
using zv::ObjectNode;
using zv::PixelBuffer;
using zv::Rect;

// A frame size under test. name labels benchmarks and table rows, and w keys the scene cache in
// scene().
struct Size {
  const char* name;
  int w, h;
};
// The second size is 1.5 times the first in both directions, so sc() in build_scene scales every
// 1280-based position by 1.5 for it, e.g. 390 becomes 585.
constexpr Size kSizes[] = {{"1280x720", 1280, 720}, {"1920x1080", 1920, 1080}};

// Order must match kFrameNames, which is indexed by the enumerator's value.
enum class Frame { full, sprite_moved, glyph };
constexpr const char* kFrameNames[] = {"full repaint", "sprite moved 4px", "one glyph cell"};

// Linear congruential generator with a fixed seed, so every run paints the same noise. The state
// is never reset, so a rebuilt scene continues the sequence rather than repeating it.
uint32_t g_seed = 12345;
uint32_t next_random() {
  g_seed = g_seed * 1664525u + 1013904223u;
  // Drops the low 8 bits, the least random ones of such a generator.
  return g_seed >> 8;
}

// Blue in the low byte, alpha in the top one, the word layout pixman reads as a8r8g8b8. Each
// argument must lie in 0..255, or it spills into the next channel.
uint32_t bgra(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(a) << 24);
}

// In-place reference to the pixel at (x, y), with no bounds check, so x must lie in [0, width).
uint32_t& at(PixelBuffer& p, int x, int y) {
  return reinterpret_cast<uint32_t*>(zv::pixel_row(p, y))[x];
}

// Pictures with the content typical of each layer.
void paint_background(PixelBuffer& p) {
  // Blue ramps left to right with up to 7 units of noise XORed in, green ramps top to bottom, red
  // repeats every 256 along diagonals, and alpha is always 255.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      at(p, x, y) =
          bgra((x * 255 / p.width) ^ (next_random() & 7), y * 255 / p.height, (x + y) & 255, 255);
}

// A figure: opaque inside an ellipse, a soft edge, transparent around it.
void paint_sprite(PixelBuffer& p, int hue) {
  const double cx = p.width / 2.0, cy = p.height / 2.0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Normalised so the ellipse touching the picture's edges has d = 1.
      const double dx = (x - cx) / cx, dy = (y - cy) / cy;
      const double d = dx * dx + dy * dy;
      // Opaque for d < 0.8, then alpha falls linearly to 0 at d = 1: d = 0.9 gives (0.1*5*255) =
      // 127. At d = 0.8 the ramp starts at 255, so there is no jump.
      const int a = d < 0.8 ? 255 : (d < 1.0 ? static_cast<int>((1.0 - d) * 5 * 255) : 0);
      // Fully transparent pixels are stored as zv::kTransparentPixel instead of a colour with
      // alpha 0.
      at(p, x, y) =
          a == 0 ? zv::kTransparentPixel
                 : bgra((hue + x) & 255, (y + (next_random() & 15)) & 255, (hue * 3 + y) & 255, a);
    }
  }
}

// A translucent panel with an opaque frame.
void paint_window(PixelBuffer& p) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // A 4-pixel opaque frame. The inside has alpha 170..185, cycling every 16 rows, before the
      // layer's opacity of 200 is applied.
      const bool edge = x < 4 || y < 4 || x >= p.width - 4 || y >= p.height - 4;
      at(p, x, y) = edge ? bgra(230, 230, 240, 255) : bgra(90, 30, 20, 170 + (y & 15));
    }
  }
}

// A diagonal wipe: the rule value grows from the top-left corner to the bottom-right one.
void paint_rule(PixelBuffer& p) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // v is 0 at the top-left and 255 at the bottom-right, because the divisor is the largest
      // x+y. A 640x360 rule gives 998*255/998 = 255 at (639,359).
      const int v = (x + y) * 255 / (p.width + p.height - 2);
      at(p, x, y) = bgra(v, v, v, 255);
    }
  }
}

// pixman's premultiplied copy of a picture with straight alpha.
std::vector<uint32_t> premultiplied(PixelBuffer& p) {
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = at(p, x, y);
      const uint32_t a = v >> 24;
      // Rounded scaling by alpha/255: c = 200, a = 128 gives (25600+127)/255 = 100. Alpha is kept
      // as it is.
      auto c = [&](int shift) { return (((v >> shift) & 255) * a + 127) / 255 << shift; };
      // Packed rows (stride = width), matching the w*4 stride pix_image gives pixman.
      out[static_cast<size_t>(y) * p.width + x] = c(0) | c(8) | c(16) | (a << 24);
    }
  }
  return out;
}

// One layer as pixman draws it.
struct PixLayer {
  int x, y, w, h;
  pixman_op_t op;
  pixman_image_t* src = nullptr;
  pixman_image_t* mask = nullptr;
  // Set only for the message window. pixman_region then passes mask coordinates 0,0, since a solid
  // fill is the same everywhere.
  bool solid_mask = false;
};

// Both sides of one frame size: the engine's layer tree under display, and pixman's copies of the
// same layers, in drawing order in pix, composited into pix_frame through pix_target.
struct Scene {
  int w = 0, h = 0;
  ObjectNode* display = nullptr;
  ObjectNode* moving = nullptr;  // the sprite the small frame moves
  // Flips between +4 and -4 each sprite frame, so the sprite shuttles between two places.
  int64_t move_step = 4;
  // Damage of the glyph frame, with inclusive corners (x2, y2 are the last pixels).
  Rect glyph{};
  std::vector<PixLayer> pix;
  // Owns the pixel arrays that images made by pix_image point into. They must outlive those
  // images.
  std::vector<std::vector<uint32_t>> pix_pictures;
  // a8 coverage for the masked picture, with rows padded to a multiple of 4 bytes as pixman needs.
  std::vector<uint8_t> rule_weights;
  // pixman's own output, kept apart from the engine's display image so neither draws into the
  // other.
  std::vector<uint32_t> pix_frame;
  pixman_image_t* pix_target = nullptr;
};

std::string node_path_of(ObjectNode* n) {
  return zv::node_path(n);
}

// Creates a child of the display at display/name, with an unpainted w*h picture placed at (x, y).
// alpha_channel 1 marks per-pixel alpha. Callers paint the picture, and build_scene reports every
// change at its end.
ObjectNode* add_image(Scene& s, const std::string& name, int64_t key, int x, int y, int w, int h,
                      uint8_t alpha_channel) {
  ObjectNode* root = zv::object_tree(zv::TreeKind::Layers).root;
  ObjectNode* n =
      zv::create_node(root, node_path_of(s.display) + "/" + name, false, key, zv::TreeKind::Layers);
  Layer* l = zv::create_layer(n);
  zv::alloc_pixels(l->image, w, h);
  l->width = l->image_width = w;
  l->height = l->image_height = h;
  l->x = x;
  l->y = y;
  l->has_alpha = alpha_channel;
  return n;
}

// Moves the pixels into s.pix_pictures and wraps them without copying, with a packed stride of w*4
// bytes.
pixman_image_t* pix_image(Scene& s, std::vector<uint32_t> pixels, int w, int h,
                          pixman_format_code_t fmt) {
  s.pix_pictures.push_back(std::move(pixels));
  return pixman_image_create_bits(fmt, w, h, s.pix_pictures.back().data(), w * 4);
}

// Copies width*height*4 bytes in one block, so the buffer's rows must be exactly width*4 bytes
// apart.
std::vector<uint32_t> copy_of(PixelBuffer& p) {
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  std::memcpy(out.data(), p.pixels, out.size() * 4);
  return out;
}

void build_scene(Scene& s, const Size& size) {
  // Tears down the previous tree, windows and error state so each size starts from an empty
  // engine. scene() relies on this when it switches sizes.
  zv::destroy_object_trees();
  zv::reset_windows();
  zv::reset_error_state();
  // Errors go to stderr, where a failing composition shows in the benchmark's output.
  zv::set_error_presenter([](int code, const std::string& text) {
    std::fprintf(stderr, "error %d: %s\n", code, text.c_str());
  });
  zv::create_window_records();
  zv::create_object_roots();
  zv::allocate_main_frame(size.w, size.h);
  // Window 0 is switched on and composed once before any layer exists. Its display node is then
  // the parent of every layer.
  zv::window_state(0) = 1;
  zv::compose_windows();
  zv::end_of_frame_reset();
  s.w = size.w;
  s.h = size.h;
  s.display = zv::window_record(0).display;
  s.pix.clear();
  s.pix_pictures.clear();
  s.pix_pictures.reserve(16);
  s.pix_frame.assign(static_cast<size_t>(s.w) * s.h, 0);
  // assign may move pix_frame to a new buffer, so the old target image is released and a new one
  // is made over the current data.
  if (s.pix_target) pixman_image_unref(s.pix_target);
  s.pix_target = pixman_image_create_bits(PIXMAN_x8r8g8b8, s.w, s.h, s.pix_frame.data(), s.w * 4);
  // Converts a 1280-wide layout to the current width with integer truncation. Both sizes are 16:9,
  // so heights use the same factor: sc(120) = 180 at 1920.
  auto sc = [&](int v) { return v * size.w / 1280; };

  // Background first: pixman composites it with SRC, and it is pix[0], so the middle sprite below
  // becomes pix[2].
  ObjectNode* bg = add_image(s, "bg", 0, 0, 0, s.w, s.h, 0);
  paint_background(node_layer(bg)->image);
  s.pix.push_back({0, 0, s.w, s.h, PIXMAN_OP_SRC,
                   pix_image(s, copy_of(node_layer(bg)->image), s.w, s.h, PIXMAN_x8r8g8b8)});

  for (int i = 0; i < 3; ++i) {
    // At 1280 wide the three sprites are 300x600 at x = 100, 490 and 880.
    const int x = sc(100 + 390 * i), y = sc(120), w = sc(300), h = sc(600);
    ObjectNode* n = add_image(s, "sprite" + std::to_string(i), 1 + i, x, y, w, h, 1);
    paint_sprite(node_layer(n)->image, 40 * i);
    s.pix.push_back({x, y, w, h, PIXMAN_OP_OVER,
                     pix_image(s, premultiplied(node_layer(n)->image), w, h, PIXMAN_a8r8g8b8)});
    // frame_region reads this sprite's pixman rectangle as pix[2].
    if (i == 1) s.moving = n;
  }

  {
    const int x = sc(320), y = sc(60), w = sc(640), h = sc(360);
    // The rule is its own layer, hidden so it does not draw. The masked picture refers to it by
    // the name "rule".
    ObjectNode* rule = add_image(s, "rule", -1, 0, 0, w, h, 0);
    paint_rule(node_layer(rule)->image);
    node_layer(rule)->visible = 0;
    ObjectNode* n = add_image(s, "masked", 4, x, y, w, h, 0);
    Layer& l = *node_layer(n);
    paint_background(l.image);
    l.mask_name = "rule";
    l.mask_level = 128;
    l.mask_softness = 64;
    // pixman's mask: the weight each rule byte gets, as coverage.
    int32_t weights[256];
    // The engine's own table from the same level, softness and alpha, so pixman's coverage per
    // rule value follows the same settings.
    zv::build_mask_table(weights, l.mask_level, l.mask_softness, l.alpha);
    // Rounds the a8 row up to a multiple of 4 bytes: 640 stays 640, while 641 would become 644.
    const int stride = (w + 3) & ~3;
    s.rule_weights.assign(static_cast<size_t>(stride) * h, 0);
    PixelBuffer& rp = node_layer(rule)->image;
    for (int yy = 0; yy < h; ++yy) {
      for (int xx = 0; xx < w; ++xx) {
        // All channels of the rule hold the same value, so the low byte picks the weight.
        const int k = weights[at(rp, xx, yy) & 255];
        s.rule_weights[static_cast<size_t>(yy) * stride + xx] =
            static_cast<uint8_t>(k <= 1 ? 0 : std::min(k, 255));
      }
    }
    // The picture is opaque (painted like the background, has_alpha 0), so pixman gets x8r8g8b8
    // and all translucency comes from the a8 mask.
    PixLayer p{x, y, w, h, PIXMAN_OP_OVER, pix_image(s, copy_of(l.image), w, h, PIXMAN_x8r8g8b8)};
    // The stride is in bytes. pixman takes a uint32_t pointer even for a8 data.
    p.mask = pixman_image_create_bits(PIXMAN_a8, w, h,
                                      reinterpret_cast<uint32_t*>(s.rule_weights.data()), stride);
    s.pix.push_back(p);
  }

  {
    const int x = sc(40), y = sc(500), w = sc(1200), h = sc(200);
    ObjectNode* n = add_image(s, "window", 5, x, y, w, h, 1);
    Layer& l = *node_layer(n);
    paint_window(l.image);
    // Layer opacity on top of per-pixel alpha; pixman gets the same factor as a solid mask.
    l.alpha = 200;
    PixLayer p{
        x, y, w, h, PIXMAN_OP_OVER, pix_image(s, premultiplied(l.image), w, h, PIXMAN_a8r8g8b8)};
    // 200/256 in pixman's 16-bit channels: 200*65535/256 = 51199, about 0.78.
    const uint16_t a = static_cast<uint16_t>(200 * 0xFFFF / 256);
    // Equal channels, so the mask scales colour and alpha alike.
    const pixman_color_t c = {a, a, a, a};
    p.mask = pixman_image_create_solid_fill(&c);
    p.solid_mask = true;
    s.pix.push_back(p);
    // A 24-pixel cell (36 at 1920 wide), 200 right and 60 down from the window's corner in 1280
    // units. The -1 comes from the inclusive corners.
    const int gx = x + sc(200), gy = y + sc(60), g = sc(24);
    s.glyph = Rect{gx, gy, gx + g - 1, gy + g - 1};
  }

  // Every child, the hidden rule included, is reported changed after all painting, then composed
  // once so the measured frames start with nothing pending.
  for (ObjectNode* c = s.display->first_child; c; c = c->next) {
    zv::layer_picture_changed(*node_layer(c));
    zv::mark_layer_changed(c);
  }
  zv::compose_windows();
  zv::end_of_frame_reset();
}

// --- ours ---------------------------------------------------------------------------------

void set_workers(int n) {
  // The old pool is stopped first. A count of 1 or less leaves no pool running.
  zv::stop_worker_pool();
  if (n > 1) zv::create_worker_pool(n);
}

// One frame of the given kind: the edit, composition, and the end-of-frame reset. (Kept out of
// line so that a profiler can count frames: valgrind --toggle-collect='*our_frame*'.)
__attribute__((noinline)) void our_frame(Scene& s, Frame f) {
  switch (f) {
    case Frame::full: {
      // Whole display; corners are inclusive, so the last pixel is (w-1, h-1).
      Rect all{0, 0, s.w - 1LL, s.h - 1LL};
      zv::add_damage(s.display, all);
      break;
    }
    case Frame::sprite_moved:
      // Marked changed at the old place and again at the new one: the same two places frame_region
      // gives pixman.
      zv::mark_layer_changed(s.moving);
      node_layer(s.moving)->x += s.move_step;
      s.move_step = -s.move_step;
      zv::mark_layer_changed(s.moving);
      break;
    case Frame::glyph: {
      Rect r = s.glyph;
      zv::add_damage(s.display, r);
      break;
    }
  }
  ++zv::engine().frame_count;
  // A failure is only reported; the timing loop carries on.
  if (zv::compose_windows() != 0) std::fprintf(stderr, "composition failed\n");
  zv::end_of_frame_reset();
}

// --- pixman -------------------------------------------------------------------------------

void pixman_region(Scene& s, const Rect& r) {
  for (const PixLayer& p : s.pix) {
    const Rect in = zv::rect_intersect(r, zv::rect_at(p.x, p.y, p.w, p.h));
    if (zv::rect_empty(in)) continue;
    // Source offsets are the clipped area's position inside the layer: a layer at x = 480 clipped
    // from x = 500 starts reading its column 20.
    const int sx = static_cast<int>(in.x1 - p.x), sy = static_cast<int>(in.y1 - p.y);
    // A solid mask ignores the offset; the width and height come from inclusive corners, hence the
    // +1.
    pixman_image_composite32(p.op, p.src, p.mask, s.pix_target, sx, sy, p.solid_mask ? 0 : sx,
                             p.solid_mask ? 0 : sy, static_cast<int>(in.x1),
                             static_cast<int>(in.y1), static_cast<int>(in.x2 - in.x1 + 1),
                             static_cast<int>(in.y2 - in.y1 + 1));
  }
}

// The region a frame redraws: the whole frame, the moved sprite's old and new place, or the
// glyph's cell.
Rect frame_region(const Scene& s, Frame f) {
  switch (f) {
    case Frame::full:
      break;
    case Frame::sprite_moved: {
      const PixLayer& p = s.pix[2];  // the middle sprite
      // pixman's copy never moves, so its rectangle is the sprite's starting place. Joined with
      // the same rectangle 4 pixels to the right, it covers both places our_frame alternates
      // between.
      const Rect here = zv::rect_at(p.x, p.y, p.w, p.h);
      return zv::rect_union(here, zv::rect_shift(here, 4, 0));
    }
    case Frame::glyph:
      return s.glyph;
  }
  return Rect{0, 0, s.w - 1LL, s.h - 1LL};
}

__attribute__((noinline)) void pixman_frame(Scene& s, Frame f) {
  pixman_region(s, frame_region(s, f));
}

int64_t area(const Rect& r) {
  // Inclusive corners: {0,0,1279,719} gives 1280*720 = 921600, and an empty rectangle gives 0.
  return zv::rect_empty(r) ? 0 : (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1);
}

int64_t damaged_pixels(const Scene& s, Frame f) {
  return area(frame_region(s, f));
}

// Pixels drawn by all layers together: the work a frame holds.
int64_t drawn_pixels(const Scene& s, Frame f) {
  int64_t sum = 0;
  // Pixels covered by several layers count once per layer. The hidden rule is not in pix and adds
  // nothing.
  for (const PixLayer& p : s.pix)
    sum += area(zv::rect_intersect(frame_region(s, f), zv::rect_at(p.x, p.y, p.w, p.h)));
  return sum;
}

// One Scene per width, but only the size built last has a live layer tree. Asking for the other
// size rebuilds it, since build_scene destroys the previous tree, and this happens before any
// timed loop starts.
Scene& scene(const Size& size) {
  static std::map<int, std::unique_ptr<Scene>> all;
  static int built = -1;
  auto& s = all[size.w];
  if (!s) s = std::make_unique<Scene>();
  if (built != size.w) {  // one layer tree at a time: the one of the size being measured
    build_scene(*s, size);
    built = size.w;
  }
  return *s;
}

void bench_ours(benchmark::State& state, const Size& size, Frame f, int workers) {
  Scene& s = scene(size);
  // The pool is set before timing, and one worker is restored after it, so the next case starts
  // with no pool.
  set_workers(workers);
  for (auto _ : state) {
    our_frame(s, f);
    // Keeps the compiler from treating the frame's writes as dead.
    benchmark::ClobberMemory();
  }
  set_workers(1);
  // Counts the damaged area per frame, not the pixels drawn by all layers.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(damaged_pixels(s, f)) * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate);
}

void bench_pixman(benchmark::State& state, const Size& size, Frame f) {
  Scene& s = scene(size);
  for (auto _ : state) {
    // No state carries between frames here: each call recomposites the same region from the
    // layers.
    pixman_frame(s, f);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(damaged_pixels(s, f)) * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate);
}

// --- scalers ------------------------------------------------------------------------------

struct ScaleBuffers {
  // One 1280x720 source and one 1920x1080 target shared by every scaler case. The pixman and SDL
  // handles wrap these same two buffers.
  PixelBuffer src;
  PixelBuffer dst;
  pixman_image_t* pix_src = nullptr;
  pixman_image_t* pix_dst = nullptr;
  zv::bench::SdlSurface* sdl_src = nullptr;
  zv::bench::SdlSurface* sdl_dst = nullptr;
};

ScaleBuffers& scale_buffers() {
  static ScaleBuffers b;
  // Built on first use from the 1280x720 scene's display picture, copied as packed rows. This
  // calls scene(), which may rebuild that tree.
  if (!b.src.pixels) {
    zv::alloc_pixels(b.src, 1280, 720);
    zv::alloc_pixels(b.dst, 1920, 1080);
    Scene& s = scene(kSizes[0]);
    std::memcpy(b.src.pixels, node_layer(s.display)->image.pixels, 1280 * 720 * 4);
    b.pix_src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720,
                                         reinterpret_cast<uint32_t*>(b.src.pixels), 1280 * 4);
    b.pix_dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1920, 1080,
                                         reinterpret_cast<uint32_t*>(b.dst.pixels), 1920 * 4);
    pixman_transform_t t;
    // pixman's transform maps destination to source coordinates, so the factor is 1280/1920
    // (source pixels per target pixel), not 1.5.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 1920.0),
                                pixman_double_to_fixed(720.0 / 1080.0));
    pixman_image_set_transform(b.pix_src, &t);
    // Edge pixels repeat for samples falling just outside the source, which bilinear filtering at
    // the last row and column can reach.
    pixman_image_set_repeat(b.pix_src, PIXMAN_REPEAT_PAD);
    b.sdl_src = zv::bench::sdl_wrap_pixels(b.src.pixels, 1280, 720, 1280 * 4);
    b.sdl_dst = zv::bench::sdl_wrap_pixels(b.dst.pixels, 1920, 1080, 1920 * 4);
  }
  return b;
}

zv::ScaleTarget target_of(PixelBuffer& p) {
  return zv::ScaleTarget{p.pixels, p.width, p.height, static_cast<ptrdiff_t>(p.width) * 4};
}

enum class Scaler {
  ours_bilinear_single,
  ours_bilinear_pooled,
  ours_nearest,
  pixman_bilinear,
  pixman_nearest,
  sdl_linear,
  sdl_nearest
};

void bench_scaler(benchmark::State& state, Scaler which, int workers) {
  ScaleBuffers& b = scale_buffers();
  set_workers(workers);
  const zv::ScaleTarget t = target_of(b.dst);
  // Set per case, because both pixman cases share one source image.
  if (which == Scaler::pixman_bilinear || which == Scaler::pixman_nearest)
    pixman_image_set_filter(
        b.pix_src,
        which == Scaler::pixman_bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
        0);
  bool ok = true;
  for (auto _ : state) {
    switch (which) {
      case Scaler::ours_bilinear_single:
        zv::scale_bilinear(t, b.src, zv::BilinearForm::Single);
        break;
      case Scaler::ours_bilinear_pooled:
        zv::scale_bilinear(t, b.src, zv::BilinearForm::Pooled);
        break;
      case Scaler::ours_nearest:
        zv::scale_nearest(t, b.src);
        break;
      case Scaler::pixman_bilinear:
      case Scaler::pixman_nearest:
        pixman_image_composite32(PIXMAN_OP_SRC, b.pix_src, nullptr, b.pix_dst, 0, 0, 0, 0, 0, 0,
                                 1920, 1080);
        break;
      case Scaler::sdl_linear:
        // Failures are collected without stopping the loop and reported once after it.
        ok &= zv::bench::sdl_stretch_linear(b.sdl_src, b.sdl_dst);
        break;
      case Scaler::sdl_nearest:
        ok &= zv::bench::sdl_stretch_nearest(b.sdl_src, b.sdl_dst);
        break;
    }
    benchmark::ClobberMemory();
  }
  set_workers(1);
  if (!ok) state.SkipWithError("SDL refused the stretch");
  // Output pixels: 1920*1080 = 2073600 per iteration.
  state.counters["Mpixel/s"] =
      benchmark::Counter(1920.0 * 1080 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// --- checks and the table -----------------------------------------------------------------

// The pooled composition must draw exactly what one worker draws, or the timings mean nothing.
bool pooled_frames_agree() {
  Scene& s = scene(kSizes[0]);
  PixelBuffer& f = node_layer(s.display)->image;
  const size_t bytes = static_cast<size_t>(f.width) * f.height * 4;
  set_workers(1);
  our_frame(s, Frame::full);
  std::vector<uint8_t> one(f.pixels, f.pixels + bytes);
  // 0xCD bytes in every pixel ensure the two-worker frame passes only if it writes the whole
  // display itself.
  std::memset(f.pixels, 0xCD, bytes);
  set_workers(2);
  our_frame(s, Frame::full);
  set_workers(1);
  // Leaves one worker, the state every benchmark case assumes at its start.
  return std::memcmp(one.data(), f.pixels, bytes) == 0;
}

// Prints as the console reporter does, and keeps the "min" aggregate's adjusted wall and CPU times
// per benchmark name, in the benchmark's unit (ms here).
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.aggregate_name != "min") continue;
      wall[r.run_name.function_name] = r.GetAdjustedRealTime();
      cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
  }
  // Least CPU time of the whole process (workers included), or wall time; ms.
  double get(const std::string& name, bool wall_time = false) {
    const auto& m = wall_time ? wall : cpu;
    auto it = m.find(name);
    // 0 for a name that never ran, e.g. one filtered out on the command line. ratio() and the
    // per-px columns then print 0.
    return it == m.end() ? 0 : it->second;
  }
  std::map<std::string, double> wall, cpu;
};

// Many short repetitions in random order, and the fastest of them: on a machine shared with
// other work the minimum is the steadiest estimate of what a frame costs.
void configure(benchmark::internal::Benchmark* b) {
  // MeasureProcessCPUTime includes the worker threads' CPU time. The custom "min" statistic is the
  // aggregate the reporter keeps.
  b->Repetitions(15)
      ->ReportAggregatesOnly(true)
      ->MinTime(0.02)
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

// The reporter's keys and print_table's lookups must both come from this function, e.g. "compose
// 1280x720 full repaint | ours 1w".
std::string compose_name(const Size& size, Frame f, const char* who) {
  return std::string("compose ") + size.name + " " + kFrameNames[static_cast<int>(f)] + " | " + who;
}

constexpr Frame kFrames[] = {Frame::full, Frame::sprite_moved, Frame::glyph};

void register_all() {
  for (const Size& size : kSizes) {
    for (Frame f : kFrames) {
      // The lambdas capture a pointer into kSizes, which lives for the whole program, not the
      // loop's reference.
      const Size* sz = &size;
      for (int workers : {1, 2}) {
        const std::string who = "ours " + std::to_string(workers) + "w";
        benchmark::RegisterBenchmark(
            compose_name(size, f, who.c_str()).c_str(),
            [sz, f, workers](benchmark::State& st) { bench_ours(st, *sz, f, workers); })
            ->Apply(configure);
      }
      benchmark::RegisterBenchmark(compose_name(size, f, "pixman").c_str(),
                                   [sz, f](benchmark::State& st) { bench_pixman(st, *sz, f); })
          ->Apply(configure);
    }
  }
  struct S {
    const char* name;
    Scaler which;
    int workers;
  };
  // Static, so the pointers captured below remain valid after register_all returns.
  static const S scalers[] = {
      {"scale bilinear | ours single", Scaler::ours_bilinear_single, 1},
      {"scale bilinear | ours pooled 1w", Scaler::ours_bilinear_pooled, 1},
      {"scale bilinear | ours pooled 2w", Scaler::ours_bilinear_pooled, 2},
      {"scale bilinear | pixman", Scaler::pixman_bilinear, 1},
      {"scale bilinear | SDL_SoftStretchLinear", Scaler::sdl_linear, 1},
      {"scale nearest | ours 1w", Scaler::ours_nearest, 1},
      {"scale nearest | ours 2w", Scaler::ours_nearest, 2},
      {"scale nearest | pixman", Scaler::pixman_nearest, 1},
      {"scale nearest | SDL_SoftStretch", Scaler::sdl_nearest, 1},
  };
  for (const S& s : scalers) {
    const S* p = &s;
    benchmark::RegisterBenchmark(s.name, [p](benchmark::State& st) {
      bench_scaler(st, p->which, p->workers);
    })->Apply(configure);
  }
}

double ratio(double pixman_ms, double ours_ms) {
  // pixman time over ours is our speed over pixman's: 6 ms against 4 ms gives 1.5. Gives 0 when
  // ours was not measured.
  return ours_ms > 0 ? pixman_ms / ours_ms : 0;
}

void print_table(TableReporter& r) {
  std::printf(
      "\nComposition: least ms per frame over the repetitions. One worker and pixman by CPU time "
      "(steady on a busy\n"
      "machine), two workers by wall time against pixman's wall time. ratio = ours speed / pixman\n"
      "speed (above 1: ours faster). per-px = cost per damaged pixel / the full repaint's (1.0:\n"
      "cost proportional to the damaged area), pix/px the same for pixman; per-draw = ours per\n"
      "pixel drawn by all layers together (regions differ in how many layers cover them).\n");
  std::printf("%-30s %8s %8s %6s %7s %7s %8s %8s %8s\n", "frame", "ours 1w", "pixman", "ratio",
              "per-px", "pix/px", "per-draw", "2w wall", "ratio 2w");
  for (const Size& size : kSizes) {
    Scene& s = scene(size);
    const double full1 = r.get(compose_name(size, Frame::full, "ours 1w"));
    const double fullp = r.get(compose_name(size, Frame::full, "pixman"));
    const double full_area = static_cast<double>(damaged_pixels(s, Frame::full));
    const double full_drawn = static_cast<double>(drawn_pixels(s, Frame::full));
    for (Frame f : kFrames) {
      const double o1 = r.get(compose_name(size, f, "ours 1w"));
      const double px = r.get(compose_name(size, f, "pixman"));
      // Two workers are compared by wall time, since their process CPU time adds both threads;
      // pixman's wall time is used for the pair.
      const double o2 = r.get(compose_name(size, f, "ours 2w"), true);
      const double px_wall = r.get(compose_name(size, f, "pixman"), true);
      // A frame damaging 10 % of the screen and costing 10 % of the full repaint gives per-px 1.0.
      const double share = static_cast<double>(damaged_pixels(s, f)) / full_area;
      const double drawn_share = static_cast<double>(drawn_pixels(s, f)) / full_drawn;
      const std::string label = std::string(size.name) + " " + kFrameNames[static_cast<int>(f)];
      std::printf("%-30s %8.3f %8.3f %6.2f %7.2f %7.2f %8.2f %8.3f %8.2f\n", label.c_str(), o1, px,
                  ratio(px, o1), full1 > 0 ? o1 / (full1 * share) : 0,
                  fullp > 0 ? px / (fullp * share) : 0, full1 > 0 ? o1 / (full1 * drawn_share) : 0,
                  o2, ratio(px_wall, o2));
    }
  }
  std::printf(
      "\nScalers 1280x720 -> 1920x1080: least CPU ms (wall for two workers); ratio = ours speed /"
      " reference speed\n");
  std::printf("%-28s %8s %10s %10s\n", "ours", "ms", "vs pixman", "vs SDL");
  auto line = [&](const char* n, bool wall, const char* px, const char* sdl) {
    // Benchmark names carry the "scale " prefix that the short labels omit.
    const double o = r.get(std::string("scale ") + n, wall);
    std::printf("%-28s %8.3f %10.2f %10.2f\n", n, o, ratio(r.get(px, wall), o),
                ratio(r.get(sdl, wall), o));
  };
  const char* bl_px = "scale bilinear | pixman";
  const char* bl_sdl = "scale bilinear | SDL_SoftStretchLinear";
  const char* nn_px = "scale nearest | pixman";
  const char* nn_sdl = "scale nearest | SDL_SoftStretch";
  line("bilinear | ours single", false, bl_px, bl_sdl);
  line("bilinear | ours pooled 1w", false, bl_px, bl_sdl);
  line("bilinear | ours pooled 2w", true, bl_px, bl_sdl);
  line("nearest | ours 1w", false, nn_px, nn_sdl);
  line("nearest | ours 2w", true, nn_px, nn_sdl);
  std::printf("(pixman bilinear %.3f ms, nearest %.3f ms; SDL linear %.3f ms, nearest %.3f ms)\n",
              r.get(bl_px), r.get(nn_px), r.get(bl_sdl), r.get(nn_sdl));
}

}  // namespace

int main(int argc, char** argv) {
  // Chosen before anything composes, so the same kernels serve the check and every case.
  zv::select_row_ops();
  const char* level = zv::kernel_level_name(zv::installed_kernel_level());
  // Checked before any case is registered; a mismatch ends the program with status 1.
  if (!pooled_frames_agree()) {
    std::fprintf(stderr, "two workers composed a different frame from one worker\n");
    return 1;
  }
  register_all();
  // Repetitions run interleaved with the other cases unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  // Inserted directly after argv[0], ahead of the user's own flags, which are parsed after it and
  // so take precedence.
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::AddCustomContext("kernel level", level);
  benchmark::AddCustomContext("SDL", zv::bench::sdl_version_text());
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs after every case has finished, so the reporter holds all the minima.
  print_table(reporter);
  zv::stop_worker_pool();
  benchmark::Shutdown();
  return 0;
}
