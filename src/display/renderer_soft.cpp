// The software renderer: the GPU path's drawing done on the CPU. Textures are the layers'
// pictures themselves (nothing to upload); each quad is two triangles filled at pixel centres
// with the top-left rule, so the shared diagonal is drawn once. Colour arithmetic works in 0..1
// like the fixed-function stages it stands in for and is rounded once per written byte.
#include <algorithm>
#include <cmath>

#include "display/renderer.h"

namespace zv {
namespace {

struct Colour {
  double c[4];  // blue, green, red, alpha
};

struct SoftState {
  bool up = false;
  PixelBuffer back;
  PixelBuffer* target = nullptr;
};
SoftState g_soft;

PixelBuffer* current_target() {
  return g_soft.target ? g_soft.target : (g_soft.up ? &g_soft.back : nullptr);
}

int soft_initialise(int width, int height) {
  if (g_soft.up) return 0;
  if (!alloc_pixels(g_soft.back, width, height)) return 1;
  g_soft.up = true;
  g_soft.target = nullptr;
  return 0;
}

void soft_shut_down() {
  free_pixels(g_soft.back);
  g_soft = SoftState{};
}

int soft_upload(Layer&, int, int, int) {
  return 0;
}
void soft_release(Layer&) {}

void soft_set_target(PixelBuffer* target) {
  g_soft.target = target;
}

void soft_clear(uint32_t colour) {
  PixelBuffer* t = current_target();
  if (!t || !t->pixels) return;
  const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) t->pixels[i * 4 + k] = static_cast<uint8_t>(colour >> (8 * k));
}

double texel(const PixelBuffer& t, int x, int y, int k) {
  return t.pixels[(static_cast<size_t>(y) * static_cast<size_t>(t.width) + x) * 4 + k] / 255.0;
}

Colour sample(const PixelBuffer& t, double u, double v) {
  Colour c;
  sample_bilinear_clamp(t, u, v, c.c);
  return c;
}

// Texture stages of the fixed-function path: what reaches the frame-buffer blend. f is the
// opacity colour (the layer's alpha in every byte).
Colour fixed_stages(uint8_t mode, const Colour& t, double f) {
  Colour s = t;
  switch (mode) {
    case 0:
    case 1:
      s.c[3] = t.c[3] * f;
      break;
    case 3:
    case 5:
    case 7: {
      // Stage 1 mixes the modulated colour with white (3, 7) or black (5) by its alpha.
      const double a = t.c[3] * f, other = mode == 5 ? 0.0 : 1.0;
      for (int k = 0; k < 3; ++k) s.c[k] = t.c[k] * f * a + other * (1 - a);
      s.c[3] = a;
      break;
    }
    default:  // 2, 6, 9: colour and alpha both modulated by the opacity colour
      for (double& x : s.c) x *= f;
      break;
  }
  return s;
}

// The frame-buffer blend (source factor, destination factor, operation) of a blend mode.
double fb_channel(uint8_t mode, double s, double sa, double d) {
  switch (mode) {
    case 1:
      return s * sa + d;
    case 2:
      return d - s * sa;
    case 3:
      return d * s;  // ZERO, SRCCOLOR (the alpha channel uses the source alpha)
    case 5:
      return s * d + d;
    case 6:
      return std::max(s, d);
    case 7:
      return std::min(s, d);
    case 9:
      return s * d + d * (1 - s);
    default:  // 0, and the modes that set no state of their own
      return s * sa + d * (1 - sa);
  }
}

void blend_pixel(uint8_t mode, const Colour& s, uint8_t* dst) {
  for (int k = 0; k < 4; ++k) {
    double d = dst[k] / 255.0;
    double out = fb_channel(mode, s.c[k], s.c[3], d);
    out = std::clamp(out, 0.0, 1.0);
    dst[k] = static_cast<uint8_t>(std::lround(out * 255.0));
  }
}

// The colour one pixel receives from the shading path.
Colour shade(const PixelBuffer& tex, double u, double v, const QuadShading& s) {
  const Colour t = sample(tex, u, v);
  if (s.pass == ShadePass::kCrossFade && s.second && s.second->pixels) {
    const Colour t2 = sample(*s.second, u, v);
    Colour out;
    for (int k = 0; k < 4; ++k) out.c[k] = t.c[k] + (t2.c[k] - t.c[k]) * s.fade;
    out.c[3] *= s.alpha_value;
    return out;
  }
  if (s.pass == ShadePass::kRuleMask && s.second && s.second->pixels && s.mask_weights) {
    // The CPU rule-mask weights by the mask's first byte; they carry the layer's alpha.
    const Colour m = sample(*s.second, u, v);
    const int32_t w = s.mask_weights[std::lround(m.c[0] * 255.0)];
    const double k = w <= 1 ? 0.0 : std::min(w, 256) / 256.0;
    Colour out = t;
    out.c[3] *= k;
    return out;
  }
  return fixed_stages(s.blend_mode, t, s.opacity / 255.0);
}

struct Point {
  double x, y, u, v;
};

double edge(const Point& a, const Point& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Pixels exactly on an edge belong to the triangle only for one direction of that edge, so two
// triangles that share it never both draw them.
bool owns_edge(const Point& a, const Point& b) {
  const double dy = b.y - a.y, dx = b.x - a.x;
  return dy < 0 || (dy == 0 && dx > 0);
}

void fill_triangle(PixelBuffer& target, const PixelBuffer& tex, Point a, Point b, Point c,
                   const QuadShading& s) {
  double area = edge(a, b, c.x, c.y);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  const double lo_x = std::min({a.x, b.x, c.x}), hi_x = std::max({a.x, b.x, c.x});
  const double lo_y = std::min({a.y, b.y, c.y}), hi_y = std::max({a.y, b.y, c.y});
  // Bounds clamped to the target before they become integers: far-away quads stay defined.
  auto pixel = [](double v, int size) {
    return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(size)));
  };
  const int x0 = std::max(0, pixel(std::ceil(lo_x), target.width));
  const int y0 = std::max(0, pixel(std::ceil(lo_y), target.height));
  const int x1 = std::min(target.width - 1, pixel(std::floor(hi_x), target.width));
  const int y1 = std::min(target.height - 1, pixel(std::floor(hi_y), target.height));
  const bool own_bc = owns_edge(b, c), own_ca = owns_edge(c, a), own_ab = owns_edge(a, b);
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = pixel_row(target, y);
    for (int x = x0; x <= x1; ++x) {
      const double w0 = edge(b, c, x, y), w1 = edge(c, a, x, y), w2 = edge(a, b, x, y);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !own_bc) || (w1 == 0 && !own_ca) || (w2 == 0 && !own_ab)) continue;
      const double u = (w0 * a.u + w1 * b.u + w2 * c.u) / area;
      const double v = (w0 * a.v + w1 * b.v + w2 * c.v) / area;
      blend_pixel(s.blend_mode, shade(tex, u, v, s), row + static_cast<size_t>(x) * 4);
    }
  }
}

int soft_draw_quad(const PixelBuffer& texture, const RenderVertex v[4], const QuadShading& s) {
  PixelBuffer* target = current_target();
  if (!target || !target->pixels || !texture.pixels) return -1;
  Point p[4];
  for (int i = 0; i < 4; ++i) p[i] = {v[i].x, v[i].y, v[i].u, v[i].v};
  fill_triangle(*target, texture, p[0], p[1], p[2], s);
  fill_triangle(*target, texture, p[2], p[1], p[3], s);
  return 0;
}

const PixelBuffer* soft_back_buffer() {
  return g_soft.up ? &g_soft.back : nullptr;
}

const Renderer kSoftware = {"software",  soft_initialise, soft_shut_down,
                            soft_upload, soft_release,    soft_set_target,
                            soft_clear,  soft_draw_quad,  soft_back_buffer};

}  // namespace

void sample_bilinear_clamp(const PixelBuffer& t, double u, double v, double out[4]) {
  // A coordinate that is not a number (a degenerate transform) reads the first texel.
  const double tx = std::isfinite(u) ? u * t.width - 0.5 : 0.0;
  const double ty = std::isfinite(v) ? v * t.height - 0.5 : 0.0;
  const double fx0 = std::floor(tx), fy0 = std::floor(ty);
  const double fx = tx - fx0, fy = ty - fy0;
  auto clamp_x = [&](double x) { return static_cast<int>(std::clamp(x, 0.0, t.width - 1.0)); };
  auto clamp_y = [&](double y) { return static_cast<int>(std::clamp(y, 0.0, t.height - 1.0)); };
  const int xa = clamp_x(fx0), xb = clamp_x(fx0 + 1), ya = clamp_y(fy0), yb = clamp_y(fy0 + 1);
  for (int k = 0; k < 4; ++k) {
    const double top = texel(t, xa, ya, k) * (1 - fx) + texel(t, xb, ya, k) * fx;
    const double bottom = texel(t, xa, yb, k) * (1 - fx) + texel(t, xb, yb, k) * fx;
    out[k] = top * (1 - fy) + bottom * fy;
  }
}

const Renderer& software_renderer() {
  return kSoftware;
}

}  // namespace zv
