/*
 * Converts code page 932 text between single-byte and double-byte forms through one 192-entry
 * table, and changes the case of ASCII letters and of the double-byte Latin letters. Every routine
 * steps through whole characters with cp932_char_len, so the second byte of a double-byte
 * character is never taken as a character of its own. to_double_byte caps its result in bytes and
 * never splits a character, and char_offset turns a character index into a byte offset.
 */
#include "script/text_ops.h"

#include "common/cp932.h"

namespace zv {
namespace {

// Double-byte form of the single-byte characters 0x20 to 0xDF (0: none).
constexpr uint16_t kWide[0xE0 - 0x20] = {
    0x8140, 0x8149, 0xeefc, 0x8194, 0x8190, 0x8193, 0x8195, 0xeefb, 0x8169, 0x816a, 0x8196, 0x817b,
    0x8143, 0x817c, 0x8144, 0x815e, 0x824f, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826a, 0x826b, 0x826c, 0x826d, 0x826e,
    0x826f, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816d,
    0x815f, 0x816e, 0x814f, 0x8151, 0x814d, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828a, 0x828b, 0x828c, 0x828d, 0x828e, 0x828f, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829a, 0x816f, 0x8162, 0x8170, 0x8160, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8142, 0x8175, 0x8176,
    0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,
    0x815b, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834a, 0x834c, 0x834e, 0x8350, 0x8352, 0x8354,
    0x8356, 0x8358, 0x835a, 0x835c, 0x835e, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836a, 0x836b,
    0x836c, 0x836d, 0x836e, 0x8371, 0x8374, 0x8377, 0x837a, 0x837d, 0x837e, 0x8380, 0x8381, 0x8382,
    0x8384, 0x8386, 0x8388, 0x8389, 0x838a, 0x838b, 0x838c, 0x838d, 0x838f, 0x8393, 0x814a, 0x814b,
};

// Bytes outside 0x20 to 0xDF, and entries holding 0, have no double-byte form and are kept as they
// are.
uint16_t wide_of(uint8_t c) {
  return c >= 0x20 && c < 0xE0 ? kWide[c - 0x20] : 0;
}

// The single-byte form of a double-byte code, or 0.
uint8_t narrow_of(uint16_t code) {
  // A linear scan of all 192 entries; the first match wins.
  for (int i = 0; i < 0xE0 - 0x20; ++i)
    if (kWide[i] == code) return static_cast<uint8_t>(i + 0x20);
  return 0;
}

template <typename Fn>
void each_char(std::string& s, Fn fn) {
  // fn gets each character's byte offset and length; it may change bytes but not lengths, since
  // the step uses the length measured before the call.
  for (size_t i = 0; i < s.size();) {
    size_t n = cp932_char_len(s, i);
    fn(i, n);
    i += n;
  }
}

}  // namespace

// max_len counts bytes. A character that would pass it ends the output whole: with max_len 5 and
// three characters that each widen to 2 bytes, the result is 4 bytes.
std::string to_double_byte(std::string_view in, size_t max_len) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    size_t n = cp932_char_len(in, i);
    uint16_t w = n == 1 ? wide_of(static_cast<uint8_t>(in[i])) : 0;
    size_t add = w ? 2 : n;
    if (out.size() + add > max_len) break;
    if (w) {
      out += static_cast<char>(w >> 8);
      out += static_cast<char>(w & 0xFF);
    } else {
      out.append(in.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string to_single_byte(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    size_t n = cp932_char_len(in, i);
    uint8_t narrow = 0;
    // Only two-byte characters can narrow; the lead byte forms the high half of the code looked
    // up.
    if (n == 2)
      narrow = narrow_of(static_cast<uint16_t>((static_cast<uint8_t>(in[i]) << 8) |
                                               static_cast<uint8_t>(in[i + 1])));
    if (narrow)
      out += static_cast<char>(narrow);
    else
      out.append(in.substr(i, n));
    i += n;
  }
  return out;
}

void upper_ascii(std::string& s) {
  each_char(s, [&](size_t i, size_t n) {
    if (n == 1 && s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
  });
}

void lower_ascii(std::string& s) {
  each_char(s, [&](size_t i, size_t n) {
    if (n == 1 && s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] + 32);
  });
}

// Double-byte Latin letters: upper case 0x8260-0x8279, lower case 0x8281-0x829A.
void upper_multibyte(std::string& s) {
  // Lower-case double-byte letters have lead byte 0x82 and trail bytes 0x81 to 0x9A; subtracting
  // 0x21 maps 0x8281 to 0x8260.
  upper_ascii(s);
  each_char(s, [&](size_t i, size_t n) {
    // The index guard keeps a one-byte character at the end of the text from reading past it; the
    // n == 2 test then decides.
    uint8_t b = static_cast<uint8_t>(s[i + 1 < s.size() ? i + 1 : i]);
    if (n == 2 && static_cast<uint8_t>(s[i]) == 0x82 && b >= 0x81 && b <= 0x9A)
      s[i + 1] = static_cast<char>(b - 0x21);
  });
}

void lower_multibyte(std::string& s) {
  lower_ascii(s);
  each_char(s, [&](size_t i, size_t n) {
    uint8_t b = static_cast<uint8_t>(s[i + 1 < s.size() ? i + 1 : i]);
    if (n == 2 && static_cast<uint8_t>(s[i]) == 0x82 && b >= 0x60 && b <= 0x79)
      s[i + 1] = static_cast<char>(b + 0x21);
  });
}

// Counts characters, not bytes; an index of 0 or less gives 0, and an index past the end gives
// s.size().
size_t char_offset(std::string_view s, int64_t index) {
  size_t i = 0;
  for (int64_t k = 0; k < index && i < s.size(); ++k) i += cp932_char_len(s, i);
  return i;
}

}  // namespace zv
