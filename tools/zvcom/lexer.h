// Tokens of one source line. The language is line-oriented: a statement never spans lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::zvcom {

enum class Tok : uint8_t { End, Ident, Int, Real, String, SysVar, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier, punctuation, string contents (UTF-8, escapes applied)
  uint64_t ival = 0;  // Int: the magnitude as written (a sign is a separate token)
  double rval = 0;
  int col = 1;  // 1-based byte column
};

// Splits a line into tokens. `//` starts a comment outside strings. On a lexical error returns
// false with the column and message set; the tokens up to the error are kept.
bool lex_line(std::string_view line, std::vector<Token>& out, int& err_col, std::string& err);

}  // namespace zv::zvcom
