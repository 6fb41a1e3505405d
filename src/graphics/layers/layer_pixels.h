// The pixel buffer and kernel interface the layer code draws with.
#pragma once

#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "graphics/pixels/pixel_buffer.h"
