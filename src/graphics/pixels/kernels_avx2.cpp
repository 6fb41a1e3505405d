// The 32-byte vector kernels.
#define ZV_VECTOR_BYTES 32
#define ZV_VECTOR_BUILDER build_avx2_kernels
#include "graphics/pixels/kernels_vector.h"
