// Builds a kernel set from one level's implementation L. L provides every row operation as a
// static function of the same name and `table<variant, mode, full>`, the kernel that applies a
// blend table byte by byte. Which combinations go to a row operation is decided here, once for
// all levels. Include only with an L of internal linkage (an anonymous-namespace struct), so
// that the instantiations of different levels never merge.
#pragma once

#include "graphics/pixels/kernels.h"

namespace zv::assemble {

inline constexpr int kOpaque = static_cast<int>(DrawVariant::opaque);
inline constexpr int kSrcAlpha = static_cast<int>(DrawVariant::src_alpha);
inline constexpr int kMasked = static_cast<int>(DrawVariant::masked);
inline constexpr int kMaskedAlpha = static_cast<int>(DrawVariant::masked_alpha);

template <class L, int V, int M, int F>
void draw_entry(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w, int a, size_t n) {
  if constexpr (V == kOpaque && F == 1) {
    if constexpr (M == 0)
      L::copy_bytes(d, s, n);
    else if constexpr (M == 1)
      L::add_sat(d, s, n);
    else if constexpr (M == 2)
      L::sub_sat(d, s, n);
    else if constexpr (M == 3)
      L::multiply(d, s, n);
    else if constexpr (M == 5)
      L::screen(d, s, n);
    else if constexpr (M == 6)
      L::lighten(d, s, n);
    else if constexpr (M == 7)
      L::darken(d, s, n);
    else if constexpr (M == 13)
      L::linear_burn(d, s, n);
    else if constexpr (M == 17)
      L::linear_light(d, s, n);
    else
      L::template table<V, M, 1>(d, s, m, w, a, n);
  } else if constexpr (V == kOpaque || V == kSrcAlpha) {
    // The partial-opacity column also serves an opacity of 256 or more as full opacity.
    if constexpr (F == 0) {
      if (a >= kFullOpacity) return draw_entry<L, V, M, 1>(d, s, m, w, kFullOpacity, n);
      if (a < 0) a = 0;
    }
    if constexpr (V == kOpaque && M == 0)
      L::blend_const(d, s, a, n);
    else if constexpr (V == kOpaque && M == 1)
      L::add_const(d, s, a, n);
    else if constexpr (V == kOpaque && M == 5)
      L::screen_const(d, s, a, n);
    else if constexpr (V == kSrcAlpha && M == 0 && F == 1)
      L::blend_src_alpha(d, s, n);
    else if constexpr (V == kSrcAlpha && M == 0)
      L::blend_src_alpha_const(d, s, a, n);
    else if constexpr (V == kSrcAlpha && M == 1 && F == 1)
      L::add_src_alpha(d, s, n);
    else if constexpr (V == kSrcAlpha && M == 1)
      L::add_src_alpha_const(d, s, a, n);
    else
      L::template table<V, M, F>(d, s, m, w, a, n);
  } else if constexpr (V == kMasked && M == 0 && F == 1) {
    L::blend_masked(d, s, m, w, n);
  } else if constexpr (V == kMasked) {
    L::template table<V, M, 0>(d, s, m, w, a, n);
  } else {
    // The masked variant with alpha has one column only.
    L::template table<V, M, 0>(d, s, m, w, a, n);
  }
}

template <class L, int V, int M>
void fill_modes(KernelSet& ks) {
  ks.draw[V][M][0] = &draw_entry<L, V, M, 0>;
  ks.draw[V][M][1] = &draw_entry<L, V, M, 1>;
  if constexpr (M + 1 < kBlendModeCount) fill_modes<L, V, M + 1>(ks);
}

template <class L>
KernelSet build() {
  KernelSet ks{};
  ks.ops = RowOps{
      &L::zero_fill,
      &L::fill_bytes,
      &L::fill_pixels,
      &L::copy_bytes,
      &L::blend_const,
      &L::blend_src_alpha,
      &L::blend_src_alpha_const,
      &L::blend_masked,
      &L::blend_two_into,
      &L::add_sat,
      &L::add_const,
      &L::add_src_alpha,
      &L::add_src_alpha_const,
      &L::sub_sat,
      &L::multiply,
      &L::screen,
      &L::screen_const,
      &L::lighten,
      &L::darken,
      &L::linear_burn,
      &L::linear_light,
      &L::half_shrink,
      &L::over_alpha,
      &L::over_alpha_const,
      &L::over_alpha_fade,
      &L::over_alpha_fade2,
  };
  fill_modes<L, kOpaque, 0>(ks);
  fill_modes<L, kSrcAlpha, 0>(ks);
  fill_modes<L, kMasked, 0>(ks);
  fill_modes<L, kMaskedAlpha, 0>(ks);
  return ks;
}

}  // namespace zv::assemble
