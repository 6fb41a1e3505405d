/*
 * Turns a line's tokens into a typed Expr tree, checks it, folds it to a constant when it can, and
 * writes it as engine byte code. ExprParser works down through expression, unary and primary,
 * using the caller's callbacks to resolve variables and report errors; after a clean parse,
 * check_engine_limits measures the tree against the evaluator's fixed stack, text slots and index
 * depth. gen_expr writes records of one code byte, a two-byte little-endian length and an operand,
 * and const_eval folds with the shared operator rules. Tree walks and the destructor use explicit
 * stacks, so deep trees do not exhaust the call stack.
 */
#include "expr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/wrap.h"
#include "script/compiled_format.h"
#include "script/operator_rules.h"
#include "suggest.h"

namespace zv::zvcom {

// One binary operator: its spelling in the source and the expression code written for it.
struct BinOp {
  const char* tok;
  uint8_t code;
};

namespace {

// Precedence levels, loosest first.
const std::vector<std::vector<BinOp>> kLevels = {
    {{"||", cf::kExLogOr}},
    {{"&&", cf::kExLogAnd}},
    {{"|", cf::kExBitOr}},
    {{"^", cf::kExBitXor}},
    {{"&", cf::kExBitAnd}},
    {{"==", cf::kExEq}, {"!=", cf::kExNe}},
    {{"<", cf::kExLt}, {">", cf::kExGt}, {"<=", cf::kExLe}, {">=", cf::kExGe}},
    {{"+", cf::kExAdd}, {"-", cf::kExSub}},
    {{"*", cf::kExMul}, {"/", cf::kExDiv}, {"%", cf::kExMod}},
};
// Not an engine code: gen_expr writes the operand, then the literal 0 and kExEq, and folding turns
// nonzero into 0 and zero into 1.
constexpr uint8_t kNot = 'N';  // internal: logical not, emitted as "== 0"

// What the engine's evaluator holds during one evaluation: an expression past it would compile
// and then fail every time it runs.
constexpr int kEvalStack = cf::kEvalStackSize;
constexpr int kEvalTextSlots = cf::kEvalTextSlots;
constexpr int kEvalIndexDepth = cf::kEvalIndexDepth;

// A record is the code byte, the operand length as two bytes low first, then the operand; a 2-byte
// operand gives code, 02, 00, operand, and an empty operand gives the code and 00 00.
void put_record(std::string& out, uint8_t code, std::string_view operand) {
  out += static_cast<char>(code);
  out += static_cast<char>(operand.size() & 0xFF);
  out += static_cast<char>((operand.size() >> 8) & 0xFF);
  out.append(operand);
}

// The low n bytes of v, least significant first: le_bytes(0x1234, 2) is 34 12. Negative values
// passed through uint64_t keep their two's-complement low bytes, so -2 with n = 1 gives FE.
std::string le_bytes(uint64_t v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}

// A variable's children are its index expressions in order; literals and raw code have none.
size_t child_count(const Expr& e) {
  switch (e.k) {
    case Expr::K::Var:
      return e.index.size();
    case Expr::K::Unary:
      return 1;
    case Expr::K::Binary:
      return 2;
    default:
      return 0;
  }
}

// k must be below child_count(e); for binary nodes child 0 is the left operand.
const Expr& child(const Expr& e, size_t k) {
  if (e.k == Expr::K::Var) return *e.index[k];
  return k == 0 ? *e.a : *e.b;
}

// Visits a tree in postfix order without recursion: enter(e) before e's children, between(e, k)
// before child k > 0, leave(e) after the last child.
template <class Enter, class Between, class Leave>
void walk(const Expr& root, Enter enter, Between between, Leave leave) {
  struct Frame {
    const Expr* e;
    size_t next;
  };
  // Frames of (node, next child) replace recursion, so depth is bounded only by memory.
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Expr& e = *f.e;
    if (f.next == 0) enter(e);
    if (f.next < child_count(e)) {
      if (f.next > 0) between(e, f.next);
      // next is advanced before push_back because push_back may reallocate and leave f dangling.
      const Expr* c = &child(e, f.next++);
      stack.push_back({c, 0});  // f is not used past this point
      continue;
    }
    leave(e);
    stack.pop_back();
  }
}

// For callers that only need each node's result computed from its children's results.
template <class Leave>
void walk_postfix(const Expr& root, Leave leave) {
  walk(
      root, [](const Expr&) {}, [](const Expr&, size_t) {}, leave);
}

}  // namespace

// Moving children into a work list before a node dies means each node is freed with no children
// left, so destroying a very deep tree never recurses through nested destructors.
Expr::~Expr() {
  std::vector<ExprP> work;
  auto take_children = [&work](Expr& e) {
    if (e.a) work.push_back(std::move(e.a));
    if (e.b) work.push_back(std::move(e.b));
    for (ExprP& x : e.index) work.push_back(std::move(x));
    e.index.clear();
  };
  take_children(*this);
  while (!work.empty()) {
    ExprP n = std::move(work.back());
    work.pop_back();
    take_children(*n);
  }  // n goes here, childless
}

// Reading past the last token yields one shared default Token, so lookahead never indexes out of
// range.
const Token& ExprParser::peek(size_t ahead) const {
  static const Token end;
  return pos + ahead < toks.size() ? toks[pos + ahead] : end;
}

bool ExprParser::is_punct(const char* p, size_t ahead) const {
  const Token& t = peek(ahead);
  return t.kind == Tok::Punct && t.text == p;
}

// Only the first error of a parse reaches diag; failed then stays set and parse returns null
// however the remaining calls end.
void ExprParser::error(int col, const std::string& msg) {
  if (!failed) diag(col, msg);
  failed = true;
}

// Limits are measured only on a complete, error-free tree, and reported at its first token's
// column.
ExprP ExprParser::parse() {
  int col = peek().col;
  ExprP e = expression();
  if (e && !failed) check_engine_limits(*e, col);
  return failed ? nullptr : std::move(e);
}

ExprP ExprParser::too_deep(int col) {
  error(col, "expression nested deeper than " + std::to_string(kMaxNesting) + " levels");
  return nullptr;
}

// One more level of nesting (parentheses, an index, str() or num()) around an expression.
ExprP ExprParser::nested(int col) {
  // depth_ counts open levels; unary() also charges one level per prefix, so both share
  // kMaxNesting.
  if (depth_ >= kMaxNesting) return too_deep(col);
  ++depth_;
  ExprP e = expression();
  --depth_;
  return e;
}

// Scans kLevels in order and reports the match's level, a higher level binding tighter; a token
// that is not punctuation is never an operator.
const BinOp* ExprParser::binary_op(int& level) const {
  const Token& t = peek();
  if (t.kind != Tok::Punct) return nullptr;
  for (size_t l = 0; l < kLevels.size(); ++l)
    for (const BinOp& op : kLevels[l])
      if (t.text == op.tok) {
        level = static_cast<int>(l);
        return &op;
      }
  return nullptr;
}

// Operands and operators on two stacks (a chain of any length costs no recursion); an operator
// combines its operands once the next operator binds no tighter, so chains group to the left.
ExprP ExprParser::expression() {
  // Example a - b - c * d: after a, '-' is pushed; at the second '-' (same level) a - b is reduced
  // first, giving left grouping; '*' binds tighter, so nothing is reduced and c * d is formed at
  // the end, giving (a - b) - (c * d). reduce returns false once combine has failed.
  struct Pending {
    const BinOp* op;
    int level;
    int col;
  };
  std::vector<ExprP> operands;
  std::vector<Pending> ops;
  auto reduce = [&]() {
    Pending p = ops.back();
    ops.pop_back();
    ExprP right = std::move(operands.back());
    operands.pop_back();
    ExprP left = std::move(operands.back());
    operands.pop_back();
    operands.push_back(combine(*p.op, p.col, std::move(left), std::move(right)));
    return operands.back() != nullptr;
  };
  ExprP first = unary();
  if (!first) return nullptr;
  operands.push_back(std::move(first));
  int level = 0;
  while (const BinOp* op = binary_op(level)) {
    while (!ops.empty() && ops.back().level >= level)
      if (!reduce()) return nullptr;
    ops.push_back({op, level, peek().col});
    ++pos;
    ExprP right = unary();
    if (!right) return nullptr;
    operands.push_back(std::move(right));
  }
  while (!ops.empty())
    if (!reduce()) return nullptr;
  return std::move(operands.back());
}

// Both sides must be texts or both numbers; texts take only +, == and !=, and %, &, |, ^ refuse
// any real operand. + - * / yield text, real or int, while comparisons and logic yield Int;
// has_real still records a real operand, so 1.5 < 2 is Int yet folds in the real domain.
ExprP ExprParser::combine(const BinOp& op, int col, ExprP left, ExprP right) {
  auto e = std::make_unique<Expr>();
  e->k = Expr::K::Binary;
  e->col = col;
  e->op = op.code;
  e->has_real = left->has_real || right->has_real;
  bool lt = left->type == VType::Text, rt = right->type == VType::Text;
  if (lt != rt) {
    error(col, std::string("operator ") + op.tok + " mixes text and number (use str() or num())");
    return nullptr;
  }
  uint8_t c = op.code;
  if (lt && c != cf::kExAdd && c != cf::kExEq && c != cf::kExNe) {
    error(col, std::string("operator ") + op.tok + " does not apply to texts");
    return nullptr;
  }
  if ((c == cf::kExMod || c == cf::kExBitAnd || c == cf::kExBitOr || c == cf::kExBitXor) &&
      e->has_real) {
    error(col, std::string("operator ") + op.tok + " needs integer operands");
    return nullptr;
  }
  if (c == cf::kExAdd || c == cf::kExSub || c == cf::kExMul || c == cf::kExDiv)
    e->type = lt ? VType::Text : (e->has_real ? VType::Real : VType::Int);
  else
    e->type = VType::Int;
  e->a = std::move(left);
  e->b = std::move(right);
  return e;
}

// Prefix operators are gathered first and applied from the innermost out, without recursion.
ExprP ExprParser::unary() {
  // For -!x the prefixes are [-, !]; ! is applied to x first, then -. Each prefix counts as one
  // nesting level.
  struct Prefix {
    int col;
    bool neg;
  };
  std::vector<Prefix> prefixes;
  for (;;) {
    const Token& t = peek();
    bool op = (t.kind == Tok::Punct && (t.text == "-" || t.text == "!")) ||
              (t.kind == Tok::Ident && t.text == "not");
    if (!op) break;
    if (depth_ + static_cast<int>(prefixes.size()) >= kMaxNesting) return too_deep(t.col);
    prefixes.push_back({t.col, t.text == "-"});
    ++pos;
  }
  depth_ += static_cast<int>(prefixes.size());
  ExprP a = primary();
  depth_ -= static_cast<int>(prefixes.size());
  for (size_t k = prefixes.size(); a && k-- > 0;)
    a = apply_prefix(prefixes[k].col, prefixes[k].neg, std::move(a));
  return a;
}

// Negating an int or real literal folds into it, and since parentheses return their inner node,
// -(5) also becomes the literal -5; other operands get a Unary node typed like the operand for -
// and Int for not.
ExprP ExprParser::apply_prefix(int col, bool neg, ExprP a) {
  if (a->type == VType::Text) {
    error(col, neg ? "cannot negate a text" : "logical not needs a number");
    return nullptr;
  }
  // Fold the sign into a literal so that -5 is the literal -5.
  if (neg && a->k == Expr::K::Int) {
    a->i = wrap_neg(a->i);
    a->col = col;
    return a;
  }
  if (neg && a->k == Expr::K::Real) {
    a->r = -a->r;
    a->col = col;
    return a;
  }
  auto e = std::make_unique<Expr>();
  e->k = Expr::K::Unary;
  e->col = col;
  e->op = neg ? uint8_t{cf::kExNeg} : kNot;
  e->type = neg ? a->type : VType::Int;
  e->has_real = a->has_real;
  e->a = std::move(a);
  return e;
}

ExprP ExprParser::primary() {
  const Token t = peek();
  auto e = std::make_unique<Expr>();
  e->col = t.col;
  switch (t.kind) {
    case Tok::Int:
      ++pos;
      // pos has already moved past the literal, so toks[pos - 2] is the token before it: a literal
      // above INT64_MAX passes only right after '-', as in -9223372036854775808.
      if (t.ival > 9223372036854775807ull && !(pos >= 2 && toks[pos - 2].text == "-")) {
        error(t.col, "integer literal out of range");
        return nullptr;
      }
      e->k = Expr::K::Int;
      e->i = static_cast<int64_t>(t.ival);
      return e;
    case Tok::Real:
      ++pos;
      e->k = Expr::K::Real;
      e->r = t.rval;
      e->type = VType::Real;
      e->has_real = true;
      return e;
    case Tok::String: {
      ++pos;
      std::string cp;
      // cp932_misfit gets the literal's 0-based offset in the line text and may move col to the
      // character that failed; an empty result falls back to a general message.
      if (!utf8_to_cp932(t.text, cp)) {
        int col = t.col;
        std::string what = cp932_misfit(line, static_cast<size_t>(t.col - 1), col);
        error(col, what.empty() ? "text literal has characters that CP932 cannot hold"
                                : "text literal: " + what);
        return nullptr;
      }
      // At most 4095 CP932 bytes, the same bound fold_text keeps when concatenating.
      if (cp.size() > 4095) {
        error(t.col, "text literal longer than 4095 bytes");
        return nullptr;
      }
      e->k = Expr::K::Text;
      e->s = std::move(cp);
      e->type = VType::Text;
      return e;
    }
    case Tok::SysVar:
      ++pos;
      return variable(t, 0);
    case Tok::Ident:
      // str and num are functions only when '(' follows; otherwise the word is parsed as a
      // variable name. str turns a number into text and num a text into Int, and each refuses the
      // other kind.
      if ((t.text == "str" || t.text == "num") && is_punct("(", 1)) {
        const int open = peek(1).col;
        pos += 2;
        ExprP a = nested(t.col);
        if (!a) return nullptr;
        if (!is_punct(")")) {
          unclosed(open);
          return nullptr;
        }
        ++pos;
        bool to_text = t.text == "str";
        if ((a->type == VType::Text) == to_text) {
          error(t.col, to_text ? "str() needs a number" : "num() needs a text");
          return nullptr;
        }
        e->k = Expr::K::Unary;
        e->op = to_text ? cf::kExToText : cf::kExToNumber;
        e->type = to_text ? VType::Text : VType::Int;
        e->has_real = a->has_real;
        e->a = std::move(a);
        return e;
      }
      ++pos;
      return variable(t, 0);
    case Tok::Punct:
      if (t.text == "(") {
        ++pos;
        ExprP a = nested(t.col);
        if (!a) return nullptr;
        if (!is_punct(")")) {
          unclosed(t.col);
          return nullptr;
        }
        ++pos;
        return a;
      }
      // & and ` make a kRefKind1 reference and # a kRefKind2 one; a reference may name an array
      // without indices, as variable() allows.
      if (t.text == "&" || t.text == "`" || t.text == "#") {
        ++pos;
        const Token v = peek();
        if (v.kind != Tok::Ident && v.kind != Tok::SysVar) {
          error(v.col, "variable expected after reference prefix " + t.text);
          return nullptr;
        }
        ++pos;
        return variable(v, t.text == "#" ? cf::kRefKind2 : cf::kRefKind1);
      }
      break;
    default:
      break;
  }
  error(t.col, t.kind == Tok::End ? "expression expected" : "unexpected '" + t.text + "'");
  return nullptr;
}

// At the end of the line, the parenthesis that is missing its ')' is the place to show.
void ExprParser::unclosed(int open_col) {
  if (peek().kind == Tok::End)
    error(open_col, "'(' is not closed");
  else
    error(peek().col, "')' expected");
}

// name[] is the whole array and skips index checks; otherwise every bracket group adds to one
// index list, so a[1][2] and a[1, 2] are the same. Under check_indices a user variable's index
// count must equal its dimensions, and an array without indices is accepted only as a reference;
// system variables are never checked.
ExprP ExprParser::variable(const Token& t, uint8_t ref) {
  bool system = t.kind == Tok::SysVar;
  const VarInfo* v = lookup(t.text, system);
  if (!v) {
    error(t.col, std::string("unknown ") + (system ? "system variable $" : "variable ") + t.text +
                     (suggest ? suggest(t.text, system) : std::string()));
    return nullptr;
  }
  auto e = std::make_unique<Expr>();
  e->k = Expr::K::Var;
  e->col = t.col;
  e->var = v;
  e->ref = ref;
  e->type = v->type;
  e->has_real = v->type == VType::Real;
  if (is_punct("[") && is_punct("]", 1)) {
    pos += 2;
    e->whole = true;
    return e;
  }
  while (is_punct("[")) {
    int open_col = peek().col;
    ++pos;
    e->indexed = true;
    for (;;) {
      ExprP ix = nested(open_col);
      if (!ix) return nullptr;
      if (ix->type == VType::Text) {
        error(ix->col, "an index must be a number");
        return nullptr;
      }
      e->index.push_back(std::move(ix));
      if (is_punct(",")) {
        ++pos;
        continue;
      }
      break;
    }
    if (!is_punct("]")) {
      error(peek().col, "']' expected");
      return nullptr;
    }
    ++pos;
  }
  if (check_indices && !v->system) {
    size_t want = v->dims.size();
    if (e->indexed && e->index.size() != want) {
      error(t.col, "variable " + v->name + " has " + std::to_string(want) + " dimension(s), " +
                       std::to_string(e->index.size()) + " index(es) given");
      return nullptr;
    }
    if (!e->indexed && want > 0 && !ref) {
      error(t.col, "array " + v->name + " needs " + std::to_string(want) + " index(es) (write " +
                       v->name + "[] for the whole array)");
      return nullptr;
    }
  }
  return e;
}

// Picks the narrowest signed width that holds v: 100 takes one byte, 300 two (2C 01), 70000 four,
// anything else eight.
std::string int_literal_code(int64_t v) {
  std::string out;
  if (v >= -128 && v <= 127)
    put_record(out, cf::kExInt8, le_bytes(static_cast<uint64_t>(v), 1));
  else if (v >= -32768 && v <= 32767)
    put_record(out, cf::kExInt16, le_bytes(static_cast<uint64_t>(v), 2));
  else if (v >= INT32_MIN && v <= INT32_MAX)
    put_record(out, cf::kExInt32, le_bytes(static_cast<uint64_t>(v), 4));
  else
    put_record(out, cf::kExInt64, le_bytes(static_cast<uint64_t>(v), 8));
  return out;
}

// The double's bit pattern, copied byte for byte and written low byte first.
std::string real_literal_code(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string out;
  put_record(out, cf::kExReal, le_bytes(bits, 8));
  return out;
}

// A text containing a double quote cannot use '"', so the delimiter becomes the next candidate,
// the single quote. Backslashes in the body are doubled; if every candidate occurs, the first
// unused ASCII code from 1 to 127 other than backslash is taken.
std::string text_literal_code(const std::string& s) {
  // Single-byte characters of the text (second bytes of double-byte characters are skipped by the
  // engine's scanner, so they may equal the delimiter).
  bool used[128] = {};
  std::string body;
  for (size_t i = 0; i < s.size();) {
    size_t n = cp932_char_len(s, i);
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (n == 1 && c < 128) used[c] = true;
    if (n == 1 && c == '\\')
      body += "\\\\";
    else
      body.append(s, i, n);
    i += n;
  }
  const char* candidates = "\"'|~^!#$%&*+,-./:;<=>?@_`{}[]()";
  char delim = 0;
  for (const char* p = candidates; *p && !delim; ++p)
    if (!used[static_cast<unsigned char>(*p)]) delim = *p;
  for (int c = 1; c < 128 && !delim; ++c)
    if (!used[c] && c != '\\') delim = static_cast<char>(c);
  std::string operand;
  operand += delim;
  operand += body;
  operand += delim;
  std::string out;
  put_record(out, cf::kExText, operand);
  return out;
}

// Leaves and variables are written on entry and operators on leaving: a[i + 1, 2] becomes
// IndexOpen a, Var i, Int8 1, Add, Comma, Int8 2, IndexClose, and not x becomes Var x, Int8 0, Eq.
// Raw nodes hold finished byte code copied as is.
void gen_expr(const Expr& root, std::string& out) {
  auto enter = [&out](const Expr& e) {
    switch (e.k) {
      case Expr::K::Int:
        out += int_literal_code(e.i);
        return;
      case Expr::K::Real:
        out += real_literal_code(e.r);
        return;
      case Expr::K::Text:
        out += text_literal_code(e.s);
        return;
      case Expr::K::Raw:
        out += e.s;
        return;
      case Expr::K::Var: {
        // The operand is the reference kind byte followed by the variable's number in two bytes.
        std::string operand;
        operand += static_cast<char>(e.ref);
        operand += le_bytes(static_cast<uint64_t>(e.var->number), 2);
        put_record(out,
                   e.whole     ? cf::kExWholeVar
                   : e.indexed ? cf::kExIndexOpen
                               : cf::kExVar,
                   operand);
        return;
      }
      default:
        return;
    }
  };
  auto between = [&out](const Expr& e, size_t) {
    if (e.k == Expr::K::Var) put_record(out, cf::kExComma, {});
  };
  auto leave = [&out](const Expr& e) {
    if (e.k == Expr::K::Var && e.indexed && !e.whole) {
      put_record(out, cf::kExIndexClose, {});
    } else if (e.k == Expr::K::Unary && e.op == kNot) {
      out += int_literal_code(0);
      put_record(out, cf::kExEq, {});
    } else if (e.k == Expr::K::Unary || e.k == Expr::K::Binary) {
      put_record(out, e.op, {});
    }
  };
  walk(root, enter, between, leave);
}

// Chooses among four selectors by whether the result is text and whether any real took part.
uint8_t selector_for(const Expr& e) {
  if (e.type == VType::Text) return e.has_real ? cf::kSelTextReal : cf::kSelTextInt;
  return e.has_real ? cf::kSelReal : cf::kSelInt;
}

// The evaluator's stack and text slots as it runs the byte code of e, and its open index lists.
void ExprParser::check_engine_limits(const Expr& root, int col) {
  struct Need {
    int stack = 1;  // entries in use at the deepest point
    int texts = 0;  // text slots taken
    int lists = 0;  // index lists open at once
  };
  std::vector<Need> needs;
  walk_postfix(root, [&needs](const Expr& e) {
    Need n;
    size_t count = child_count(e);
    // The children's results are the last count entries of needs, in child order; they are
    // replaced by this node's.
    const Need* c = needs.data() + needs.size() - count;
    if (e.k == Expr::K::Var) {
      // The list's opening entry and the finished indices stay below each index.
      for (size_t k = 0; k < count; ++k) {
        n.stack = std::max(n.stack, 1 + static_cast<int>(k) + c[k].stack);
        n.texts += c[k].texts;
        n.lists = std::max(n.lists, c[k].lists);
      }
      if (e.indexed && !e.whole) ++n.lists;
      // Each text literal, text variable read by value and str() takes a slot, and slots add up
      // over the whole expression.
      if (e.type == VType::Text && e.ref == 0 && !e.whole) ++n.texts;
    } else if (e.k == Expr::K::Text) {
      n.texts = 1;
    } else if (e.k == Expr::K::Unary) {
      n = c[0];
      if (e.op == kNot) n.stack = std::max(n.stack, 2);
      if (e.op == cf::kExToText) ++n.texts;
    } else if (e.k == Expr::K::Binary) {
      n.stack = std::max(c[0].stack, 1 + c[1].stack);
      n.texts = c[0].texts + c[1].texts;
      n.lists = std::max(c[0].lists, c[1].lists);
    }
    needs.resize(needs.size() - count);
    needs.push_back(n);
  });
  const Need& n = needs.back();
  if (n.stack > kEvalStack)
    error(col, "expression needs more than " + std::to_string(kEvalStack) +
                   " evaluation stack entries (split it up)");
  else if (n.texts > kEvalTextSlots)
    error(col,
          "expression has more than " + std::to_string(kEvalTextSlots) + " texts (split it up)");
  else if (n.lists > kEvalIndexDepth)
    error(col, "indexes nested deeper than " + std::to_string(kEvalIndexDepth) + " levels");
}

namespace {

using MaybeValue = std::optional<ConstValue>;

// Concatenation keeps the left text unchanged when the joined length would reach 4096. Any other
// operator is handled as == or != (combine allows no others), giving 1 or 0, as a double in the
// real domain.
MaybeValue fold_text(uint8_t op, const std::string& x, const std::string& y, bool real) {
  if (op == cf::kExAdd) return x.size() + y.size() < 4096 ? x + y : x;
  bool eq = x == y;
  int64_t r = (op == cf::kExEq) == eq ? 1 : 0;
  return real ? ConstValue(static_cast<double>(r)) : ConstValue(r);
}

// Ordering goes through ops::compare and the t_ tests; operators with no real case, such as % when
// an int expression is folded in the real domain for a real variable, go to ops::r_keep.
MaybeValue fold_real(uint8_t op, double x, double y) {
  const int cmp = ops::compare(x, y);
  switch (op) {
    case cf::kExAdd:
      return ops::r_add(x, y);
    case cf::kExSub:
      return ops::r_sub(x, y);
    case cf::kExMul:
      return ops::r_mul(x, y);
    case cf::kExDiv:
      return ops::r_div(x, y);
    case cf::kExEq:
      return x == y ? 1.0 : 0.0;
    case cf::kExNe:
      return x != y ? 1.0 : 0.0;
    case cf::kExGt:
      return ops::t_gt(cmp) ? 1.0 : 0.0;
    case cf::kExLt:
      return ops::t_lt(cmp) ? 1.0 : 0.0;
    case cf::kExGe:
      return ops::t_ge(cmp) ? 1.0 : 0.0;
    case cf::kExLe:
      return ops::t_le(cmp) ? 1.0 : 0.0;
    case cf::kExLogAnd:
      return (x != 0 && y != 0) ? 1.0 : 0.0;
    case cf::kExLogOr:
      return (x != 0 || y != 0) ? 1.0 : 0.0;
    default:
      return ops::r_keep(x, y);
  }
}

// Any other code gives no constant.
MaybeValue fold_int(uint8_t op, int64_t x, int64_t y) {
  const int cmp = ops::compare(x, y);
  switch (op) {
    case cf::kExAdd:
      return ops::i_add(x, y);
    case cf::kExSub:
      return ops::i_sub(x, y);
    case cf::kExMul:
      return ops::i_mul(x, y);
    case cf::kExDiv:
      return ops::i_div(x, y);
    case cf::kExMod:
      return ops::i_mod(x, y);
    case cf::kExEq:
      return int64_t{x == y};
    case cf::kExNe:
      return int64_t{x != y};
    case cf::kExGt:
      return int64_t{ops::t_gt(cmp)};
    case cf::kExLt:
      return int64_t{ops::t_lt(cmp)};
    case cf::kExGe:
      return int64_t{ops::t_ge(cmp)};
    case cf::kExLe:
      return int64_t{ops::t_le(cmp)};
    case cf::kExLogAnd:
      return int64_t{x != 0 && y != 0};
    case cf::kExLogOr:
      return int64_t{x != 0 || y != 0};
    case cf::kExBitAnd:
      return ops::i_and(x, y);
    case cf::kExBitOr:
      return ops::i_or(x, y);
    case cf::kExBitXor:
      return ops::i_xor(x, y);
    default:
      return std::nullopt;
  }
}

// Leaves were already converted to the domain, so both values hold double when real and int64_t
// otherwise; combine ensures both are texts or neither. A non-constant side makes the node
// non-constant.
MaybeValue fold_binary(uint8_t op, const MaybeValue& a, const MaybeValue& b, bool real) {
  if (!a || !b) return std::nullopt;
  if (std::holds_alternative<std::string>(*a))
    return fold_text(op, std::get<std::string>(*a), std::get<std::string>(*b), real);
  if (real) return fold_real(op, std::get<double>(*a), std::get<double>(*b));
  return fold_int(op, std::get<int64_t>(*a), std::get<int64_t>(*b));
}

// str() of a real uses %f, so 2.5 becomes "2.500000"; num() is never folded, which leaves any
// expression containing it non-constant.
MaybeValue fold_unary(uint8_t op, const MaybeValue& a, bool real) {
  if (!a) return std::nullopt;
  if (op == cf::kExNeg)
    return real ? ConstValue(-std::get<double>(*a)) : ConstValue(wrap_neg(std::get<int64_t>(*a)));
  if (op == kNot)
    return real ? ConstValue(std::get<double>(*a) == 0 ? 1.0 : 0.0)
                : ConstValue(int64_t{std::get<int64_t>(*a) == 0});
  if (op == cf::kExToText) {
    char buf[512];
    if (real)
      std::snprintf(buf, sizeof buf, "%f", std::get<double>(*a));
    else
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::get<int64_t>(*a)));
    return std::string(buf);
  }
  return std::nullopt;  // text to number: left to the engine's rules
}

}  // namespace

// The domain follows has_real, so 1 + 2.5 folds to 3.5 and 1 < 2.5 folds to 1.0 although its type
// is Int.
std::optional<ConstValue> const_eval(const Expr& root) {
  return const_eval_in(root, root.has_real);
}

// Values are folded on a stack in postfix order. In the real domain integer literals become
// doubles; otherwise real literals go through real_to_int64. Variables and raw code give no value,
// and that gap spreads to every node above them.
std::optional<ConstValue> const_eval_in(const Expr& root, bool real) {
  std::vector<MaybeValue> values;
  walk_postfix(root, [&values, real](const Expr& e) {
    size_t count = child_count(e);
    MaybeValue v;
    if (e.k == Expr::K::Int)
      v = real ? ConstValue(static_cast<double>(e.i)) : ConstValue(e.i);
    else if (e.k == Expr::K::Real)
      v = real ? ConstValue(e.r) : ConstValue(real_to_int64(e.r));
    else if (e.k == Expr::K::Text)
      v = e.s;
    else if (e.k == Expr::K::Unary)
      v = fold_unary(e.op, values.back(), real);
    else if (e.k == Expr::K::Binary)
      v = fold_binary(e.op, values[values.size() - 2], values.back(), real);
    values.resize(values.size() - count);
    values.push_back(std::move(v));
  });
  return std::move(values.back());
}

}  // namespace zv::zvcom
