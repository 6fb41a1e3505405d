// The pixel buffer and kernel interface the layer code draws with.
#pragma once

#include "graphics/layers/pixels_standin.h"
