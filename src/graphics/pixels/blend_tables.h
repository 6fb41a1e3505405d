// Lookup tables behind the blend modes and the alpha operations, each group built on its first
// use and read-only afterwards, and the rule mask weights rebuilt before each masked draw.
#pragma once

#include <cstdint>

#include "graphics/pixels/kernels.h"

namespace zv {

struct BlendTables {
  uint8_t add[511];               // mode 1, indexed by s + d
  uint8_t sub[511];               // mode 2, indexed by s - d + 255
  uint8_t mode[16][256 * 256];    // modes 3..18, indexed by s * 256 + d
  int16_t diff256[257][511];      // (i * (j - 255)) / 256, truncated towards zero
  int16_t diff255[257][511];      // (i * (j - 255)) / 255, truncated towards zero
  uint8_t product[256][256];      // i * j / 255
  uint16_t reciprocal[256][256];  // 256 * k / c for c >= 1 (row 0 is 0)
};

// The tables with the groups a blend mode reads built (thread-safe; later calls only check).
const BlendTables& blend_tables_for_mode(int mode);
// The tables with the alpha products and reciprocals built (the over_alpha operations).
const BlendTables& alpha_tables();
// Builds every group now (tests that read the tables directly).
void build_blend_tables();

// T(s, d) of a blend mode, from the tables (modes are clamped to 0..18).
uint8_t blend_value(int mode, int s, int d);

template <int Mode>
inline uint8_t blend_value_of(const BlendTables& t, int s, int d) {
  if constexpr (Mode == 0) {
    return static_cast<uint8_t>(s);
  } else if constexpr (Mode == 1) {
    return t.add[s + d];
  } else if constexpr (Mode == 2) {
    return t.sub[s - d + 255];
  } else {
    return t.mode[Mode - 3][s * 256 + d];
  }
}

// The formula of a mode computed directly (what the tables hold), for building and checking.
int blend_formula(int mode, int s, int d);

// Rule mask weights from a layer's mask level, mask softness and opacity (each read as a
// signed 16-bit value; the opacity is clamped to 0..256 first).
void build_mask_table(int32_t weights[256], int mask_level, int mask_softness, int alpha);
// The process-wide rule mask table: written by the composer only while no worker runs.
int32_t* rule_mask_table();

}  // namespace zv
