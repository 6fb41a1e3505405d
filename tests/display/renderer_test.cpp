// The software renderer against references computed here: bilinear sampling with clamped edges
// on quads (stretched, shifted by fractions of a pixel, clipped by the target), a quad's shared
// diagonal drawn once, the frame-buffer blend of each blend mode, the two shader passes, and the
// null renderer that keeps GPU mode off. GPU mode then draws a texture layer into the canvas
// only when the canvas has the screen's size, and copies into other layers only the overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/object_tree.h"
#include "display/renderer.h"
#include "display/renderer_frame.h"
#include "display/windows.h"
#include "graphics/layers/gpu_hooks.h"
#include "graphics/layers/layer.h"
#include "graphics/pixels/blend_tables.h"

namespace zv {
namespace {

struct Pic {
  PixelBuffer buf;
  Pic(int w, int h) { EXPECT_TRUE(alloc_pixels(buf, w, h)); }
  ~Pic() { free_pixels(buf); }
  uint8_t* at(int x, int y) { return buf.pixels + (static_cast<size_t>(y) * buf.width + x) * 4; }
  void set(int x, int y, uint32_t bgra) {
    for (int k = 0; k < 4; ++k) at(x, y)[k] = static_cast<uint8_t>(bgra >> (8 * k));
  }
};

// Texel (x, y) of the test textures: every channel different, alpha opaque.
uint32_t texel_value(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
         static_cast<uint32_t>((x * 5 + y * 67) & 0xFF) << 8 |
         static_cast<uint32_t>((x * y * 13) & 0xFF);
}

// The reference fetch: bilinear over texel centres, indexes clamped into the texture.
double reference_sample(Pic& t, double u, double v, int k) {
  const double tx = u * t.buf.width - 0.5, ty = v * t.buf.height - 0.5;
  const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
  const double fx = tx - x0, fy = ty - y0;
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, t.buf.width - 1);
    y = std::clamp(y, 0, t.buf.height - 1);
    return t.at(x, y)[k] / 255.0;
  };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

class SoftwareRenderer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(r.initialise(24, 16), 0); }
  void TearDown() override { r.shut_down(); }
  const Renderer& r = software_renderer();
};

// An axis-aligned quad from (x, y) of size w x h in target pixels (corners on pixel edges).
void quad_at(double x, double y, double w, double h, RenderVertex v[4]) {
  const float x0 = static_cast<float>(x - 0.5), y0 = static_cast<float>(y - 0.5);
  const float x1 = static_cast<float>(x0 + w), y1 = static_cast<float>(y0 + h);
  v[0] = {x0, y0, 0, 0};
  v[1] = {x1, y0, 1, 0};
  v[2] = {x0, y1, 0, 1};
  v[3] = {x1, y1, 1, 1};
}

TEST_F(SoftwareRenderer, QuadsSampleBilinearlyWithClampedEdges) {
  Pic tex(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) tex.set(x, y, texel_value(x, y));
  struct Case {
    double x, y, w, h;
  };
  // Stretched, shrunk, at a fractional position, and running off the target's edges.
  for (const Case& c : {Case{2, 1, 13, 11}, Case{0, 0, 3, 2}, Case{3.25, 2.5, 10, 7},
                        Case{-4, -3, 20, 12}, Case{20, 10, 9, 9}}) {
    r.set_target(nullptr);
    r.clear(0);
    RenderVertex v[4];
    quad_at(c.x, c.y, c.w, c.h, v);
    QuadShading s;  // mode 0 at full opacity over opaque texels: the texel itself
    ASSERT_EQ(r.draw_quad(tex.buf, v, s), 0);
    const PixelBuffer& back = *r.back_buffer();
    int covered = 0;
    for (int py = 0; py < back.height; ++py) {
      for (int px = 0; px < back.width; ++px) {
        const uint8_t* p = back.pixels + (static_cast<size_t>(py) * back.width + px) * 4;
        const double u = (px - v[0].x) / c.w, vv = (py - v[0].y) / c.h;
        const bool inside = u >= 0 && u < 1 && vv >= 0 && vv < 1;
        if (!inside) {
          EXPECT_EQ(p[3], 0) << "outside at " << px << "," << py;
          continue;
        }
        ++covered;
        for (int k = 0; k < 4; ++k)
          EXPECT_NEAR(p[k], reference_sample(tex, u, vv, k) * 255.0, 1.0)
              << "case " << c.x << "," << c.y << " pixel " << px << "," << py << " byte " << k;
      }
    }
    EXPECT_GT(covered, 0);
  }
}

TEST_F(SoftwareRenderer, TheSharedDiagonalIsDrawnOnce) {
  Pic tex(1, 1);
  tex.set(0, 0, 0x80FFFFFF);  // half alpha: a second draw would show
  RenderVertex v[4];
  quad_at(0, 0, 8, 8, v);
  r.clear(0);
  ASSERT_EQ(r.draw_quad(tex.buf, v, QuadShading{}), 0);
  const PixelBuffer& back = *r.back_buffer();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(back.pixels[(static_cast<size_t>(y) * back.width + x) * 4], 128) << x << "," << y;
}

TEST_F(SoftwareRenderer, FarAwayAndDegenerateQuadsDrawNothing) {
  Pic tex(2, 2);
  for (int i = 0; i < 4; ++i) tex.set(i % 2, i / 2, 0xFFFFFFFF);
  struct Case {
    double x, y, w, h;
  };
  for (const Case& c : {Case{1e12, 2, 5, 5}, Case{-1e12, -1e12, 5, 5}, Case{2, 2, 0, 5},
                        Case{2, 2, NAN, 5}, Case{3, 3, 1e30, 1e30 * 0}}) {
    r.clear(0);
    RenderVertex v[4];
    quad_at(c.x, c.y, c.w, c.h, v);
    r.draw_quad(tex.buf, v, QuadShading{});
    const PixelBuffer& back = *r.back_buffer();
    for (int i = 0; i < back.width * back.height; ++i)
      ASSERT_EQ(back.pixels[i * 4 + 3], 0) << c.x << "," << c.w;
  }
}

// One opaque-ish texel over one target pixel, for each blend mode of the table.
TEST_F(SoftwareRenderer, BlendModesFollowTheTable) {
  const double t[4] = {0.2, 0.6, 1.0, 0.5};  // blue, green, red, alpha of the texel
  const double d[4] = {0.4, 0.8, 0.1, 1.0};  // the target pixel
  const double f = 200 / 255.0;              // opacity
  auto fixed = [&](int mode, int k) {
    const double a = t[3] * f;
    switch (mode) {
      case 0:
        return k == 3 ? a * a + d[3] * (1 - a) : t[k] * a + d[k] * (1 - a);
      case 1:
        return k == 3 ? a * a + d[3] : t[k] * a + d[k];
      case 2:
        return d[k] - t[k] * f * a;
      case 3:
        return k == 3 ? d[3] * a : d[k] * (t[k] * f * a + (1 - a));
      case 5:
        return k == 3 ? a * d[3] + d[3] : t[k] * f * a * d[k] + d[k];
      case 6:
        return std::max(t[k] * f, d[k]);
      case 7:
        return std::min(k == 3 ? a : t[k] * f * a + (1 - a), d[k]);
      default:  // 9
        return t[k] * f * d[k] + d[k] * (1 - t[k] * f);
    }
  };
  Pic tex(1, 1);
  for (int k = 0; k < 4; ++k) tex.at(0, 0)[k] = static_cast<uint8_t>(std::lround(t[k] * 255));
  for (int mode : {0, 1, 2, 3, 5, 6, 7, 9}) {
    Pic target(1, 1);
    for (int k = 0; k < 4; ++k) target.at(0, 0)[k] = static_cast<uint8_t>(std::lround(d[k] * 255));
    r.set_target(&target.buf);
    RenderVertex v[4];
    quad_at(0, 0, 1, 1, v);
    QuadShading s;
    s.blend_mode = static_cast<uint8_t>(mode);
    s.opacity = 200;
    ASSERT_EQ(r.draw_quad(tex.buf, v, s), 0);
    r.set_target(nullptr);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(target.at(0, 0)[k], std::clamp(fixed(mode, k), 0.0, 1.0) * 255, 1.5)
          << "mode " << mode << " byte " << k;
  }
}

TEST_F(SoftwareRenderer, CrossFadeAndRuleMaskPasses) {
  Pic a(1, 1), b(1, 1), mask(1, 1);
  a.set(0, 0, 0xFF0000FF);     // blue
  b.set(0, 0, 0xFFFF0000);     // red
  mask.set(0, 0, 0xFF000040);  // mask byte 0x40
  RenderVertex v[4];
  quad_at(0, 0, 1, 1, v);
  Pic target(1, 1);
  r.set_target(&target.buf);

  QuadShading fade;
  fade.pass = ShadePass::kCrossFade;
  fade.second = &b.buf;
  fade.fade = 0.25f;
  fade.alpha_value = 1.0f;
  r.clear(0);
  ASSERT_EQ(r.draw_quad(a.buf, v, fade), 0);
  EXPECT_NEAR(target.at(0, 0)[0], 191, 1);
  EXPECT_NEAR(target.at(0, 0)[2], 64, 1);

  // The CPU rule-mask weights decide: level 256 shows the whole layer, level 0 none of it.
  int32_t weights[256];
  for (int level : {0, 256}) {
    build_mask_table(weights, level, 64, 256);
    QuadShading rule;
    rule.pass = ShadePass::kRuleMask;
    rule.second = &mask.buf;
    rule.mask_weights = weights;
    r.clear(0);
    ASSERT_EQ(r.draw_quad(a.buf, v, rule), 0);
    EXPECT_EQ(target.at(0, 0)[0], level == 256 ? 255 : 0) << level;
  }
  r.set_target(nullptr);
}

TEST(NullRenderer, IsNeverUsableSoGpuModeStaysOff) {
  select_renderer(null_renderer());
  EXPECT_EQ(start_gpu_mode(64, 48), 1);
  EXPECT_FALSE(gpu_mode_on());
  EXPECT_FALSE(gpu_path_active());
  Layer target;
  EXPECT_EQ(capture_gpu_frame(nullptr, target), -1);
}

// GPU mode over a small layer tree: a texture layer under window 0, a canvas, a smaller layer.
class GpuMode : public ::testing::Test {
 protected:
  void SetUp() override {
    install_layer_payloads();
    ASSERT_EQ(create_object_roots(), 0);
    reset_windows();
    ASSERT_EQ(create_window_records(), 0);
    ObjectNode* root = object_tree(TreeKind::Layers).root;
    w0 = create_node(root, "W0", true, 0, TreeKind::Layers);
    ASSERT_TRUE(w0 && create_layer(w0));
    window_record(0).display = w0;
    select_renderer(software_renderer());
    ASSERT_EQ(start_gpu_mode(8, 6), 0);
  }
  void TearDown() override {
    stop_gpu_mode();
    select_renderer(null_renderer());
    window_record(0).display = nullptr;
    destroy_object_trees();
    reset_windows();
  }
  Layer* image(const char* path, int64_t order, int w, int h, uint32_t fill) {
    ObjectNode* n =
        create_node(object_tree(TreeKind::Layers).root, path, false, order, TreeKind::Layers);
    Layer* l = n ? create_layer(n) : nullptr;
    if (!l || !alloc_pixels(l->image, w, h)) return nullptr;
    l->width = l->image_width = w;
    l->height = l->image_height = h;
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 4; ++k)
        l->image.pixels[i * 4 + k] = static_cast<uint8_t>(fill >> (8 * k));
    layer_picture_changed(*l);
    nodes.push_back(n);
    return l;
  }
  ObjectNode* w0 = nullptr;
  std::vector<ObjectNode*> nodes;
};

TEST_F(GpuMode, TextureLayersReachACanvasOfTheScreenSizeOnly) {
  Layer* canvas = image("W0/canvas", 0, 8, 6, 0xFF000000);
  Layer* other = image("W0/other", 1, 5, 9, 0xFF000000);  // another size: receives nothing
  Layer* tex = image("W0/tex", 2, 2, 2, 0xFF3050F0);
  ASSERT_TRUE(canvas && other && tex);
  tex->tex_mode = 1;
  tex->x100 = 300;
  tex->y100 = 200;
  gpu_layer_hooks().set_canvas(nodes[0], true);
  ASSERT_EQ(render_gpu_frame(), 0);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 3 && x < 5 && y >= 2 && y < 4;
      EXPECT_EQ(canvas->image.pixels[(y * 8 + x) * 4], in ? 0xF0 : 0) << x << "," << y;
    }
  }
  // The canvas hook moved over to the other layer: a size that differs gets nothing.
  gpu_layer_hooks().set_canvas(nodes[1], true);
  ASSERT_EQ(render_gpu_frame(), 0);
  for (int i = 0; i < 5 * 9; ++i) ASSERT_EQ(other->image.pixels[i * 4], 0);
  // Deleting the canvas node forgets it.
  delete_node(nodes[1]);
  free_dead_nodes();
  EXPECT_EQ(gpu_canvas(), nullptr);
}

TEST_F(GpuMode, CopiesIntoLayersTakeOnlyTheOverlap) {
  Layer* tex = image("W0/tex", 0, 8, 6, 0xFF0A0B0C);
  Layer* small = image("W0/small", 1, 3, 2, 0xFF000000);
  Layer* wide = image("W0/wide", 2, 12, 9, 0x11111111);
  ASSERT_TRUE(tex && small && wide);
  ASSERT_EQ(render_layer_into(*tex, nodes[1], *small), 0);
  for (int i = 0; i < 3 * 2; ++i) EXPECT_EQ(small->image.pixels[i * 4], 0x0C);
  tex->tex_mode = 1;
  ASSERT_EQ(render_gpu_frame(), 0);
  ASSERT_EQ(capture_gpu_frame(nodes[2], *wide), 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(wide->image.pixels[(y * 12 + x) * 4], x < 8 && y < 6 ? 0x0C : 0x11)
          << x << "," << y;
}

}  // namespace
}  // namespace zv
