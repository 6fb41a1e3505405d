// CP932 text operations of the array-and-text command: width and case conversions and
// character positions. Every routine steps over the second byte of a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Single-byte characters (ASCII and half-width katakana) to their double-byte forms; others are
// kept. The result is cut at max_len bytes on a character boundary.
std::string to_double_byte(std::string_view in, size_t max_len = 4095);
// Double-byte characters that have a single-byte form to that form.
std::string to_single_byte(std::string_view in);

// ASCII letters only.
void upper_ascii(std::string& s);
void lower_ascii(std::string& s);
// ASCII and the double-byte Latin letters.
void upper_multibyte(std::string& s);
void lower_multibyte(std::string& s);

// Byte offset of character number `index` (0-based); the text's size when it has fewer.
size_t char_offset(std::string_view s, int64_t index);

}  // namespace zv
