
/*
 * Hands out the installed kernels and decides which level they come from. kernel_set builds each
 * level's set once, in function-local statics, and keeps it for the program's lifetime.
 * select_row_ops picks a level from the processor's features and calls install_kernel_level, which
 * points g_installed at the cached set and copies its row operations into row_ops. draw_kernel,
 * draw_row and draw_rows all read g_installed, so one of the two installers must run before
 * anything draws.
 */
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "graphics/pixels/kernels_levels.h"

namespace zv {

RowOps row_ops = {};

namespace {

// Null until the first install; draw_kernel dereferences it without a check.
const KernelSet* g_installed = nullptr;
KernelLevel g_installed_level = KernelLevel::scalar;

// Whether the processor (and the system, for the wider registers) has a level's instructions.
bool cpu_has(KernelLevel level) {
  // Probed once per process. __builtin_cpu_init must run before __builtin_cpu_supports, and the
  // avx512 initializer below reads avx2 first, so the init has always run by then.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  static const bool avx512 = avx2 && __builtin_cpu_supports("avx512bw") != 0;
  switch (level) {
    case KernelLevel::avx2:
      return avx2;
    case KernelLevel::avx512:
      return avx512;
    // Scalar and SSE2 are reported as always present.
    default:
      return true;
  }
}

// The AVX2 set with the normal-mode kernels of the 64-byte set: those measure faster in 64-byte
// vectors, while the rest gain nothing from the wider registers.
KernelSet with_wide_normal_mode(KernelSet set, const KernelSet& wide) {
  constexpr int kOpaque = static_cast<int>(DrawVariant::opaque);
  constexpr int kSrcAlpha = static_cast<int>(DrawVariant::src_alpha);
  constexpr int kMasked = static_cast<int>(DrawVariant::masked);
  // set is a by-value copy, so only the copy changes. Four row ops and the mode-0 draw entries
  // opaque-partial, src_alpha (both columns) and masked-full are taken from the wide set.
  set.ops.blend_const = wide.ops.blend_const;
  set.ops.blend_src_alpha = wide.ops.blend_src_alpha;
  set.ops.blend_src_alpha_const = wide.ops.blend_src_alpha_const;
  set.ops.blend_masked = wide.ops.blend_masked;
  set.draw[kOpaque][0][0] = wide.draw[kOpaque][0][0];
  set.draw[kSrcAlpha][0][0] = wide.draw[kSrcAlpha][0][0];
  set.draw[kSrcAlpha][0][1] = wide.draw[kSrcAlpha][0][1];
  set.draw[kMasked][0][1] = wide.draw[kMasked][0][1];
  return set;
}

}  // namespace

bool kernel_level_available(KernelLevel level) {
  return cpu_has(level);
}

const KernelSet& kernel_set(KernelLevel level) {
  // Both are built on the first call for any level, whichever level is asked for.
  static const KernelSet scalar = build_scalar_kernels();
  static const KernelSet sse2 = build_sse2_kernels();
  switch (level) {
    case KernelLevel::scalar:
      return scalar;
    case KernelLevel::sse2:
      return sse2;
    case KernelLevel::avx2: {
      // Without AVX2 this entry is a copy of the SSE2 set; install_kernel_level refuses the level
      // before it gets here.
      static const KernelSet avx2 = cpu_has(level) ? build_avx2_kernels() : sse2;
      return avx2;
    }
    case KernelLevel::avx512: {
      // Builds the AVX2 set first through the recursive call.
      static const KernelSet avx512 =
          cpu_has(level)
              ? with_wide_normal_mode(kernel_set(KernelLevel::avx2), build_avx512_kernels())
              : kernel_set(KernelLevel::avx2);
      return avx512;
    }
  }
  // Reached only for a value outside the enum.
  return sse2;
}

bool install_kernel_level(KernelLevel level) {
  // On failure the previous installation, if any, stays in place.
  if (!kernel_level_available(level)) return false;
  g_installed = &kernel_set(level);
  g_installed_level = level;
  // Only the row operations are copied; the draw tables are read through g_installed.
  row_ops = g_installed->ops;
  return true;
}

void select_row_ops(bool allow_level2, bool allow_level3) {
  // The baseline set stands in for the oldest level; either faster level becomes the widest
  // vectors the processor has.
  KernelLevel level = KernelLevel::sse2;
  // Either switch on picks the widest available level; both off keep SSE2. The scalar level is
  // never chosen here.
  if (allow_level2 || allow_level3) {
    if (cpu_has(KernelLevel::avx512))
      level = KernelLevel::avx512;
    else if (cpu_has(KernelLevel::avx2))
      level = KernelLevel::avx2;
  }
  install_kernel_level(level);
}

int choose_pixel_routines() {
  select_row_ops();
  return 0;
}

KernelLevel installed_kernel_level() {
  return g_installed_level;
}

DrawKernel draw_kernel(DrawVariant variant, int mode, int opacity) {
  int v = static_cast<int>(variant);
  // An out-of-range variant falls back to opaque.
  if (v < 0 || v >= kDrawVariantCount) v = 0;
  const int a = clamp_opacity(opacity);
  // Opacity 300 clamps to 256 and takes the full column; 255 takes the partial one.
  return g_installed->draw[v][clamp_blend_mode(mode)][a == kFullOpacity ? 1 : 0];
}

void draw_row(DrawVariant variant, int mode, int opacity, uint8_t* dst, const uint8_t* src,
              const uint8_t* mask, const int32_t* weights, size_t n) {
  // The kernel gets the clamped opacity too, so partial-column kernels see 0..255.
  draw_kernel(variant, mode, opacity)(dst, src, mask, weights, clamp_opacity(opacity), n);
}

void draw_rows(const DrawRows& job, int row_begin, int row_end) {
  // The kernel is looked up once for the whole row range.
  const DrawKernel k = draw_kernel(job.variant, job.mode, job.opacity);
  const int a = clamp_opacity(job.opacity);
  for (int y = row_begin; y < row_end; ++y) {
    // Rows are addressed from the job's base pointers by y times each stride. A null mask stays
    // null for every row.
    const uint8_t* mask = job.mask ? job.mask + y * job.mask_stride : nullptr;
    k(job.dst + y * job.dst_stride, job.src + y * job.src_stride, mask, job.weights, a,
      job.row_bytes);
  }
}

}  // namespace zv
