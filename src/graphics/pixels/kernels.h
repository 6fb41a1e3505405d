// Row kernels: the primitive row operations and the drawing variants that combine a blend mode
// with an opacity. Every kernel set (plain reference, SSE2, AVX2, AVX-512BW) produces the same
// bytes; one set is installed at start-up and every caller goes through the tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

inline constexpr int kBlendModeCount = 19;
inline constexpr int kRowOpCount = 26;
inline constexpr int kFullOpacity = 256;

enum class KernelLevel : uint8_t { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };
inline constexpr int kKernelLevelCount = 4;

// The level's name as benches and reports print it.
inline const char* kernel_level_name(KernelLevel level) {
  constexpr const char* kNames[kKernelLevelCount] = {"scalar", "sse2", "avx2", "avx512"};
  return kNames[static_cast<int>(level) & 3];
}

// The four ways a layer is drawn: opaque source, source with per-pixel alpha, rule-masked source,
// rule-masked source with per-pixel alpha.
enum class DrawVariant : uint8_t { opaque = 0, src_alpha = 1, masked = 2, masked_alpha = 3 };
inline constexpr int kDrawVariantCount = 4;

// Lengths are in bytes. Operations that work on pixels use n / 4 whole pixels and leave any
// remaining bytes alone. `a` is an opacity on the 0..256 scale (clamped when outside).
// "Colour bytes" operations leave the destination's alpha byte as it was.
struct RowOps {
  void (*zero_fill)(uint8_t* dst, size_t n);
  void (*fill_bytes)(uint8_t* dst, uint8_t value, size_t n);
  void (*fill_pixels)(uint8_t* dst, uint32_t value, size_t n);
  void (*copy_bytes)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*blend_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*blend_src_alpha)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*blend_src_alpha_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  // weights: the 256-entry rule mask table, indexed by byte 0 of each mask pixel.
  void (*blend_masked)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                       const int32_t* weights, size_t n);
  void (*blend_two_into)(uint8_t* out, const uint8_t* src1, const uint8_t* src2, int a, size_t n);
  void (*add_sat)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*add_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*add_src_alpha)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*add_src_alpha_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*sub_sat)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*multiply)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*screen)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*screen_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*lighten)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*darken)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*linear_burn)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*linear_light)(uint8_t* dst, const uint8_t* src, size_t n);
  // One output pixel per 2x2 input pixels; n counts output bytes, each input row holds 2n bytes.
  void (*half_shrink)(uint8_t* out, const uint8_t* row0, const uint8_t* row1, size_t n);
  void (*over_alpha)(uint8_t* dst, const uint8_t* src, size_t n);
  void (*over_alpha_const)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*over_alpha_fade)(uint8_t* dst, const uint8_t* src, int a, size_t n);
  void (*over_alpha_fade2)(uint8_t* dst, const uint8_t* src, int a, int b, size_t n);
};
static_assert(sizeof(RowOps) == kRowOpCount * sizeof(void*));

// One row run of a drawing variant. mask and weights are used by the masked variants only;
// opacity by the unmasked ones (the masked variants carry it inside the weights).
using DrawKernel = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                            const int32_t* weights, int opacity, size_t n);

struct KernelSet {
  RowOps ops;
  // [variant][blend mode][opacity is 256 ? 1 : 0]
  DrawKernel draw[kDrawVariantCount][kBlendModeCount][2];
};

// The installed row operations (filled by select_row_ops, read-only afterwards).
extern RowOps row_ops;

// Whether this processor can run a level (the plain reference and SSE2 always can).
bool kernel_level_available(KernelLevel level);
// The kernel set of a level, built on first use; the level must be available.
const KernelSet& kernel_set(KernelLevel level);

// Picks the fastest level the processor has. The two switches are the engine settings that
// allow the faster kernels; with both off the baseline SSE2 set is installed. The AVX-512BW set
// is the AVX2 set with the 64-byte forms of the kernels that run faster that way. Nothing installs
// a set lazily: drawing before a selection is a fault.
void select_row_ops(bool allow_level2 = true, bool allow_level3 = true);
// Start-up step: installs the kernels once, before anything can draw; 0.
int choose_pixel_routines();
// Installs one level exactly (tests, benchmarks). Returns false when it is not available.
bool install_kernel_level(KernelLevel level);
KernelLevel installed_kernel_level();

// The installed kernel for a variant, with an out-of-range mode or opacity clamped.
DrawKernel draw_kernel(DrawVariant variant, int mode, int opacity);
// Draws one row run with the installed kernels (mode and opacity clamped).
void draw_row(DrawVariant variant, int mode, int opacity, uint8_t* dst, const uint8_t* src,
              const uint8_t* mask, const int32_t* weights, size_t n);

// A drawing job over a block of rows, so that workers can each take a row range.
struct DrawRows {
  DrawVariant variant = DrawVariant::opaque;
  int mode = 0;
  int opacity = kFullOpacity;
  uint8_t* dst = nullptr;
  ptrdiff_t dst_stride = 0;
  const uint8_t* src = nullptr;
  ptrdiff_t src_stride = 0;
  const uint8_t* mask = nullptr;
  ptrdiff_t mask_stride = 0;
  const int32_t* weights = nullptr;
  size_t row_bytes = 0;
};
// Draws rows [row_begin, row_end) of the job.
void draw_rows(const DrawRows& job, int row_begin, int row_end);

inline int clamp_opacity(int a) {
  return a < 0 ? 0 : (a > kFullOpacity ? kFullOpacity : a);
}
inline int clamp_blend_mode(int mode) {
  return mode < 0 ? 0 : (mode >= kBlendModeCount ? kBlendModeCount - 1 : mode);
}

}  // namespace zv
