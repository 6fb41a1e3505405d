// The 64-byte vector kernels.
#define ZV_VECTOR_BYTES 64
#define ZV_VECTOR_BUILDER build_avx512_kernels
#include "graphics/pixels/kernels_vector.h"
