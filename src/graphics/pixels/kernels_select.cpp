
#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "graphics/pixels/kernels_levels.h"

namespace zv {

RowOps row_ops = {};

namespace {

const KernelSet* g_installed = nullptr;
KernelLevel g_installed_level = KernelLevel::scalar;

bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

}  // namespace

bool kernel_level_available(KernelLevel level) {
  return level != KernelLevel::avx2 || has_avx2();
}

const KernelSet& kernel_set(KernelLevel level) {
  static const KernelSet scalar = build_scalar_kernels();
  static const KernelSet sse2 = build_sse2_kernels();
  switch (level) {
    case KernelLevel::scalar:
      return scalar;
    case KernelLevel::sse2:
      return sse2;
    case KernelLevel::avx2: {
      static const KernelSet avx2 = has_avx2() ? build_avx2_kernels() : sse2;
      return avx2;
    }
  }
  return sse2;
}

bool install_kernel_level(KernelLevel level) {
  if (!kernel_level_available(level)) return false;
  g_installed = &kernel_set(level);
  g_installed_level = level;
  row_ops = g_installed->ops;
  return true;
}

void select_row_ops(bool allow_level2, bool allow_level3) {
  // The baseline set stands in for the oldest level; either faster level becomes AVX2 when the
  // processor has it.
  const bool faster = (allow_level2 || allow_level3) && has_avx2();
  install_kernel_level(faster ? KernelLevel::avx2 : KernelLevel::sse2);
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
  if (v < 0 || v >= kDrawVariantCount) v = 0;
  const int a = clamp_opacity(opacity);
  return g_installed->draw[v][clamp_blend_mode(mode)][a == kFullOpacity ? 1 : 0];
}

void draw_row(DrawVariant variant, int mode, int opacity, uint8_t* dst, const uint8_t* src,
              const uint8_t* mask, const int32_t* weights, size_t n) {
  draw_kernel(variant, mode, opacity)(dst, src, mask, weights, clamp_opacity(opacity), n);
}

void draw_rows(const DrawRows& job, int row_begin, int row_end) {
  const DrawKernel k = draw_kernel(job.variant, job.mode, job.opacity);
  const int a = clamp_opacity(job.opacity);
  for (int y = row_begin; y < row_end; ++y) {
    const uint8_t* mask = job.mask ? job.mask + y * job.mask_stride : nullptr;
    k(job.dst + y * job.dst_stride, job.src + y * job.src_stride, mask, job.weights, a,
      job.row_bytes);
  }
}

}  // namespace zv
