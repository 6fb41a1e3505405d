#include "graphics/pixels/kernels_levels.h"

namespace zv {

KernelSet build_avx2_kernels() {
  return build_scalar_kernels();
}

}  // namespace zv
