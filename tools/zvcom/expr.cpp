#include "expr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/wrap.h"
#include "script/compiled_format.h"

namespace zv::zvcom {
namespace {

struct BinOp {
  const char* tok;
  uint8_t code;
};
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
constexpr uint8_t kNot = 'N';  // internal: logical not, emitted as "== 0"

void put_record(std::string& out, uint8_t code, std::string_view operand) {
  out += static_cast<char>(code);
  out += static_cast<char>(operand.size() & 0xFF);
  out += static_cast<char>((operand.size() >> 8) & 0xFF);
  out.append(operand);
}

std::string le_bytes(uint64_t v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}

}  // namespace

const Token& ExprParser::peek(size_t ahead) const {
  static const Token end;
  return pos + ahead < toks.size() ? toks[pos + ahead] : end;
}

bool ExprParser::is_punct(const char* p, size_t ahead) const {
  const Token& t = peek(ahead);
  return t.kind == Tok::Punct && t.text == p;
}

void ExprParser::error(int col, const std::string& msg) {
  if (!failed) diag(col, msg);
  failed = true;
}

ExprP ExprParser::parse() {
  ExprP e = binary(0);
  return failed ? nullptr : std::move(e);
}

ExprP ExprParser::binary(int level) {
  if (level == static_cast<int>(kLevels.size())) return unary();
  ExprP left = binary(level + 1);
  while (left) {
    const BinOp* found = nullptr;
    for (const BinOp& op : kLevels[level])
      if (is_punct(op.tok)) found = &op;
    if (!found) break;
    int col = peek().col;
    ++pos;
    ExprP right = binary(level + 1);
    if (!right) return nullptr;
    auto e = std::make_unique<Expr>();
    e->k = Expr::K::Binary;
    e->col = col;
    e->op = found->code;
    e->has_real = left->has_real || right->has_real;
    bool lt = left->type == VType::Text, rt = right->type == VType::Text;
    if (lt != rt) {
      error(col,
            std::string("operator ") + found->tok + " mixes text and number (use str() or num())");
      return nullptr;
    }
    if (lt && found->code != cf::kExAdd && found->code != cf::kExEq && found->code != cf::kExNe) {
      error(col, std::string("operator ") + found->tok + " does not apply to texts");
      return nullptr;
    }
    uint8_t c = found->code;
    if ((c == cf::kExMod || c == cf::kExBitAnd || c == cf::kExBitOr || c == cf::kExBitXor) &&
        e->has_real) {
      error(col, std::string("operator ") + found->tok + " needs integer operands");
      return nullptr;
    }
    if (c == cf::kExAdd || c == cf::kExSub || c == cf::kExMul || c == cf::kExDiv)
      e->type = lt ? VType::Text : (e->has_real ? VType::Real : VType::Int);
    else
      e->type = VType::Int;
    e->a = std::move(left);
    e->b = std::move(right);
    left = std::move(e);
  }
  return left;
}

ExprP ExprParser::unary() {
  const Token& t = peek();
  if (t.kind == Tok::Punct && (t.text == "-" || t.text == "!")) {
    int col = t.col;
    bool neg = t.text == "-";
    ++pos;
    ExprP a = unary();
    if (!a) return nullptr;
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
  if (t.kind == Tok::Ident && t.text == "not") {
    ++pos;
    ExprP a = unary();
    if (!a) return nullptr;
    if (a->type == VType::Text) {
      error(t.col, "logical not needs a number");
      return nullptr;
    }
    auto e = std::make_unique<Expr>();
    e->k = Expr::K::Unary;
    e->col = t.col;
    e->op = kNot;
    e->has_real = a->has_real;
    e->a = std::move(a);
    return e;
  }
  return primary();
}

ExprP ExprParser::primary() {
  const Token t = peek();
  auto e = std::make_unique<Expr>();
  e->col = t.col;
  switch (t.kind) {
    case Tok::Int:
      ++pos;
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
      if (!utf8_to_cp932(t.text, cp)) {
        error(t.col, "text literal has characters that CP932 cannot hold");
        return nullptr;
      }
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
      if ((t.text == "str" || t.text == "num") && is_punct("(", 1)) {
        pos += 2;
        ExprP a = binary(0);
        if (!a) return nullptr;
        if (!is_punct(")")) {
          error(peek().col, "')' expected");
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
        ExprP a = binary(0);
        if (!a) return nullptr;
        if (!is_punct(")")) {
          error(peek().col, "')' expected");
          return nullptr;
        }
        ++pos;
        return a;
      }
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

ExprP ExprParser::variable(const Token& t, uint8_t ref) {
  bool system = t.kind == Tok::SysVar;
  const VarInfo* v = lookup(t.text, system);
  if (!v) {
    error(t.col, std::string("unknown ") + (system ? "system variable $" : "variable ") + t.text);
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
    ++pos;
    e->indexed = true;
    for (;;) {
      ExprP ix = binary(0);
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

std::string real_literal_code(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string out;
  put_record(out, cf::kExReal, le_bytes(bits, 8));
  return out;
}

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

void gen_expr(const Expr& e, std::string& out) {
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
      std::string operand;
      operand += static_cast<char>(e.ref);
      operand += le_bytes(static_cast<uint64_t>(e.var->number), 2);
      if (e.whole) {
        put_record(out, cf::kExWholeVar, operand);
      } else if (e.indexed) {
        put_record(out, cf::kExIndexOpen, operand);
        for (size_t k = 0; k < e.index.size(); ++k) {
          if (k) put_record(out, cf::kExComma, {});
          gen_expr(*e.index[k], out);
        }
        put_record(out, cf::kExIndexClose, {});
      } else {
        put_record(out, cf::kExVar, operand);
      }
      return;
    }
    case Expr::K::Unary:
      gen_expr(*e.a, out);
      if (e.op == kNot) {
        out += int_literal_code(0);
        put_record(out, cf::kExEq, {});
      } else {
        put_record(out, e.op, {});
      }
      return;
    case Expr::K::Binary:
      gen_expr(*e.a, out);
      gen_expr(*e.b, out);
      put_record(out, e.op, {});
      return;
  }
}

uint8_t selector_for(const Expr& e) {
  if (e.type == VType::Text) return e.has_real ? cf::kSelTextReal : cf::kSelTextInt;
  return e.has_real ? cf::kSelReal : cf::kSelInt;
}

namespace {

std::optional<ConstValue> eval_in(const Expr& e, bool real);

std::optional<ConstValue> eval_binary(const Expr& e, bool real) {
  auto a = eval_in(*e.a, real), b = eval_in(*e.b, real);
  if (!a || !b) return std::nullopt;
  uint8_t op = e.op;
  if (std::holds_alternative<std::string>(*a)) {
    const std::string& x = std::get<std::string>(*a);
    const std::string& y = std::get<std::string>(*b);
    if (op == cf::kExAdd) return x.size() + y.size() < 4096 ? x + y : x;
    bool eq = x == y;
    int64_t r = (op == cf::kExEq) == eq ? 1 : 0;
    return real ? ConstValue(static_cast<double>(r)) : ConstValue(r);
  }
  if (real) {
    double x = std::get<double>(*a), y = std::get<double>(*b);
    switch (op) {
      case cf::kExAdd:
        return x + y;
      case cf::kExSub:
        return x - y;
      case cf::kExMul:
        return x * y;
      case cf::kExDiv:
        return y == 0 ? 0.0 : x / y;
      case cf::kExEq:
        return x == y ? 1.0 : 0.0;
      case cf::kExNe:
        return x != y ? 1.0 : 0.0;
      case cf::kExGt:
        return x > y ? 1.0 : 0.0;
      case cf::kExLt:
        return x < y ? 1.0 : 0.0;
      case cf::kExGe:
        return x >= y ? 1.0 : 0.0;
      case cf::kExLe:
        return x <= y ? 1.0 : 0.0;
      case cf::kExLogAnd:
        return (x != 0 && y != 0) ? 1.0 : 0.0;
      case cf::kExLogOr:
        return (x != 0 || y != 0) ? 1.0 : 0.0;
      default:
        return x;  // %, A, O, ^ drop the right operand in the real domain
    }
  }
  int64_t x = std::get<int64_t>(*a), y = std::get<int64_t>(*b);
  switch (op) {
    case cf::kExAdd:
      return wrap_add(x, y);
    case cf::kExSub:
      return wrap_sub(x, y);
    case cf::kExMul:
      return wrap_mul(x, y);
    case cf::kExDiv:
      return wrap_div(x, y, 0);
    case cf::kExMod:
      return wrap_rem(x, y, 0);
    case cf::kExEq:
      return int64_t{x == y};
    case cf::kExNe:
      return int64_t{x != y};
    case cf::kExGt:
      return int64_t{x > y};
    case cf::kExLt:
      return int64_t{x < y};
    case cf::kExGe:
      return int64_t{x >= y};
    case cf::kExLe:
      return int64_t{x <= y};
    case cf::kExLogAnd:
      return int64_t{x != 0 && y != 0};
    case cf::kExLogOr:
      return int64_t{x != 0 || y != 0};
    case cf::kExBitAnd:
      return x & y;
    case cf::kExBitOr:
      return x | y;
    case cf::kExBitXor:
      return x ^ y;
    default:
      return std::nullopt;
  }
}

std::optional<ConstValue> eval_in(const Expr& e, bool real) {
  switch (e.k) {
    case Expr::K::Int:
      return real ? ConstValue(static_cast<double>(e.i)) : ConstValue(e.i);
    case Expr::K::Real:
      return real ? ConstValue(e.r) : ConstValue(real_to_int64(e.r));
    case Expr::K::Text:
      return e.s;
    case Expr::K::Binary:
      return eval_binary(e, real);
    case Expr::K::Unary: {
      auto a = eval_in(*e.a, real);
      if (!a) return std::nullopt;
      if (e.op == cf::kExNeg)
        return real ? ConstValue(-std::get<double>(*a))
                    : ConstValue(wrap_neg(std::get<int64_t>(*a)));
      if (e.op == kNot)
        return real ? ConstValue(std::get<double>(*a) == 0 ? 1.0 : 0.0)
                    : ConstValue(int64_t{std::get<int64_t>(*a) == 0});
      if (e.op == cf::kExToText) {
        char buf[512];
        if (real)
          std::snprintf(buf, sizeof buf, "%f", std::get<double>(*a));
        else
          std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::get<int64_t>(*a)));
        return std::string(buf);
      }
      return std::nullopt;  // text to number: left to the engine's rules
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<ConstValue> const_eval(const Expr& e) {
  return eval_in(e, e.has_real);
}

}  // namespace zv::zvcom
