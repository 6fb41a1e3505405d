#include "common/cp932.h"

#include <iconv.h>
#include <cerrno>

namespace zv {

size_t cp932_cut_length(std::string_view s, size_t max_len) {
  if (s.size() <= max_len) return s.size();
  size_t i = 0;
  while (i < s.size()) {
    size_t n = cp932_char_len(s, i);
    if (i + n > max_len) break;
    i += n;
  }
  return i;
}

size_t cp932_char_count(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += cp932_char_len(s, i)) ++count;
  return count;
}

void cp932_normalise_name(std::string& name) {
  for (size_t i = 0; i < name.size();) {
    size_t n = cp932_char_len(name, i);
    if (n == 1) {
      char& c = name[i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      else if (c == '/')
        c = '\\';
    }
    i += n;
  }
}

namespace {

// One converter per direction and thread: iconv_t is not shareable between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; on an unconvertible sequence calls skip(in_ptr, left) which appends a
  // replacement and returns how many input bytes to step over.
  template <typename Skip>
  bool run(std::string_view in, std::string& out, Skip skip) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool clean = true;
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, dst - buf);
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      clean = false;
      size_t n = skip(src, left, out);
      src += n;
      left -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return clean;
  }

 private:
  iconv_t cd_;
};

// ASCII reads the same in both encodings: such text (paths, options, most captions) needs no
// converter, and a thread that only ever meets ASCII never opens one.
bool copy_if_ascii(std::string_view in, std::string& out) {
  for (char c : in)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  out.assign(in);
  return true;
}

}  // namespace

bool cp932_to_utf8(std::string_view in, std::string& out) {
  if (copy_if_ascii(in, out)) return true;
  thread_local Converter conv("UTF-8", "CP932");
  return conv.run(in, out, [](const char* p, size_t left, std::string& o) -> size_t {
    o += "\xEF\xBF\xBD";
    return (left >= 2 && cp932_is_lead(static_cast<uint8_t>(p[0]))) ? 2 : 1;
  });
}

bool utf8_to_cp932(std::string_view in, std::string& out) {
  if (copy_if_ascii(in, out)) return true;
  thread_local Converter conv("CP932", "UTF-8");
  return conv.run(in, out, [](const char* p, size_t left, std::string& o) -> size_t {
    o += '?';
    // Step over one whole UTF-8 sequence.
    uint8_t c = static_cast<uint8_t>(p[0]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return n <= left ? n : left;
  });
}

}  // namespace zv
