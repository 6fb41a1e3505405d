/*
 * Case-insensitive handling of CP932 names. Only single-byte ASCII letters are folded; each
 * two-byte character is compared or kept byte for byte, so a trail byte in the 'A'-'Z' range is
 * never altered. It also maps a name's extension to a kind code.
 */
#include <string>
#include <string_view>

#include "common/cp932.h"
#include "storage/pack_format.h"

namespace zv {
namespace {

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// suffix must already be lower case, because only the tail of s is folded.
bool ends_with_nocase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  std::string_view tail = s.substr(s.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (lower_ascii(tail[i]) != suffix[i]) return false;
  return true;
}

}  // namespace

uint8_t kind_from_extension(std::string_view name) {
  static constexpr struct {
    const char* ext;
    uint8_t kind;
  } kTable[] = {{".bmp", kKindBmp}, {".png", kKindPng}, {".jpg", kKindJpg}, {".gif", kKindGif},
                {".psd", kKindPsd}, {".zcg", kKindZcg}, {".psb", kKindPsb}, {".webp", kKindWebp},
                {".wav", kKindWav}, {".ogg", kKindOgg}};
  // The first matching suffix in table order wins. "Photo.PNG" gives kKindPng, and an unlisted
  // extension gives kKindOther.
  for (const auto& e : kTable)
    if (ends_with_nocase(name, e.ext)) return e.kind;
  return kKindOther;
}

bool cp932_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Character lengths are taken from a. A two-byte character matches only identical bytes in b.
  for (size_t i = 0; i < a.size();) {
    size_t n = cp932_char_len(a, i);
    if (n == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (lower_ascii(a[i]) != lower_ascii(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

void lower_case_in_place(std::string& name) {
  // Stops at the first NUL byte and leaves anything after it unchanged.
  for (size_t i = 0; i < name.size() && name[i] != '\0';) {
    size_t n = cp932_char_len(name, i);
    if (n == 1) name[i] = lower_ascii(name[i]);
    i += n;
  }
}

}  // namespace zv
