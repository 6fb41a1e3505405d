// Pass 1: variable declarations and label names; name lookup and the expression helpers both
// passes use.
#include "compiler_parts.h"

#include "command_table.h"
#include "common/cp932.h"
#include "common/wrap.h"
#include "suggest.h"

#include <algorithm>

namespace zv::zvcom {

// System names made only of digits are found by number, so "12" and "012" both give id 12, while
// four or more digits become id 1000 and std::stoi never sees a long string; other system names
// are matched in lower case. Plain names look in the current file's locals first, so a local hides
// a global of the same name, and locals are skipped when file_ has no table.
const VarInfo* Compiler::lookup(const std::string& name, bool system) const {
  if (system) {
    bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      int id = name.size() <= 3 ? std::stoi(name) : 1000;
      auto it = system_by_id_.find(id);
      return it == system_by_id_.end() ? nullptr : it->second;
    }
    auto it = system_by_name_.find(lower(name));
    return it == system_by_name_.end() ? nullptr : it->second;
  }
  if (file_ < static_cast<int>(locals_.size())) {
    auto it = locals_[file_].find(name);
    if (it != locals_[file_].end()) return it->second;
  }
  auto it = globals_.find(name);
  return it == globals_.end() ? nullptr : it->second;
}

// Candidates come from the same tables lookup searches and are sorted before did_you_mean picks;
// for system variables both the name and the candidates carry the '$' so they compare alike.
std::string Compiler::suggest_variable(const std::string& name, bool system) const {
  std::vector<std::string> names;
  if (system) {
    // System variables are compared and shown with their '$'.
    for (const auto& [n, v] : system_by_name_) names.push_back("$" + n);
  } else {
    if (file_ < static_cast<int>(locals_.size()))
      for (const auto& [n, v] : locals_[file_]) names.push_back(n);
    for (const auto& [n, v] : globals_) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return did_you_mean(system ? "$" + name : name, names);
}

// Candidates are every command except those whose name begins with "UNUSED_" (compare gives 0 only
// when the first seven characters match), the statement keywords, and global variable names;
// locals are not offered.
std::string Compiler::suggest_statement(const std::string& word) const {
  std::vector<std::string> names;
  for (const CommandSpec& c : command_specs())
    if (c.name.compare(0, 7, "UNUSED_") != 0) names.push_back(c.name);
  for (const char* w : {"if", "elif", "else", "end", "while", "loop", "goto", "wait", "call",
                        "return", "break", "continue", "label", "include", "int", "real", "text"})
    names.emplace_back(w);
  for (const auto& [n, v] : globals_) names.push_back(n);
  return did_you_mean(word, names);
}

// Label names are kept as CP932 bytes, so each is converted back to UTF-8 to compare with the name
// as written.
std::string Compiler::suggest_label(const std::string& name) const {
  std::vector<std::string> names;
  for (const auto& [n, line] : label_lines_) names.push_back(cp932_to_utf8(n));
  std::sort(names.begin(), names.end());
  return did_you_mean(name, names);
}

// Wires an ExprParser to this compiler's lookup, error reporting on ln and variable suggestions,
// then writes the parser's position back to pos even when parsing failed; returns null after an
// error.
ExprP Compiler::parse_expr(const Line& ln, const std::vector<Token>& toks, size_t& pos,
                           bool check_indices) {
  ExprParser p(
      toks, pos, [this](const std::string& n, bool s) { return lookup(n, s); },
      [this, &ln](int col, const std::string& m) { error(ln, col, m); });
  p.check_indices = check_indices;
  p.suggest = [this](const std::string& n, bool s) { return suggest_variable(n, s); };
  p.line = ln.text;
  ExprP e = p.parse();
  pos = p.pos;
  return e;
}

// The column is taken before parsing moves pos, and is 1 when no token is left. A parse error was
// already reported by the parser; a value that is not constant or not an integer, such as 2.0 or a
// text, gets one message here.
std::optional<int64_t> Compiler::const_int(const Line& ln, const std::vector<Token>& toks,
                                           size_t& pos) {
  int col = pos < toks.size() ? toks[pos].col : 1;
  ExprP e = parse_expr(ln, toks, pos);
  if (!e) return std::nullopt;
  auto v = const_eval(*e);
  if (!v || !std::holds_alternative<int64_t>(*v)) {
    error(ln, col, "an integer constant is needed here");
    return std::nullopt;
  }
  return std::get<int64_t>(*v);
}

// Only the first leftover token is reported; no tokens left means no error.
void Compiler::expect_end(const Line& ln, const std::vector<Token>& toks, size_t pos) {
  if (pos < toks.size()) error(ln, toks[pos].col, "unexpected '" + toks[pos].text + "'");
}

// Words that begin or shape a declaration; declare_line refuses them as variable names.
bool is_decl_word(const std::string& w) {
  return w == "int" || w == "real" || w == "text" || w == "global" || w == "local" || w == "keep" ||
         w == "class";
}

// Reads [global|local|keep] [class 1-4] int|real|text name[dims] [= constant] {, name ...}; scope
// defaults to global and class to 1, local names go into locals_[file] and global and keep names
// into globals_. Each name takes the next number from next_var_. The first error ends the line,
// but names declared before it on that line stay declared. toks must be non-empty and locals_ must
// have an entry for file.
void Compiler::declare_line(const Line& ln, const std::vector<Token>& toks, int file) {
  size_t pos = 0;
  uint8_t scope = cf::kScopeGlobal;
  uint8_t var_class = 1;
  if (toks[pos].text == "global" || toks[pos].text == "local" || toks[pos].text == "keep") {
    scope = toks[pos].text == "global"  ? cf::kScopeGlobal
            : toks[pos].text == "local" ? cf::kScopeFile
                                        : cf::kScopeGlobal2;
    ++pos;
  }
  if (pos < toks.size() && toks[pos].text == "class") {
    ++pos;
    if (pos >= toks.size() || toks[pos].kind != Tok::Int || toks[pos].ival < 1 ||
        toks[pos].ival > 4) {
      error(ln, pos < toks.size() ? toks[pos].col : 1, "class must be 1, 2, 3 or 4");
      return;
    }
    var_class = static_cast<uint8_t>(toks[pos++].ival);
  }
  if (pos >= toks.size() || toks[pos].kind != Tok::Ident ||
      (toks[pos].text != "int" && toks[pos].text != "real" && toks[pos].text != "text")) {
    error(ln, pos < toks.size() ? toks[pos].col : 1, "int, real or text expected");
    return;
  }
  VType type = toks[pos].text == "int"    ? VType::Int
               : toks[pos].text == "real" ? VType::Real
                                          : VType::Text;
  ++pos;
  for (;;) {
    if (pos >= toks.size() || toks[pos].kind != Tok::Ident) {
      error(ln, pos < toks.size() ? toks[pos].col : 1, "variable name expected");
      return;
    }
    const Token& nt = toks[pos++];
    if (is_decl_word(nt.text) || find_command(nt.text) >= 0 || nt.text == "str" ||
        nt.text == "num" || nt.text == "not") {
      error(ln, nt.col, "'" + nt.text + "' is a reserved word");
      return;
    }
    auto& table = scope == cf::kScopeFile ? locals_[file] : globals_;
    if (table.count(nt.text)) {
      error(ln, nt.col, "variable " + nt.text + " is already declared");
      return;
    }
    std::vector<uint32_t> dims;
    uint64_t elements = 1;
    // Each [N] must be a constant 1 to 4000000, and the product is checked after all brackets:
    // a[2000][3000] has valid sizes but 6000000 elements and is refused below.
    while (pos < toks.size() && toks[pos].text == "[") {
      ++pos;
      auto v = const_int(ln, toks, pos);
      if (!v) return;
      if (*v < 1 || *v > 4000000) {
        error(ln, toks[pos - 1].col, "dimension size must be 1 to 4000000");
        return;
      }
      dims.push_back(static_cast<uint32_t>(*v));
      elements *= static_cast<uint64_t>(*v);
      if (pos >= toks.size() || toks[pos].text != "]") {
        error(ln, pos < toks.size() ? toks[pos].col : 1, "']' expected");
        return;
      }
      ++pos;
    }
    if (dims.size() > cf::kMaxDims) {
      error(ln, nt.col, "at most 8 dimensions");
      return;
    }
    if (elements > 4000000) {
      error(ln, nt.col, "more than 4000000 elements");
      return;
    }
    // Numbers are stored in 16 bits, so 65535 is the last one handed out.
    if (next_var_ > 65535) {
      error(ln, nt.col, "too many variables (numbers end at 65535)");
      return;
    }
    cf::VariableDef d;
    d.scope = scope;
    d.var_class = var_class;
    d.file = static_cast<uint16_t>(scope == cf::kScopeFile ? file : 0);
    d.number = static_cast<uint16_t>(next_var_);
    d.type = static_cast<uint8_t>(type);
    d.dims = dims;
    // Every variable gets a text initial value record, the empty text unless a text initializer
    // replaces it; int_init and real_init keep their defaults when there is none.
    d.text_init = text_literal_code("");
    if (pos < toks.size() && toks[pos].text == "=") {
      ++pos;
      int col = pos < toks.size() ? toks[pos].col : 1;
      ExprP e = parse_expr(ln, toks, pos);
      if (!e) return;
      // Computed as an assignment would be: real variables in the real domain.
      auto v = type == VType::Real ? const_eval_in(*e, true) : const_eval(*e);
      if (!v) {
        error(ln, col, "an initial value must be a constant");
        return;
      }
      // Texts and numbers cannot cross, but int and real may: an int variable takes a real value
      // through real_to_int64, and a real variable takes an int cast to double.
      if ((type == VType::Text) != std::holds_alternative<std::string>(*v)) {
        error(ln, col, "initial value does not match the variable's type");
        return;
      }
      if (type == VType::Text)
        d.text_init = text_literal_code(std::get<std::string>(*v));
      else if (type == VType::Int)
        d.int_init = std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v)
                                                         : real_to_int64(std::get<double>(*v));
      else
        d.real_init = std::holds_alternative<double>(*v)
                          ? std::get<double>(*v)
                          : static_cast<double>(std::get<int64_t>(*v));
    }
    // The table stores a pointer to the element just added, so vars_ must keep its elements in
    // place as it grows; var_defs_ grows alongside in number order.
    vars_.push_back({nt.text, next_var_++, type, dims, false});
    table[nt.text] = &vars_.back();
    var_defs_.push_back(std::move(d));
    if (pos < toks.size() && toks[pos].text == ",") {
      ++pos;
      continue;
    }
    break;
  }
  expect_end(ln, toks, pos);
}

// Accepts an identifier or quoted string whose CP932 form is 1 to kMaxLabelName bytes; a failed
// conversion also yields nullopt.
std::optional<std::string> label_name(const Token& t) {
  if (t.kind != Tok::Ident && t.kind != Tok::String) return std::nullopt;
  std::string cp;
  if (!utf8_to_cp932(t.text, cp) || cp.empty() || cp.size() > cf::kMaxLabelName)
    return std::nullopt;
  return cp;
}

// The line must be exactly the keyword and one name. One table serves all files, keyed by CP932
// bytes, so a repeat anywhere is reported with the file and line of the first; the table keeps a
// pointer to ln, which must outlive it.
void Compiler::declare_label(const Line& ln, const std::vector<Token>& toks, int file) {
  if (toks.size() != 2) {
    error(ln, toks.size() > 2 ? toks[2].col : toks[0].col, "label needs exactly one name");
    return;
  }
  auto name = label_name(toks[1]);
  if (!name) {
    error(ln, toks[1].col, "bad label name (1 to 255 CP932 bytes)");
    return;
  }
  auto it = label_lines_.find(*name);
  if (it != label_lines_.end()) {
    error(ln, toks[1].col,
          "label " + toks[1].text + " already defined at " + *it->second->file + ":" +
              std::to_string(it->second->number));
    return;
  }
  label_lines_[*name] = &ln;
}

}  // namespace zv::zvcom
