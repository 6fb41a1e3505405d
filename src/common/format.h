// Bounded formatting of the system's printf-style texts (error texts come from a file, so the
// format is outside input): %d %i %u %x %X %c %s %f %e %g with flags, width and precision, the
// length forms h, l, ll and I64, and %%. %n and any other conversion are printed literally, as is
// a conversion that has no argument left. Output never exceeds the given capacity and is cut on
// a CP932 character boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zv {

struct FormatArg {
  enum class Kind : uint8_t { Int, Real, Text };
  Kind kind;
  int64_t i = 0;
  double d = 0;
  std::string_view s;

  FormatArg(int v) : kind(Kind::Int), i(v) {}
  FormatArg(unsigned v) : kind(Kind::Int), i(v) {}
  FormatArg(long v) : kind(Kind::Int), i(v) {}
  FormatArg(long long v) : kind(Kind::Int), i(v) {}
  FormatArg(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  FormatArg(double v) : kind(Kind::Real), d(v) {}
  FormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
  FormatArg(const char* v) : kind(Kind::Text), s(v ? std::string_view(v) : std::string_view()) {}
  FormatArg(const std::string& v) : kind(Kind::Text), s(v) {}
};

// Formats into out (capacity cap, including the terminating zero); returns the length written.
size_t format_bounded(char* out, size_t cap, std::string_view fmt, std::span<const FormatArg> args);

// Formats into a string of at most max_len bytes.
std::string format_text(std::string_view fmt, std::span<const FormatArg> args,
                        size_t max_len = 4095);
inline std::string format_text(std::string_view fmt, std::initializer_list<FormatArg> args,
                               size_t max_len = 4095) {
  return format_text(fmt, std::span<const FormatArg>(args.begin(), args.size()), max_len);
}

}  // namespace zv
