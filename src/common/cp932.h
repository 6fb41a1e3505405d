// CP932 (Shift-JIS as Windows writes it) text: every scanner steps over the second byte of a
// double-byte character and stops at a terminating zero even right after a lead byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline bool cp932_is_lead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length in bytes of the character at s[i] (1 or 2); a lead byte at the end, or followed by a
// zero, counts as a single byte.
inline size_t cp932_char_len(std::string_view s, size_t i) {
  if (i + 1 < s.size() && cp932_is_lead(static_cast<uint8_t>(s[i])) && s[i + 1] != '\0') return 2;
  return 1;
}

// Zero-terminated form of the same rule.
inline size_t cp932_char_len(const char* p) {
  return (cp932_is_lead(static_cast<uint8_t>(p[0])) && p[1] != '\0') ? 2 : 1;
}

// The largest length <= max_len that does not split a double-byte character of s.
size_t cp932_cut_length(std::string_view s, size_t max_len);

// Number of characters (a double-byte character counts once).
size_t cp932_char_count(std::string_view s);

// Lower-cases ASCII letters and turns '/' into '\', never touching a second byte: the one
// normalisation of script-supplied file names.
void cp932_normalise_name(std::string& name);

// Conversions at the platform boundary, through iconv "CP932". Bytes that cannot be converted
// become U+FFFD (to UTF-8) or '?' (to CP932); the result reports whether all converted.
bool cp932_to_utf8(std::string_view in, std::string& out);
bool utf8_to_cp932(std::string_view in, std::string& out);
inline std::string cp932_to_utf8(std::string_view in) {
  std::string out;
  cp932_to_utf8(in, out);
  return out;
}
inline std::string utf8_to_cp932(std::string_view in) {
  std::string out;
  utf8_to_cp932(in, out);
  return out;
}

}  // namespace zv
