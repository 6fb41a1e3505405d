// The builders of each level's kernel set (each in its own file, compiled for its instruction
// set). Only the kernel selection calls them.
#pragma once

#include "graphics/pixels/kernels.h"

namespace zv {

KernelSet build_scalar_kernels();
KernelSet build_sse2_kernels();
KernelSet build_avx2_kernels();
KernelSet build_avx512_kernels();

}  // namespace zv
