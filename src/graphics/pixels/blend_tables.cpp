/*
 * Builds and serves the lookup tables of the blend modes and alpha operations, and the rule-mask
 * weights. One process-wide BlendTables is filled group by group under std::call_once: a mode's
 * table by blend_tables_for_mode, the difference rows with mode 8, the alpha products by
 * alpha_tables. blend_formula computes entries directly; blend_value reads them back. A group not
 * yet built holds zeros, so readers go through these accessors first.
 */
#include "graphics/pixels/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zv {
namespace {

BlendTables g_tables;
int32_t g_rule_mask[256];

int clamp_byte(int v) {
  return std::clamp(v, 0, 255);
}

// The result can leave 0..255; blend_formula clamps it. s = 0 on d = 255 gives 255 + (-128 * 16383
// >> 15) = 191.
int soft_light(int s, int d) {
  constexpr double K = 16384.0;
  const double root = std::sqrt(static_cast<double>(256 - d));
  int t;
  if (s < 128) {
    const int e = static_cast<int>(K - root);
    t = d + (((s - 128) * e) >> 15);
  } else if (d <= 32) {
    const int e = static_cast<int>(K - (768 - 8 * d) * root);
    t = d + (((s - 128) * e) >> 15);
  } else {
    const int e = static_cast<int>(K - root);
    t = d + (((s - 128) * e) >> 16);
  }
  return t;
}

// Overlay with the destination as the deciding layer; hard light is the same with s and d swapped.
int overlay(int s, int d) {
  // s = 100 on d = 200 gives 143 + 11200 / 255 = 186.
  if (d < 128) return s * 2 * d / 255;
  if (d == 128) return s;
  return 2 * d - 257 + s * (512 - 2 * d) / 255;
}

// Colour burn at twice s below 128, colour dodge above; s = 64 on d = 200 gives (51000 - 32385) /
// 128 = 145.
int vivid_light(int s, int d) {
  if (s == 0) return 0;
  if (s < 128) return std::max(0, (255 * d - 255 * (255 - 2 * s)) / (2 * s));
  if (s == 255) return 255;
  return std::min(255, 255 * d / (510 - 2 * s));
}

// Each group of tables is built the first time a kernel asks for it, so a game pays only for the
// modes it draws with (most use none of the sixteen 64 KB mode tables).
std::once_flag g_mode_once[kBlendModeCount];
std::once_flag g_alpha_once;
std::once_flag g_diff_once;

// Modes 1 and 2 share the 511-entry add and sub tables, so either call fills both; modes 3 to 18
// each fill their 64 KB table at m - 3.
void build_mode(int m) {
  BlendTables& t = g_tables;
  if (m == 1 || m == 2) {
    for (int i = 0; i < 511; ++i) {
      t.add[i] = static_cast<uint8_t>(std::min(255, i));
      t.sub[i] = static_cast<uint8_t>(std::max(0, i - 255));
    }
    return;
  }
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      t.mode[m - 3][s * 256 + d] = static_cast<uint8_t>(clamp_byte(blend_formula(m, s, d)));
    }
  }
}

// Row i scales a difference j - 255 in -255..255 by i / 256 or i / 255; i = 128, j = 0 gives -127
// in diff256.
void build_diff() {
  BlendTables& t = g_tables;
  for (int i = 0; i <= 256; ++i) {
    for (int j = 0; j < 511; ++j) {
      t.diff256[i][j] = static_cast<int16_t>((i * (j - 255)) / 256);
      t.diff255[i][j] = static_cast<int16_t>((i * (j - 255)) / 255);
    }
  }
}

// reciprocal[128][64] is 128; row 0 stays zero instead of dividing by zero.
void build_alpha() {
  BlendTables& t = g_tables;
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      t.product[i][j] = static_cast<uint8_t>(i * j / 255);
      t.reciprocal[i][j] = static_cast<uint16_t>(i == 0 ? 0 : 256 * j / i);
    }
  }
}

}  // namespace

int blend_formula(int mode, int s, int d) {
  switch (clamp_blend_mode(mode)) {
    case 0:
      return s;
    case 1:
      return std::min(255, s + d);
    case 2:
      return std::max(0, s - d);
    case 3:
      return s * d / 255;
    case 4:
      if (d == 0) return s == 0 ? 0 : 255;
      return std::min(255, 255 * s / d);
    case 5:
      return s + d - d * s / 255;
    case 6:
      return std::max(s, d);
    case 7:
      return std::min(s, d);
    case 8:
      return std::abs(s - d);
    case 9:
      return s + d - 2 * (s * d / 255);
    case 10:
      return overlay(s, d);
    case 11:
      return std::min(255, 256 * d / (256 - s));
    case 12:
      return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13:
      return std::max(0, s + d - 255);
    case 14:
      return overlay(d, s);
    case 15:
      return clamp_byte(soft_light(s, d));
    case 16:
      return vivid_light(s, d);
    case 17:
      return clamp_byte(d + 2 * s - 256);
    default:
      return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
  }
}

void build_blend_tables() {
  for (int m = 0; m < kBlendModeCount; ++m) blend_tables_for_mode(m);
  alpha_tables();
}

const BlendTables& blend_tables_for_mode(int mode) {
  const int m = clamp_blend_mode(mode);
  // Mode 0 reads no table, so nothing is built for it.
  if (m == 0) return g_tables;
  // Concurrent first callers wait for the single build; later calls only test the flag.
  std::call_once(g_mode_once[m], build_mode, m);
  // The difference mode moves towards its target through the rounding rows.
  if (m == 8) std::call_once(g_diff_once, build_diff);
  return g_tables;
}

const BlendTables& alpha_tables() {
  std::call_once(g_alpha_once, build_alpha);
  return g_tables;
}

// s and d in 0..255 keep s + d and s - d + 255 inside the 511 entries.
uint8_t blend_value(int mode, int s, int d) {
  const BlendTables& t = blend_tables_for_mode(mode);
  switch (clamp_blend_mode(mode)) {
    case 0:
      return static_cast<uint8_t>(s);
    case 1:
      return t.add[s + d];
    case 2:
      return t.sub[s - d + 255];
    default:
      return t.mode[clamp_blend_mode(mode) - 3][s * 256 + d];
  }
}

void build_mask_table(int32_t weights[256], int mask_level, int mask_softness, int alpha) {
  const int c = static_cast<int16_t>(mask_level);
  const int b = static_cast<int16_t>(mask_softness);
  const int64_t a = clamp_opacity(static_cast<int16_t>(alpha));
  // 64-bit arithmetic: with 16-bit level and softness the ramp can fall far below zero, and m * a
  // would overflow 32 bits.
  int64_t m[256];
  if (b == 256) {
    const int n = 256 - c;
    for (int v = 0; v < 256; ++v) m[v] = v >= n ? 256 : 0;
  } else {
    const int64_t base = static_cast<int64_t>(b >> 1) * c + c - 128 * static_cast<int64_t>(b);
    for (int v = 0; v < 256; ++v) {
      const int64_t e = base + ((static_cast<int64_t>(v) * b) >> 1);
      m[v] = std::min<int64_t>(e, 255) + 1;
    }
  }
  for (int v = 0; v < 256; ++v) {
    // Negative weights only ever hide a pixel; keep them inside 32 bits.
    weights[v] = static_cast<int32_t>(std::max<int64_t>((m[v] * a) >> 8, INT32_MIN));
  }
}

// Every call returns the same array.
int32_t* rule_mask_table() {
  return g_rule_mask;
}

}  // namespace zv
