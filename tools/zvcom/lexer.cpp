/*
 * Splits one source line into tokens in a single left-to-right scan. Spaces, tabs and CR are
 * skipped, `//` ends the line, and the first character of each token picks number, text,
 * identifier, system variable or punctuation. Integers keep their unsigned magnitude, and a minus
 * sign is left to the parser as its own token. The first error stops the scan, reports the column
 * and keeps the tokens lexed so far.
 */
#include "lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace zv::zvcom {
namespace {

bool ident_start(unsigned char c) {
  // Bytes of 0x80 and above count as identifier characters, so multibyte characters can form
  // names.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool ident_char(unsigned char c) {
  return ident_start(c) || (c >= '0' && c <= '9');
}

// Longest first.
const char* const kPuncts[] = {"<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
                               "*=",  "/=",  "%=", "&=", "|=", "^=", "->", "+",  "-",  "*",
                               "/",   "%",   "<",  ">",  "=",  "!",  "&",  "|",  "^",  "(",
                               ")",   "[",   "]",  "{",  "}",  ",",  ":",  "#",  "`",  "*"};

// Called with `i` on the first digit; `i` is left just past the literal.
bool lex_number(std::string_view s, size_t& i, Token& t, std::string& err) {
  size_t start = i;
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    uint64_t v = 0;
    size_t digits = 0;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
      // Sixteen hex digits fill exactly 64 bits, so `v` cannot overflow before the seventeenth
      // digit is refused.
      if (digits == 16) {
        err = "hexadecimal literal too long";
        return false;
      }
      char c = s[i];
      // OR-ing 0x20 lowercases A-F, so both cases map to 10..15.
      unsigned d = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
      v = (v << 4) | d;
      ++i;
      ++digits;
    }
    if (!digits) {
      err = "hexadecimal literal without digits";
      return false;
    }
    t.kind = Tok::Int;
    t.ival = v;
    t.text = std::string(s.substr(start, i - start));
    return true;
  }
  bool real = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // A dot counts only when a digit follows: "1.5" is real, while in "1." the dot is left for the
  // next token.
  if (i + 1 < s.size() && s[i] == '.' && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
    real = true;
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  // An exponent is taken only when digits follow: "2e" lexes as the integer 2 and then the
  // identifier e.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      real = true;
      i = j;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
  }
  t.text = std::string(s.substr(start, i - start));
  if (real) {
    t.kind = Tok::Real;
    t.rval = std::strtod(t.text.c_str(), nullptr);
    return true;
  }
  errno = 0;
  unsigned long long v = std::strtoull(t.text.c_str(), nullptr, 10);
  // 9223372036854775808 is 2^63, one past INT64_MAX, so that -9223372036854775808 can be written
  // as a minus token followed by this magnitude.
  if (errno == ERANGE || v > 9223372036854775808ull) {
    err = "integer literal out of range";
    return false;
  }
  t.kind = Tok::Int;
  t.ival = v;
  return true;
}

bool lex_string(std::string_view s, size_t& i, Token& t, std::string& err) {
  ++i;  // opening quote
  std::string out;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\') {
      // A trailing backslash leaves the loop, so the line is reported as an unterminated text
      // literal.
      if (i + 1 >= s.size()) break;
      char c = s[i + 1];
      if (c == 'n')
        out += '\n';
      else if (c == 't')
        out += '\t';
      else if (c == '\\')
        out += '\\';
      else if (c == '"')
        out += '"';
      else {
        err = std::string("unknown escape \\") + c;
        return false;
      }
      i += 2;
      continue;
    }
    out += s[i++];
  }
  if (i >= s.size()) {
    err = "unterminated text literal";
    return false;
  }
  ++i;
  t.kind = Tok::String;
  t.text = std::move(out);
  return true;
}

}  // namespace

bool lex_line(std::string_view s, std::vector<Token>& out, int& err_col, std::string& err) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') break;
    Token t;
    t.col = static_cast<int>(i) + 1;
    bool ok = true;
    if (std::isdigit(c)) {
      ok = lex_number(s, i, t, err);
    } else if (c == '"') {
      ok = lex_string(s, i, t, err);
    } else if (ident_start(c)) {
      size_t st = i;
      while (i < s.size() && ident_char(static_cast<unsigned char>(s[i]))) ++i;
      t.kind = Tok::Ident;
      t.text = std::string(s.substr(st, i - st));
    } else if (c == '$') {
      size_t st = ++i;
      while (i < s.size() && ident_char(static_cast<unsigned char>(s[i]))) ++i;
      if (i == st) {
        err = "system variable name expected after $";
        ok = false;
      }
      t.kind = Tok::SysVar;
      t.text = std::string(s.substr(st, i - st));
    } else {
      ok = false;
      for (const char* p : kPuncts) {
        std::string_view pv(p);
        // The table is tried in order; because it lists longer operators first, "<=" wins over
        // "<".
        if (s.substr(i, pv.size()) == pv) {
          t.kind = Tok::Punct;
          t.text = std::string(pv);
          i += pv.size();
          ok = true;
          break;
        }
      }
      if (!ok) err = std::string("unexpected character '") + s[i] + "'";
    }
    if (!ok) {
      err_col = t.col;
      return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

}  // namespace zv::zvcom
