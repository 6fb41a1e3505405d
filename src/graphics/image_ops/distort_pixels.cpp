#include "graphics/image_ops/distort_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zv {

namespace {

// sin of whole degrees: the waves only ever ask for integral angles.
const std::array<double, 360>& sine_degrees() {
  static const std::array<double, 360> table = [] {
    std::array<double, 360> t{};
    for (int d = 0; d < 360; ++d) t[d] = std::sin(d * std::numbers::pi / 180.0);
    return t;
  }();
  return table;
}

// (index + phase) modulo 360, in 0..359, without overflow for any phase.
int degree_of(int64_t index, int64_t phase) {
  int64_t d = index % 360 + phase % 360;
  d %= 360;
  return static_cast<int>(d < 0 ? d + 360 : d);
}

// amplitude * sine, truncated towards zero; far beyond any picture size it is cut to a bound
// that clamping to the view treats the same.
int displacement(int64_t amplitude, double sine) {
  constexpr double kBound = 1 << 20;
  const double d = static_cast<double>(amplitude) * sine;
  return static_cast<int>(std::clamp(d, -kBound, kBound));
}

int clamp_index(int64_t v, int size) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, size - 1));
}

// One row shifted by off pixels: dst[x] = src[clamp(x + off)].
void shift_row(uint8_t* dst, const uint8_t* src, int w, int off) {
  // Columns before `lo` read the first pixel, columns from `hi` on read the last one.
  const int lo = std::clamp(-off, 0, w);
  const int hi = std::clamp(w - off, lo, w);
  for (int x = 0; x < lo; ++x) std::memcpy(dst + x * 4, src, 4);
  if (hi > lo) std::memcpy(dst + lo * 4, src + (lo + off) * 4, static_cast<size_t>(hi - lo) * 4);
  for (int x = hi; x < w; ++x) std::memcpy(dst + x * 4, src + (w - 1) * 4, 4);
}

}  // namespace

void distort_waves(const PixelView& dst, const PixelView& src, WaveKind kind, int64_t amplitude,
                   int64_t phase, int64_t first_column, int64_t first_row) {
  const int w = std::min(dst.width, src.width);
  const int h = std::min(dst.height, src.height);
  if (w <= 0 || h <= 0) return;
  const auto& sine = sine_degrees();
  // Column displacements (cos = sin of 90 degrees more), one per column of the view.
  std::array<int32_t, kMaxPixelWidth> column_off;
  if (kind != WaveKind::kHorizontal) {
    for (int x = 0; x < w; ++x)
      column_off[x] = displacement(amplitude, sine[degree_of(first_column + x + 90, phase)]);
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const int row_off = kind == WaveKind::kVertical
                            ? 0
                            : displacement(amplitude, sine[degree_of(first_row + y, phase)]);
    if (kind == WaveKind::kHorizontal) {
      shift_row(d, src.row(y), w, row_off);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const int sy = clamp_index(int64_t{y} + column_off[x], h);
      const int sx = clamp_index(int64_t{x} + row_off, w);
      std::memcpy(d + x * 4, src.row(sy) + sx * 4, 4);
    }
  }
}

namespace {

struct TurnTable {
  double cos[256], sin[256];
};
const TurnTable& turn_table() {
  static const TurnTable table = [] {
    TurnTable t{};
    for (int i = 0; i < 256; ++i) {
      t.cos[i] = std::cos(i * 2.0 * std::numbers::pi / 256.0);
      t.sin[i] = std::sin(i * 2.0 * std::numbers::pi / 256.0);
    }
    return t;
  }();
  return table;
}

}  // namespace

// Nearest whole number, halves upwards; callers keep |v| far below 2^62.
inline int64_t nearest(double v) {
  return static_cast<int64_t>(std::floor(v + 0.5));
}

void distort_swirl(const PixelView& dst, const PixelView& src, int64_t tenths) {
  const int w = std::min(dst.width, src.width);
  const int h = std::min(dst.height, src.height);
  if (w <= 0 || h <= 0) return;
  const TurnTable& turn = turn_table();
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double radius = std::sqrt(cx * cx + cy * cy);
  // The centre's angle in 256ths of a turn (below 2^60 for any v, so every step converts to a
  // whole number in range); each pixel takes its share, and the step modulo 256.
  const double centre_steps = static_cast<double>(tenths) * (256.0 / 3600.0);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const double dy = y - cy;
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx;
      const double dist = std::sqrt(dx * dx + dy * dy);
      const double steps = radius > 0 ? centre_steps * (1.0 - dist / radius) : 0.0;
      const int step = static_cast<int>(nearest(steps) & 255);
      // The output pixel shows the source pixel that the rotation brings here.
      const double c = turn.cos[step], s = turn.sin[step];
      const int sx = clamp_index(nearest(cx + dx * c + dy * s), w);
      const int sy = clamp_index(nearest(cy - dx * s + dy * c), h);
      std::memcpy(d + x * 4, src.row(sy) + sx * 4, 4);
    }
  }
}

namespace {

using Order = std::array<uint8_t, 4>;
// The 24 orders of four in lexicographic order.
const std::array<Order, 24>& orders_of_four() {
  static const std::array<Order, 24> table = [] {
    std::array<Order, 24> t{};
    Order o = {0, 1, 2, 3};
    for (int i = 0; i < 24; ++i) {
      t[i] = o;
      std::next_permutation(o.begin(), o.end());
    }
    return t;
  }();
  return table;
}

}  // namespace

void distort_scatter(const PixelView& pic, int passes, ScatterRandom& rnd) {
  const auto& orders = orders_of_four();
  for (int k = 0; k < passes; ++k) {
    for (int64_t by = k; by + 1 < pic.height; by += 2) {
      uint8_t* top = pic.row(static_cast<int>(by));
      uint8_t* bottom = pic.row(static_cast<int>(by + 1));
      for (int64_t bx = k; bx + 1 < pic.width; bx += 2) {
        uint8_t* p[4] = {top + bx * 4, top + bx * 4 + 4, bottom + bx * 4, bottom + bx * 4 + 4};
        uint8_t colour[4][3];
        for (int i = 0; i < 4; ++i) std::memcpy(colour[i], p[i], 3);
        const Order& o = orders[rnd.next() % 24];
        for (int i = 0; i < 4; ++i) std::memcpy(p[i], colour[o[i]], 3);
      }
    }
  }
}

}  // namespace zv
