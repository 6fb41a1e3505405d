// The 16-byte vector kernels.
#define ZV_VECTOR_BYTES 16
#define ZV_VECTOR_BUILDER build_sse2_kernels
#include "graphics/pixels/kernels_vector.h"
