// Kinds the engine recognises but does not draw itself: layered documents are refused, and
// animation files get a 2 x 2 stand-in picture until the animation player takes them over.
#include "core/errors.h"
#include "graphics/decode/picture.h"

namespace zv {

int decode_psd(const uint8_t*, size_t, Picture&, std::string_view name) {
  // Layered documents are refused whatever their header holds; nothing of it is read.
  report(kErrPsdRefused, true, {name});
  return -1;
}

int decode_psb(const uint8_t*, size_t, Picture& pic, std::string_view name) {
  if (!picture_alloc(pic, 2, 2, name)) return -1;
  pic.has_alpha = 0;
  return 0;
}

}  // namespace zv
