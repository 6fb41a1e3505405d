// Pass 2: instructions and their argument records, statements, commands, message text and the
// raw form.
#include "compiler_parts.h"

#include <algorithm>
#include <filesystem>

#include "command_table.h"
#include "common/cp932.h"
#include "suggest.h"

namespace zv::zvcom {
namespace {

// Maps an operator code 0..8 to its token, for example 3 to "*=". Codes above 8 give "?".
// assign_op does the reverse lookup.
const char* assign_op_token(uint8_t op) {
  static const char* const t[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  return op <= 8 ? t[op] : "?";
}

}  // namespace

// Appends one instruction record, along with its source line and source file index in parallel
// arrays, so all three stay the same length. The new instruction becomes st_.current, so any
// argument records for it must be added before the next emit.
int Compiler::emit(int code, const Line& ln, uint16_t word) {
  cf::InstrRecord r;
  r.code = static_cast<uint8_t>(code);
  r.param_word = word;
  st_.f.instrs.push_back(r);
  st_.f.lines.push_back(static_cast<uint32_t>(ln.number));
  st_.f.source_of.push_back(source_index(ln));
  st_.current = here() - 1;
  return st_.current;
}

// 0 for a line of the script file itself, else the line's included file in the source table.
uint16_t Compiler::source_index(const Line& ln) {
  // Lines of the script itself give 0. Every other file gets its 1-based position in the sources
  // table, which holds names in CP932. A file seen before reuses its number, so the first included
  // file is 1 and the next new one is 2.
  if (*ln.file == project_.scripts[file_]) return 0;
  std::string cp;
  utf8_to_cp932(*ln.file, cp);
  std::vector<std::string>& names = st_.f.sources;
  auto it = std::find(names.begin(), names.end(), cp);
  if (it != names.end()) return static_cast<uint16_t>(it - names.begin() + 1);
  // The table numbers files in 16 bits; past that a line could not name its file.
  if (names.size() >= 0xFFFF) {
    error(ln, 1, "too many included files in one script (at most 65535)");
    return 0;
  }
  names.push_back(cp);
  return static_cast<uint16_t>(names.size());
}

// Appends the expression bytes to the shared exprs pool and adds a record that points at them. For
// example, with 10 bytes already in the pool, a 3-byte argument gets offset 10 and length 3. It
// counts the record on the current instruction and returns its index.
int Compiler::arg(uint8_t id, uint8_t sel, uint8_t op, const std::string& bytes) {
  cf::ArgRecord a;
  a.id = id;
  a.selector = sel;
  a.op = op;
  a.length = static_cast<uint32_t>(bytes.size());
  a.offset = static_cast<uint32_t>(st_.f.exprs.size());
  st_.f.exprs.insert(st_.f.exprs.end(), bytes.begin(), bytes.end());
  st_.f.args.push_back(a);
  st_.f.instrs[st_.current].arg_count++;
  return static_cast<int>(st_.f.args.size()) - 1;
}

// A record that carries a jump target in its length field and no expression.
int Compiler::target_arg(uint8_t id) {
  // Unlike arg, it adds no bytes, and length and offset keep the record's defaults. The returned
  // index locates the record.
  cf::ArgRecord a;
  a.id = id;
  a.selector = 0;
  st_.f.args.push_back(a);
  st_.f.instrs[st_.current].arg_count++;
  return static_cast<int>(st_.f.args.size()) - 1;
}

// The selector is derived from the expression, so the record's selector always matches the bytes
// generated here.
int Compiler::expr_arg(uint8_t id, const Expr& e, uint8_t op) {
  std::string bytes;
  gen_expr(e, bytes);
  return arg(id, selector_for(e), op, bytes);
}

// Only punctuation tokens can match, so "==" or an identifier gives -1.
int assign_op(const Token& t) {
  if (t.kind != Tok::Punct) return -1;
  for (int i = 0; i <= 8; ++i)
    if (t.text == assign_op_token(static_cast<uint8_t>(i))) return i;
  return -1;
}

// Compiles one script's flattened lines. Per-script state is reset first. Lines starting with '>'
// form message blocks. Any other line closes an open block before its own statement, and so does a
// blank line. At the end, any block left open is closed at the last line, and every if, while or
// loop without an end is reported at its opening line.
void Compiler::compile_file(int file, const std::vector<Line>& lines) {
  file_ = file;
  st_ = ScriptState{};
  blocks_.clear();
  in_message_ = false;
  for (const Line& ln : lines) {
    size_t p = ln.text.find_first_not_of(" \t");
    if (p != std::string::npos && ln.text[p] == '>') {
      // in_message_ is passed before being set, so only the first line of a block lacks the
      // leading line feed.
      message_line(ln, in_message_);
      in_message_ = true;
      continue;
    }
    // TEXT_END goes before this line's own instruction, so it is attributed to the line that ends
    // the block.
    if (in_message_) end_message_block(ln);
    std::vector<Token> toks;
    int ec = 0;
    std::string msg;
    if (!lex_line(ln.text, toks, ec, msg)) {
      error(ln, ec, msg);
      continue;
    }
    if (toks.empty()) continue;
    statement(ln, toks);
  }
  if (in_message_ && !lines.empty()) end_message_block(lines.back());
  for (const Block& b : blocks_)
    error(*b.line, b.col,
          std::string(b.kind == BlockKind::If      ? "if"
                      : b.kind == BlockKind::While ? "while"
                                                   : "loop") +
              " without end");
}

void Compiler::statement(const Line& ln, std::vector<Token>& toks) {
  const Token& t = toks[0];
  if (t.kind == Tok::Ident) {
    const std::string& w = t.text;
    // In this pass, declarations emit nothing. A label emits only at the line pass 1 recorded for
    // its name, so duplicate definitions, already reported, emit nothing here.
    if (is_decl_word(w) || w == "label") {
      if (w == "label" && toks.size() == 2) {
        auto name = label_name(toks[1]);
        if (!name) return;
        auto it = label_lines_.find(*name);
        if (it == label_lines_.end() || it->second != &ln) return;  // reported in pass 1
        cf::LabelDef d;
        d.name = *name;
        d.instr = static_cast<uint32_t>(here());
        d.file = static_cast<uint16_t>(file_);
        // Loops and other open blocks around the label are counted separately.
        for (const Block& b : blocks_) (b.kind == BlockKind::Loop ? d.loop_depth : d.block_depth)++;
        labels_.push_back(d);
        emit(kCmdLabelMark, ln);
      }
      return;
    }
    if (w == "if" || w == "elif" || w == "else" || w == "end" || w == "while" || w == "loop" ||
        w == "goto" || w == "wait") {
      flow(ln, toks, w);
      return;
    }
    if (w == "call" || w == "return") {
      call_or_return(ln, toks, w == "call");
      return;
    }
    if (w == "break" || w == "continue") {
      break_continue(ln, toks, w == "break");
      return;
    }
    if (w == "raw") {
      raw(ln, toks);
      return;
    }
    // True when the second token starts an assignment, as in "x += 1" or "x[2] = 1", but not for
    // "==". A command name that is also a declared variable is then taken as an assignment.
    bool assign_next = toks.size() > 1 && toks[1].kind == Tok::Punct &&
                       (toks[1].text == "[" || toks[1].text.back() == '=') && toks[1].text != "==";
    int code = find_command(w);
    if (code >= 0 && !(assign_next && lookup(w, false))) {
      command(ln, toks, 1, code);
      return;
    }
  }
  // An identifier that is not a variable and is not followed by an assignment operator or "["
  // cannot start an assignment, so it is reported with a suggestion.
  if (t.kind == Tok::Ident && !lookup(t.text, false) &&
      (toks.size() == 1 || (assign_op(toks[1]) < 0 && toks[1].text != "["))) {
    error(ln, t.col, "unknown command " + t.text + suggest_statement(t.text));
    return;
  }
  if (t.kind == Tok::Ident || t.kind == Tok::SysVar) {
    assignment(ln, toks);
    return;
  }
  error(ln, t.col, "statement expected");
}

// Message text: literal pieces become TEXT_APPEND, {expression} pieces TEXT_VALUE; consecutive
// lines form one block joined by line feeds, closed by TEXT_END.
void Compiler::message_line(const Line& ln, bool continues) {
  // Skips the '>' and at most one space. So "> hi" gives "hi", and ">  hi" keeps one leading
  // space.
  size_t p = ln.text.find('>') + 1;
  if (p < ln.text.size() && ln.text[p] == ' ') ++p;
  std::string lit = continues ? "\n" : "";
  // Emits pending literal text as one TEXT_APPEND with CP932 bytes. The instruction is still
  // emitted after a conversion error. Nothing is emitted when no text is pending.
  auto flush = [&]() {
    if (lit.empty()) return;
    std::string cp;
    if (!utf8_to_cp932(lit, cp)) {
      int col = static_cast<int>(p) + 1;
      std::string what = cp932_misfit(ln.text, ln.text.find('>'), col);
      error(ln, col, what.empty() ? "text has characters that CP932 cannot hold" : what);
    }
    emit(kCmdTextAppend, ln);
    arg(0, cf::kSelTextInt, cf::kOpSet, cp);
    lit.clear();
  };
  const std::string& s = ln.text;
  while (p < s.size()) {
    // Doubled braces stand for one literal brace.
    if (s[p] == '{' && p + 1 < s.size() && s[p + 1] == '{') {
      lit += '{';
      p += 2;
    } else if (s[p] == '}' && p + 1 < s.size() && s[p + 1] == '}') {
      lit += '}';
      p += 2;
    } else if (s[p] == '{') {
      // The first '}' ends the expression, so an expression inside a message cannot contain '}'.
      size_t close = s.find('}', p);
      if (close == std::string::npos) {
        error(ln, static_cast<int>(p) + 1, "'{' without '}' in message text");
        return;
      }
      flush();
      // Leading spaces pad the expression so that token columns match the message line. For
      // example, a '{' at index 4 gives 5 spaces, and the expression's first character lands in
      // column 6 in both.
      std::string inner = std::string(p + 1, ' ') + s.substr(p + 1, close - p - 1);
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      if (!lex_line(inner, toks, ec, msg)) {
        error(ln, ec, msg);
        return;
      }
      size_t pos = 0;
      ExprP e = parse_expr(ln, toks, pos);
      if (!e) return;
      expect_end(ln, toks, pos);
      std::string bytes;
      gen_expr(*e, bytes);
      emit(kCmdTextValue, ln);
      // Text expressions use the same selector as literal text.
      uint8_t sel = e->type == VType::Text ? uint8_t{cf::kSelTextInt} : selector_for(*e);
      arg(0, sel, cf::kOpSet, bytes);
      p = close + 1;
    } else if (s[p] == '}') {
      error(ln, static_cast<int>(p) + 1, "'}' without '{' in message text (write }} for a brace)");
      return;
    } else {
      lit += s[p++];
    }
  }
  // On a continuation line with no text, the pending line feed alone is emitted.
  flush();
}

void Compiler::end_message_block(const Line& ln) {
  emit(kCmdTextEnd, ln);
  in_message_ = false;
}

// Checks only constant integer arguments; any other expression passes. Check codes 3..23 index
// kCheckRanges. Screen limits come from the project size, so width 640 allows 0..639, and a size
// of 0 removes the upper bound. A check code matched by no branch allows any value.
bool Compiler::check_range(const Line& ln, int col, int code, int id, const Expr& e) {
  const CommandSpec& c = command_specs()[code];
  uint8_t check = c.args[id].check;
  auto v = const_eval(e);
  if (!v || !std::holds_alternative<int64_t>(*v)) return true;
  int64_t x = std::get<int64_t>(*v);
  int64_t lo = INT64_MIN, hi = INT64_MAX;
  if (check == cf::kCheckNonNegative)
    lo = 0;
  else if (check == cf::kCheckPositive)
    lo = 1;
  else if (check >= 3 && check <= 23) {
    lo = cf::kCheckRanges[check - 3].min;
    hi = cf::kCheckRanges[check - 3].max;
  } else if (check == cf::kCheckColourOrMinus1) {
    lo = -1;
    hi = 0xFFFFFF;
  } else if (check == cf::kCheckColour) {
    lo = 0;
    hi = 0xFFFFFF;
  } else if (check == cf::kCheckScreenX) {
    lo = 0;
    hi = project_.config.width > 0 ? project_.config.width - 1 : INT64_MAX;
  } else if (check == cf::kCheckScreenY) {
    lo = 0;
    hi = project_.config.height > 0 ? project_.config.height - 1 : INT64_MAX;
  } else if (check == cf::kCheckWindowIndex) {
    lo = 0;
    hi = 3;
  }
  if (x < lo || x > hi) {
    std::string range = hi == INT64_MAX ? ">= " + std::to_string(lo)
                                        : std::to_string(lo) + " to " + std::to_string(hi);
    error(ln, col,
          "argument " + c.args[id].name + " of " + c.name + ": " + std::to_string(x) +
              " is outside " + range);
    return false;
  }
  return true;
}

// Parses name or name op expression pairs, where commas are optional. Each argument is checked by
// name, duplicates, role, type, range and file. Any error returns before emit, so a bad line
// leaves no partial instruction. Argument records follow the order given on the line.
void Compiler::command(const Line& ln, const std::vector<Token>& toks, size_t pos, int code) {
  const CommandSpec& def = command_specs()[code];
  struct Given {
    int id;
    uint8_t op;
    ExprP e;
    int col;
  };
  std::vector<Given> given;
  std::set<int> seen;
  while (pos < toks.size()) {
    if (toks[pos].text == "," && toks[pos].kind == Tok::Punct) {
      ++pos;
      continue;
    }
    const Token& nt = toks[pos];
    if (nt.kind != Tok::Ident) {
      error(ln, nt.col, "argument name expected");
      return;
    }
    int id = find_argument(code, nt.text);
    if (id < 0) {
      std::vector<std::string> names;
      for (const ArgSpec& a : def.args)
        if (a.role != ArgRole::Internal) names.push_back(a.name);
      // Suggestions are drawn only from arguments the script may name.
      std::string hint = names.empty() ? " (it takes none)" : did_you_mean(nt.text, names);
      if (hint.empty()) hint = " (its arguments are listed in docs/commands.md)";
      error(ln, nt.col, def.name + " has no argument " + nt.text + hint);
      return;
    }
    if (!seen.insert(id).second) {
      error(ln, nt.col, "argument " + nt.text + " given twice");
      return;
    }
    ++pos;
    Given g{id, cf::kOpSet, nullptr, nt.col};
    // A name not followed by an assignment operator takes the value 1 with kOpSet.
    int op = pos < toks.size() ? assign_op(toks[pos]) : -1;
    if (op < 0) {
      // A bare name gives the value 1 (for arguments whose presence is what counts).
      g.e = std::make_unique<Expr>();
      g.e->k = Expr::K::Int;
      g.e->i = 1;
    } else {
      ++pos;
      g.op = static_cast<uint8_t>(op);
      // Variables named as a whole (or with dimension sizes) skip the index-count check.
      g.e = parse_expr(ln, toks, pos, def.args[id].role != ArgRole::Variable);
      if (!g.e) return;
    }
    const ArgSpec& as = def.args[id];
    if (as.role == ArgRole::Variable && g.e->k != Expr::K::Var) {
      error(ln, g.col, "argument " + as.name + " of " + def.name + " needs a variable");
      return;
    }
    if (as.role == ArgRole::Value && as.kind == cf::kKindInt && g.e->type == VType::Text) {
      error(ln, g.col, "argument " + as.name + " of " + def.name + " needs a number");
      return;
    }
    if (as.role == ArgRole::Value && as.kind == cf::kKindText && g.e->type != VType::Text) {
      error(ln, g.col, "argument " + as.name + " of " + def.name + " needs a text");
      return;
    }
    // TEXT_APPEND stores the literal's bytes directly, so an expression cannot be used.
    if (code == kCmdTextAppend && g.e->k != Expr::K::Text) {
      error(ln, g.col, "TEXT_APPEND takes a text literal");
      return;
    }
    if (as.role == ArgRole::Value && as.kind == cf::kKindInt &&
        !check_range(ln, g.col, code, id, *g.e))
      return;
    // Only literal file names can be compared with the game folder.
    if ((code == kCmdLayerImage || code == kCmdSound) && as.name == "file" &&
        g.e->k == Expr::K::Text)
      check_game_file(ln, g.col, g.e->s, code == kCmdSound ? "sound" : "picture");
    given.push_back(std::move(g));
  }
  emit(code, ln);
  for (const Given& g : given) {
    if (code == kCmdTextAppend)
      arg(static_cast<uint8_t>(g.id), cf::kSelTextInt, g.op, g.e->s);
    else
      expr_arg(static_cast<uint8_t>(g.id), *g.e, g.op);
  }
}

// A literal picture or sound name that matches no file of the game folder is worth a warning
// (not an error: the file may come in a pack, or later). A name without an extension matches
// any file of that name with one, as the engine tries several.
void Compiler::check_game_file(const Line& ln, int col, const std::string& cp932_name,
                               const char* what) {
  namespace fs = std::filesystem;
  // With no project file there is no game folder to search.
  if (project_.project_file.empty() || cp932_name.empty()) return;
  std::string name = cp932_to_utf8(cp932_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  fs::path rel(name);
  fs::path folder = fs::path(project_.base_dir) / rel.parent_path();
  std::string stem = lower(rel.filename().string());
  std::error_code ec;
  // A folder that cannot be listed ends the loop early and so leads to the warning.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string f = lower(it->path().filename().string());
    // Names are compared without case. A name without an extension also matches that name with any
    // extension, so "Title" matches "title.webp"; "title.png" matches only itself.
    if (f == stem || (f.size() > stem.size() && f.compare(0, stem.size(), stem) == 0 &&
                      f[stem.size()] == '.' && rel.has_extension() == false))
      return;
  }
  diags_.warning(*ln.file, ln.number, col,
                 std::string(what) + " file \"" + name + "\" matches no file in the game folder");
}

void Compiler::assignment(const Line& ln, const std::vector<Token>& toks) {
  size_t pos = 0;
  // The left side is parsed as an expression and must be a plain variable, not a reference.
  ExprP target = parse_expr(ln, toks, pos);
  if (!target) return;
  if (target->k != Expr::K::Var || target->ref) {
    error(ln, toks[0].col, "a variable is expected on the left of an assignment");
    return;
  }
  int op = pos < toks.size() ? assign_op(toks[pos]) : -1;
  if (op < 0) {
    // An identifier standing alone, with no variable of that name, is reported as an unknown
    // command or variable.
    if (pos < toks.size() || toks[0].kind == Tok::Ident)
      error(ln, pos < toks.size() ? toks[pos].col : toks[0].col,
            toks[0].kind == Tok::Ident && pos == 1 && !lookup(toks[0].text, false)
                ? "unknown command or variable " + toks[0].text
                : "assignment operator expected");
    return;
  }
  int op_col = toks[pos].col;
  ++pos;
  ExprP value = parse_expr(ln, toks, pos);
  if (!value) return;
  expect_end(ln, toks, pos);
  // Text and number must match. Integer and real variables may take each other's values.
  if ((target->type == VType::Text) != (value->type == VType::Text)) {
    error(ln, value->col,
          target->type == VType::Text ? "a text variable needs a text value"
                                      : "a number variable needs a number value");
    return;
  }
  if (target->type == VType::Text && op != cf::kOpSet && op != cf::kOpAdd) {
    error(ln, op_col, "texts take only = and +=");
    return;
  }
  if (target->type == VType::Real && op >= cf::kOpMod && !target->var->system) {
    // Allowed by the engine (it truncates), but almost always a mistake in a script.
  }
  // LET carries the target with the operator as argument 0 and the value as argument 1.
  emit(kCmdLet, ln);
  expr_arg(0, *target, static_cast<uint8_t>(op));
  expr_arg(1, *value);
}

// raw CODE [word=N] [count=N] {id=N sel=N op=N spare=N len=N off=N expr=E | hex="..." | text="..."}
void Compiler::raw(const Line& ln, const std::vector<Token>& toks) {
  // Builds an instruction directly from numbers. word and count must come before the brace groups,
  // and each group adds one argument record from its keys, which are applied in order.
  size_t pos = 1;
  auto code = const_int(ln, toks, pos);
  if (!code) return;
  if (*code < 0 || *code > 255) {
    error(ln, toks[1].col, "a command code is 0 to 255");
    return;
  }
  int64_t word = 0, count = -1;
  while (pos < toks.size() && toks[pos].kind == Tok::Ident) {
    const Token& k = toks[pos];
    if ((k.text != "word" && k.text != "count") || pos + 1 >= toks.size() ||
        toks[pos + 1].text != "=") {
      error(ln, k.col, "word=, count= or an argument in { } expected");
      return;
    }
    pos += 2;
    auto v = const_int(ln, toks, pos);
    if (!v) return;
    (k.text == "word" ? word : count) = *v;
  }
  // The word is cast to 16 bits, so 70000 is stored as 4464.
  emit(static_cast<int>(*code), ln, static_cast<uint16_t>(word));
  while (pos < toks.size()) {
    if (toks[pos].text != "{") {
      error(ln, toks[pos].col, "'{' expected");
      return;
    }
    ++pos;
    cf::ArgRecord a;
    std::string bytes;
    int64_t len = -1, off = -1;
    while (pos < toks.size() && toks[pos].text != "}") {
      const Token& k = toks[pos];
      if (k.kind != Tok::Ident || pos + 1 >= toks.size() || toks[pos + 1].text != "=") {
        error(ln, k.col, "key=value expected");
        return;
      }
      pos += 2;
      // Bytes accumulate over all expr, hex and text keys of a group. A later sel= replaces the
      // selector that expr set, and a later expr replaces an earlier sel=.
      if (k.text == "expr") {
        ExprP e = parse_expr(ln, toks, pos);
        if (!e) return;
        gen_expr(*e, bytes);
        a.selector = selector_for(*e);
        continue;
      }
      if (k.text == "hex" || k.text == "text") {
        if (pos >= toks.size() || toks[pos].kind != Tok::String) {
          error(ln, toks[pos - 1].col, k.text + " needs a text in double quotes");
          return;
        }
        const std::string& s = toks[pos].text;
        if (k.text == "text") {
          std::string cp;
          utf8_to_cp932(s, cp);
          bytes += cp;
        } else {
          // Spaces are dropped, so "0A ff" gives the two bytes 0x0A and 0xFF.
          std::string digits;
          for (char c : s)
            if (c != ' ') digits += c;
          if (digits.size() % 2 ||
              digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error(ln, toks[pos].col, "hex needs pairs of hexadecimal digits");
            return;
          }
          for (size_t i = 0; i < digits.size(); i += 2)
            bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        }
        ++pos;
        continue;
      }
      auto v = const_int(ln, toks, pos);
      if (!v) return;
      // Values are cast to 8 bits without a range check.
      if (k.text == "id")
        a.id = static_cast<uint8_t>(*v);
      else if (k.text == "sel")
        a.selector = static_cast<uint8_t>(*v);
      else if (k.text == "op")
        a.op = static_cast<uint8_t>(*v);
      else if (k.text == "spare")
        a.spare = static_cast<uint8_t>(*v);
      else if (k.text == "len")
        len = *v;
      else if (k.text == "off")
        off = *v;
      else {
        error(ln, k.col, "unknown key " + k.text + " (id sel op spare len off expr hex text)");
        return;
      }
    }
    if (pos >= toks.size()) {
      error(ln, toks.back().col, "'}' expected");
      return;
    }
    ++pos;
    // arg sets length and offset from the collected bytes. len= and off= then replace them, so a
    // record can point anywhere in the pool.
    int at = arg(a.id, a.selector, a.op, bytes);
    st_.f.args[at].spare = a.spare;
    if (len >= 0) st_.f.args[at].length = static_cast<uint32_t>(len);
    if (off >= 0) st_.f.args[at].offset = static_cast<uint32_t>(off);
  }
  // count= replaces the number of records actually added.
  if (count >= 0) st_.f.instrs[st_.current].arg_count = static_cast<uint8_t>(count);
}

}  // namespace zv::zvcom
