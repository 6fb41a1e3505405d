// The text subsystem's byte handling: literal pieces, printed values, block ends, script writes
// to the buffers and drawing strings, fed with arbitrary bytes (lead bytes anywhere, zero bytes,
// a lead byte at the very end). The buffers must stay terminated with their length and count
// matching, and drawing must stay inside its surface.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/font_list.h"
#include "text/glyphs.h"
#include "text/rasterizer.h"
#include "text/text_buffer.h"

namespace {

using namespace zv;

// Every character is a block of ink that depends on its code, reaching the bitmap's edges.
bool render(const FontEntry&, int cell, bool, uint16_t code, GlyphBits& out) {
  int w = (code % 7 + 1) * cell / 4, h = (code % 5 + 1) * cell / 4;
  for (int y = (code >> 8) % 4; y < h; ++y) set_bits(out, y, code % 3, w);
  return true;
}
const Rasterizer kRasterizer{render, nullptr};

void check_buffers() {
  const TextRecord& r = text_record();
  if (r.text_length < 0 || r.text_length >= kTextBufferBytes || r.text[r.text_length] != '\0' ||
      std::strlen(r.text) != static_cast<size_t>(r.text_length))
    std::abort();
  if (r.class_count < 0 || r.class_count >= kTextBufferBytes || r.classes[r.class_count] != '\0' ||
      std::strlen(r.classes) != static_cast<size_t>(r.class_count))
    std::abort();
}

void draw(std::string_view bytes, const uint8_t* p) {
  FontSlot& s = current_slot();
  s.size = p[0] % 40;
  s.height = p[1] % 40;
  s.orientation = p[2] % 10;
  s.gradient = p[3] % 10;
  s.antialias = p[4] & 1;
  s.blend = (p[4] >> 1) & 1;
  s.colour2 = (p[4] & 4) ? -1 : 0x123456;
  constexpr int kW = 37, kH = 29;
  std::vector<uint8_t> px((kW + 2) * kH * 4, 0xAB);  // a guard column pair on each row's end
  TextSurface surface{px.data() + 4, kW, kH};
  bool inside = false;
  draw_text(surface, bytes, static_cast<int8_t>(p[5]), static_cast<int8_t>(p[6]), p[7] % 16,
            inside);
  if (px[0] != 0xAB || px[1] != 0xAB || px[2] != 0xAB || px[3] != 0xAB) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    font_list().assign(1, FontEntry{});
    set_rasterizer(&kRasterizer);
    reset_font_slots();
    return true;
  }();
  (void)ready;
  reset_text_record();
  // Records: an operation byte, a length byte, then that many bytes.
  size_t i = 0;
  while (i + 2 <= size) {
    uint8_t op = data[i];
    size_t n = std::min<size_t>(data[i + 1] * 33u, size - i - 2);
    std::string_view bytes(reinterpret_cast<const char*>(data + i + 2), n);
    i += 2 + n;
    switch (op % 8) {
      case 0:
      case 1:
        append_text_literal(bytes);
        break;
      case 2:
        append_text_value(bytes);
        break;
      case 3:
        end_text_block();
        break;
      case 4:
        (op & 8) ? set_class_buffer(bytes) : set_text_buffer(bytes);
        break;
      case 5:
        clear_text_if_pending();
        break;
      default:
        if (n >= 8) draw(bytes.substr(8), data + i - n);
        break;
    }
    check_buffers();
  }
  return 0;
}
