/*
 * Formats printf-style text whose format comes from outside into a bounded buffer. format_bounded
 * walks the format and copies literal text into an Out. For each conversion that parse_conversion
 * accepts, it rebuilds a C format with c_format and prints one argument through put_one or put_int
 * into a stack buffer. Out cuts output on a CP932 boundary, and once Out is full the walk stops;
 * format_text wraps the same walk for std::string.
 */
#include "common/format.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/wrap.h"

namespace zv {

namespace {

// Cap on width and precision; parse_conversion clamps both to it, and the snprintf buffers are
// sized from it.
constexpr int kMaxWidth = 4096;

struct Conversion {
  // Holds at most five flag characters, so the sixth byte stays zero and c_format can append the
  // array as a string.
  char flags[6] = {};
  int width = -1;
  int precision = -1;
  int bits = 32;  // integer size the length form asks for
  char conv = 0;
};

class Out {
 public:
  Out(char* out, size_t cap) : out_(out), cap_(cap) {}
  void put(std::string_view s) {
    if (cap_ == 0) return;
    // cap_ counts the terminating zero, so with cap 8 and 5 bytes already written, room is 2.
    size_t room = cap_ - 1 - len_;
    if (s.size() > room) {
      // The cut may stop one byte short of room to keep a double-byte character whole; full_ then
      // ends the caller's walk.
      s = s.substr(0, cp932_cut_length(s, room));
      full_ = true;
    }
    std::memcpy(out_ + len_, s.data(), s.size());
    len_ += s.size();
  }
  bool full() const { return full_; }
  size_t finish() {
    if (cap_) out_[len_] = '\0';
    return len_;
  }

 private:
  char* out_;
  size_t cap_;
  size_t len_ = 0;
  bool full_ = false;
};

// Parses "%[flags][width][.precision][length]conv" at fmt[i] (just after '%'); returns the index
// after it, or 0 when the text is not a conversion we print.
size_t parse_conversion(std::string_view fmt, size_t i, Conversion& cs) {
  int nflags = 0;
  while (i < fmt.size() && std::strchr("-+ #0", fmt[i]) && nflags < 5)
    cs.flags[nflags++] = fmt[i++];
  auto number = [&](int& v) {
    v = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      // Digits past the limit are still consumed, so "%99999d" gives width 4096 and parsing
      // resumes at 'd'.
      if (v < kMaxWidth) v = v * 10 + (fmt[i] - '0');
      ++i;
    }
    if (v > kMaxWidth) v = kMaxWidth;
  };
  if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') number(cs.width);
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    number(cs.precision);
  }
  // I32, l and L keep the 32-bit default, ll and I64 select 64, and h selects 16.
  if (fmt.substr(i, 3) == "I64") {
    cs.bits = 64;
    i += 3;
  } else if (fmt.substr(i, 3) == "I32") {
    i += 3;
  } else if (fmt.substr(i, 2) == "ll") {
    cs.bits = 64;
    i += 2;
  } else if (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'L')) {
    ++i;
  } else if (i < fmt.size() && fmt[i] == 'h') {
    cs.bits = 16;
    ++i;
  }
  // Any other conversion, %n included, or a format ending here is refused.
  if (i >= fmt.size() || !std::strchr("diuxXcsfeEgG", fmt[i])) return 0;
  cs.conv = fmt[i];
  return i + 1;
}

// The format handed to snprintf holds only the pieces parse_conversion accepted, plus the chosen
// length modifier.
std::string c_format(const Conversion& cs, const char* length) {
  std::string f = "%";
  f += cs.flags;
  if (cs.width >= 0) f += std::to_string(cs.width);
  if (cs.precision >= 0) {
    // Appended in two steps: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
    f += '.';
    f += std::to_string(cs.precision);
  }
  f += length;
  f += cs.conv;
  return f;
}

// Text arguments count as 0; reals truncate towards zero, and NaN or out-of-range values give
// INT64_MIN.
int64_t as_int(const FormatArg& a) {
  if (a.kind == FormatArg::Kind::Int) return a.i;
  if (a.kind == FormatArg::Kind::Real) return real_to_int64(a.d);
  return 0;
}

void put_int(Out& out, const Conversion& cs, const FormatArg& arg) {
  int64_t v = as_int(arg);
  bool is_signed = cs.conv == 'd' || cs.conv == 'i';
  char buf[kMaxWidth + 64];
  Conversion s = cs;
  // Without a 64-bit length form the value is read as the 32-bit (or 16-bit) one.
  if (s.bits == 16) {
    // "%hd" of 70000 prints 4464, and "%u" of -1 prints 4294967295 after the 32-bit narrowing
    // below.
    if (is_signed)
      v = static_cast<int16_t>(v);
    else
      v = static_cast<uint16_t>(v);
  } else if (s.bits == 32) {
    if (is_signed)
      v = static_cast<int32_t>(v);
    else
      v = static_cast<uint32_t>(v);
  }
  // After narrowing, every integer is printed with ll, so the argument type always matches the
  // format.
  std::string f = c_format(s, "ll");
  if (is_signed)
    std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(v));
  out.put(buf);
}

void put_one(Out& out, const Conversion& cs, const FormatArg& arg) {
  char buf[kMaxWidth + 400];
  switch (cs.conv) {
    case 'c': {
      char c = static_cast<char>(as_int(arg));
      out.put(std::string_view(&c, 1));
      return;
    }
    case 's': {
      std::string text;
      // A number given to %s prints as decimal text; a real gets six decimals, so 1.5 becomes
      // "1.500000".
      if (arg.kind == FormatArg::Kind::Text)
        text.assign(arg.s);
      else if (arg.kind == FormatArg::Kind::Int)
        text = std::to_string(arg.i);
      else
        text = std::to_string(arg.d);
      if (cs.precision >= 0 && text.size() > static_cast<size_t>(cs.precision))
        text.resize(cp932_cut_length(text, cs.precision));
      // Width and precision count bytes; "%5s" of "ab" gives pad 3, producing "   ab", or "ab   "
      // with '-'.
      size_t pad =
          cs.width > 0 && text.size() < static_cast<size_t>(cs.width) ? cs.width - text.size() : 0;
      bool left = std::strchr(cs.flags, '-') != nullptr;
      if (!left) out.put(std::string(pad, ' '));
      out.put(text);
      if (left) out.put(std::string(pad, ' '));
      return;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      double d = arg.kind == FormatArg::Kind::Real ? arg.d : static_cast<double>(as_int(arg));
      Conversion s = cs;
      if (s.precision > 300) s.precision = 300;
      std::snprintf(buf, sizeof buf, c_format(s, "").c_str(), d);
      out.put(buf);
      return;
    }
    default:
      put_int(out, cs, arg);
  }
}

}  // namespace

size_t format_bounded(char* out_buf, size_t cap, std::string_view fmt,
                      std::span<const FormatArg> args) {
  Out out(out_buf, cap);
  size_t next_arg = 0;
  size_t i = 0;
  while (i < fmt.size() && !out.full()) {
    size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) pct = fmt.size();
    out.put(fmt.substr(i, pct - i));
    if (pct >= fmt.size()) break;
    if (pct + 1 < fmt.size() && fmt[pct + 1] == '%') {
      out.put("%");
      i = pct + 2;
      continue;
    }
    Conversion cs;
    size_t end = parse_conversion(fmt, pct + 1, cs);
    // "%n" fails parsing, so only the '%' is written and "n" follows as literal text; "%5d" with
    // no argument left is copied whole.
    if (end == 0 || next_arg >= args.size()) {
      // Not a conversion we print, or nothing left to print: the text stands as written.
      size_t stop = end ? end : pct + 1;
      out.put(fmt.substr(pct, stop - pct));
      i = stop;
      continue;
    }
    put_one(out, cs, args[next_arg++]);
    i = end;
  }
  return out.finish();
}

std::string format_text(std::string_view fmt, std::span<const FormatArg> args, size_t max_len) {
  // Capacity max_len + 1 leaves room for the zero, so the result holds at most max_len bytes once
  // resize trims it.
  std::string s(max_len + 1, '\0');
  s.resize(format_bounded(s.data(), s.size(), fmt, args));
  return s;
}

}  // namespace zv
