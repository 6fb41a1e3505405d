// Blurs: a box pass worked out by hand on a 4 x 1 and a 3 x 2 picture (windows cut at the edges,
// alpha copied or averaged), and every kind against a per-pixel loop over the whole window,
// which must agree exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry_pictures.h"
#include "graphics/image_ops/blur_ops.h"

namespace zv {
namespace {

using test::Pic;

// Packs a pixel word with blue in the low byte and alpha in the high byte.
uint32_t bgra(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b | g << 8 | r << 16 | a << 24);
}

TEST(Blur, BoxAlongARowByHand) {
  Pic src(4, 1);
  // Red is 10 everywhere, so every expected red stays 10.
  const int blue[4] = {0, 40, 80, 200}, green[4] = {255, 255, 0, 0}, alpha[4] = {0, 255, 255, 0};
  for (int x = 0; x < 4; ++x) src.set(x, 0, bgra(blue[x], green[x], 10, alpha[x]));
  struct Case {
    int radius;
    bool blur_alpha;
    uint32_t want[4];
  };
  // Windows are cut at the edges and averages truncate: radius 1 at x = 2 averages blue 40, 80,
  // 200 to 106; radius 2 at x = 1 covers all four, giving 320 / 4 = 80; with alpha blurred, x = 0
  // gives (0 + 255) / 2 = 127; radius 256 spans the row for every pixel.
  for (const Case& k : {
           Case{1,
                false,
                {bgra(20, 255, 10, 0), bgra(40, 170, 10, 255), bgra(106, 85, 10, 255),
                 bgra(140, 0, 10, 0)}},
           Case{2,
                false,
                {bgra(40, 170, 10, 0), bgra(80, 127, 10, 255), bgra(80, 127, 10, 255),
                 bgra(106, 85, 10, 0)}},
           Case{1,
                true,
                {bgra(20, 255, 10, 127), bgra(40, 170, 10, 170), bgra(106, 85, 10, 170),
                 bgra(140, 0, 10, 127)}},
           Case{256,
                false,
                {bgra(80, 127, 10, 0), bgra(80, 127, 10, 255), bgra(80, 127, 10, 255),
                 bgra(80, 127, 10, 0)}},
       }) {
    Pic dst(4, 1);
    box_rows(dst.target(), src.source(), k.radius, k.blur_alpha, nullptr);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.at(x, 0), k.want[x]) << "radius " << k.radius << " x " << x << std::hex;
  }
}

TEST(Blur, BoxOnThreeByTwoByHand) {
  Pic src(3, 2), scratch(3, 2);
  const int blue[2][3] = {{10, 20, 30}, {13, 20, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.set(x, y, bgra(blue[y][x], 0, 0, 255));
  Pic cols(3, 2), both(3, 2);
  // Columns only: x = 0 averages 10 and 13 to 11, x = 2 averages 30 and 0 to 15.
  box_columns(cols.target(), src.source(), 1, false, nullptr);
  // Rows then columns, truncating after each pass: row 0 becomes 15, 20, 25 and row 1 becomes 16,
  // 11, 10, and the column averages are 15, 15, 17.
  blur_picture(both.target(), src.source(), scratch.target(), BlurParams{BlurKind::kBox, 1});
  const int want_cols[3] = {11, 20, 15}, want_both[3] = {15, 15, 17};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(cols.at(x, y), bgra(want_cols[x], 0, 0, 255)) << x << "," << y;
      EXPECT_EQ(both.at(x, y), bgra(want_both[x], 0, 0, 255)) << x << "," << y;
    }
}

// The reference: each output byte the integer average over the whole window, one pixel at a time.
void naive_pass(Pic& out, const Pic& in, bool rows, int r, bool blur_alpha,
                const uint32_t* border) {
  for (int y = 0; y < in.h(); ++y)
    for (int x = 0; x < in.w(); ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0, n = 0;
        for (int k = -r; k <= r; ++k) {
          const int u = rows ? x + k : x, v = rows ? y : y + k;
          // Pixels outside the picture are skipped without a border, so the divisor is the count
          // inside; with a border each of them adds the border's channel, so the divisor is always
          // 2r + 1.
          if (u >= 0 && v >= 0 && u < in.w() && v < in.h()) {
            sum += in.byte(u, v, c);
            ++n;
          } else if (border) {
            sum += (*border >> (8 * c)) & 255;
            ++n;
          }
        }
        pixel_row(out.buf, y)[x * 4 + c] =
            static_cast<uint8_t>(c == 3 && !blur_alpha ? in.byte(x, y, 3) : sum / n);
      }
}

TEST(Blur, EveryKindMatchesThePerPixelLoop) {
  struct Kind {
    BlurKind kind;
    int passes_each_way;  // 0: one pass along the rows, -1: one along the columns
    int (*box)(int r);
  };
  // `box` gives each pass's radius: the tent makes two passes each way at max(1, (r + 1) / 2), so
  // r = 8 gives 4; the Gaussian makes three at max(1, r / 2), so r = 3 gives 1.
  const Kind kinds[] = {
      {BlurKind::kBoxRows, 0, [](int r) { return r; }},
      {BlurKind::kBoxColumns, -1, [](int r) { return r; }},
      {BlurKind::kBox, 1, [](int r) { return r; }},
      {BlurKind::kColoured, 1, [](int r) { return r; }},
      {BlurKind::kTent, 2, [](int r) { return std::max(1, (r + 1) / 2); }},
      {BlurKind::kGaussian, 3, [](int r) { return std::max(1, r / 2); }},
  };
  Pic src(9, 7, 17);
  const uint32_t colour = 0x123456;
  // The coloured kind is given `colour` without alpha, and the reference fills outside pixels with
  // that colour at alpha 255.
  const uint32_t border = colour | 0xFF000000u;
  for (const Kind& k : kinds)
    for (int r : {1, 3, 8, 256})
      for (bool alpha : {false, true}) {
        const BlurParams p{k.kind, r, alpha, colour};
        const uint32_t* b = k.kind == BlurKind::kColoured ? &border : nullptr;
        Pic got(9, 7), scratch(9, 7), want(9, 7), tmp(9, 7);
        blur_picture(got.target(), src.source(), scratch.target(), p);
        std::vector<std::pair<bool, int>> passes;  // along rows?, radius
        if (k.passes_each_way == 0) passes = {{true, r}};
        if (k.passes_each_way == -1) passes = {{false, r}};
        // All row passes are put first and all column passes after them, so the reference blurs
        // rows then columns.
        for (int i = 0; i < k.passes_each_way; ++i) passes.insert(passes.begin(), {true, k.box(r)});
        for (int i = 0; i < k.passes_each_way; ++i) passes.push_back({false, k.box(r)});
        // `want` starts as the source; each pass writes into `tmp`, which is copied back before
        // the next pass.
        std::memcpy(want.buf.pixels, src.buf.pixels, 9 * 7 * 4);
        for (auto [rows, radius] : passes) {
          naive_pass(tmp, want, rows, std::min(radius, 256), alpha, b);
          std::memcpy(want.buf.pixels, tmp.buf.pixels, 9 * 7 * 4);
        }
        // Exact agreement is required: every pass must truncate the way the integer reference
        // does.
        ASSERT_EQ(test::max_difference(got, want), 0)
            << "kind " << static_cast<int>(k.kind) << " radius " << r << " alpha " << alpha;
      }
}

}  // namespace
}  // namespace zv
