// Kinds the engine recognises but does not draw itself: layered documents are refused, and
// animation files get a 2 x 2 stand-in picture until the animation player takes them over.
#include "core/errors.h"
#include "graphics/decode/picture.h"

namespace zv {

DecodeResult decode_psd(const uint8_t*, size_t, Picture&) {
  // Layered documents are refused whatever their header holds; nothing of it is read.
  return {DecodeFailure::kPsdRefused};
}

DecodeResult decode_psb(const uint8_t*, size_t, Picture& pic) {
  DecodeResult r = picture_alloc(pic, 2, 2);
  pic.has_alpha = 0;
  return r;
}

}  // namespace zv
