// Infix expressions: parsing into a small tree, static typing, constant folding and the postfix
// byte code of the evaluator.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lexer.h"

namespace zv::zvcom {

enum class VType : uint8_t { Int = 1, Real = 2, Text = 3 };

struct VarInfo {
  std::string name;
  int number = 0;
  VType type = VType::Int;
  std::vector<uint32_t> dims;
  bool system = false;
};

struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct Expr {
  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  // Takes the tree apart without recursion: a flat chain of terms is as deep as it is long.
  ~Expr();

  enum class K : uint8_t { Int, Real, Text, Var, Unary, Binary, Raw } k = K::Int;
  int col = 1;
  int64_t i = 0;
  double r = 0;
  std::string s;  // Text: CP932 bytes; Raw: expression bytes
  // Var
  const VarInfo* var = nullptr;
  uint8_t ref = 0;       // reference-kind byte (0, '`' or '#')
  bool indexed = false;  // written with [ ]
  bool whole = false;    // written with [] (the whole variable)
  std::vector<ExprP> index;
  // Unary / Binary: the evaluator's operator byte ('R' negate, 's' to text, 'i' to number, 'N'
  // logical not, binary operator codes otherwise)
  uint8_t op = 0;
  ExprP a, b;
  VType type = VType::Int;
  bool has_real = false;  // some operand is real: the expression wants the real domain
};

// Looks a variable up by name ($name for system variables); nullptr when unknown.
using VarLookup = std::function<const VarInfo*(const std::string& name, bool system)>;
using DiagFn = std::function<void(int col, const std::string& msg)>;

// Parentheses, brackets, str() / num() and prefix operators nest at most this deep.
inline constexpr int kMaxNesting = 256;

struct BinOp;

struct ExprParser {
  const std::vector<Token>& toks;
  size_t pos = 0;
  VarLookup lookup;
  DiagFn diag;
  bool failed = false;

  ExprParser(const std::vector<Token>& t, size_t p, VarLookup l, DiagFn d)
      : toks(t), pos(p), lookup(std::move(l)), diag(std::move(d)) {}
  const Token& peek(size_t ahead = 0) const;
  bool is_punct(const char* p, size_t ahead = 0) const;
  // Parses one expression; nullptr after a reported error (also for an expression nested too
  // deeply or past what the engine's evaluator can run).
  ExprP parse();
  // `declaring`: index counts are not checked (the indices are dimension sizes).
  bool check_indices = true;
  // The source line the tokens come from (to find a character's column), when known.
  std::string_view line;
  // " (did you mean ...?)" for an unknown variable, when set.
  std::function<std::string(const std::string& name, bool system)> suggest;

 private:
  ExprP expression();
  ExprP nested(int col);
  ExprP too_deep(int col);
  const BinOp* binary_op(int& level) const;
  ExprP combine(const BinOp& op, int col, ExprP left, ExprP right);
  ExprP unary();
  ExprP apply_prefix(int col, bool neg, ExprP a);
  ExprP primary();
  ExprP variable(const Token& t, uint8_t ref);
  void error(int col, const std::string& msg);
  void unclosed(int open_col);
  void check_engine_limits(const Expr& e, int col);

  int depth_ = 0;  // open nesting levels
};

// Appends the postfix byte code of e.
void gen_expr(const Expr& e, std::string& out);
// Byte code of a text literal (delimiter chosen outside the text, backslashes escaped).
std::string text_literal_code(const std::string& cp932);
// Byte code of the smallest integer literal form.
std::string int_literal_code(int64_t v);
std::string real_literal_code(double v);

using ConstValue = std::variant<int64_t, double, std::string>;
// The value of an expression made of literals only, computed as the engine would in the
// expression's own domain; nullopt when it refers to variables.
std::optional<ConstValue> const_eval(const Expr& e);
// The same in a chosen domain: a real variable takes its value computed with real arithmetic.
std::optional<ConstValue> const_eval_in(const Expr& e, bool real);

// Evaluator selector for reading e: 1 integer, 2 real, 3 text, 4 text with real arithmetic.
uint8_t selector_for(const Expr& e);

}  // namespace zv::zvcom
