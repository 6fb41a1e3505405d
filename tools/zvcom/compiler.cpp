// Statements, flow control, declarations, the project file and the output files.
#include "compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "command_table.h"
#include "common/cp932.h"
#include "common/wrap.h"
#include "error_texts.h"
#include "expr.h"
#include "lexer.h"
#include "system_variables.h"

namespace zv::zvcom {
namespace {

namespace fs = std::filesystem;

// Sources are regular files of at most this size; a script file with everything it includes
// holds no more either.
constexpr uint64_t kMaxSourceBytes = uint64_t{64} << 20;
// Include chains deeper than this are refused before the reader's recursion could exhaust the
// stack.
constexpr size_t kMaxIncludeDepth = 256;

// Reads a regular file of at most kMaxSourceBytes. Folders, devices (which may stream without
// end) and pipes are refused; the checks are made on the opened file.
bool read_source_file(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= kMaxSourceBytes;
  text.clear();
  if (ok) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The file may have grown since fstat.
    ok = text.size() + static_cast<size_t>(n) <= kMaxSourceBytes;
    if (ok) text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

struct Line {
  const std::string* file;  // source name as written
  int number;
  std::string text;
};

struct Diags {
  std::vector<std::string>& out;
  int errors = 0;
  void error(const std::string& file, int line, int col, const std::string& msg) {
    out.push_back(file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg);
    ++errors;
  }
};

enum class BlockKind { If, While, Loop };
struct Block {
  BlockKind kind = BlockKind::If;
  int open_instr = 0;
  int next_patch = -1;  // argument record waiting for the next branch's instruction index
  std::vector<int> end_patches;
  bool has_else = false;
  const Line* line = nullptr;
  int col = 1;
};

struct ScriptState {
  cf::InstructionFile f;
  int current = -1;  // instruction whose arguments are being added
};

class Compiler {
 public:
  Compiler(const Project& p, const std::vector<SourceFile>& files, std::vector<std::string>& d)
      : project_(p), files_(files), diags_{d} {}

  bool run(Output& out);

 private:
  // Sources
  bool load(const std::string& name, std::string& text);
  void flatten(const std::string& name, std::vector<Line>& lines, std::set<std::string>& active,
               const Line* from, int from_col);

  // Pass 1
  void declare_line(const Line& ln, const std::vector<Token>& toks, int file);
  void declare_label(const Line& ln, const std::vector<Token>& toks, int file);

  // Pass 2
  void compile_file(int file, const std::vector<Line>& lines);
  void statement(const Line& ln, std::vector<Token>& toks);
  void message_line(const Line& ln, bool continues);
  void end_message_block(const Line& ln);
  void command(const Line& ln, const std::vector<Token>& toks, size_t pos, int code);
  void assignment(const Line& ln, const std::vector<Token>& toks);
  void flow(const Line& ln, const std::vector<Token>& toks, const std::string& kw);
  void call_or_return(const Line& ln, const std::vector<Token>& toks, bool is_call);
  void raw(const Line& ln, const std::vector<Token>& toks);
  void break_continue(const Line& ln, const std::vector<Token>& toks, bool is_break);

  // Emission
  int emit(int code, const Line& ln, uint16_t word = 0);
  int arg(uint8_t id, uint8_t sel, uint8_t op, const std::string& bytes);
  int target_arg(uint8_t id);
  void patch(int arg_index, uint32_t target) { st_.f.args[arg_index].length = target; }
  int here() const { return static_cast<int>(st_.f.instrs.size()); }
  uint16_t source_index(const Line& ln);
  int expr_arg(uint8_t id, const Expr& e, uint8_t op = cf::kOpSet);

  // Expressions
  ExprP parse_expr(const Line& ln, const std::vector<Token>& toks, size_t& pos,
                   bool check_indices = true);
  const VarInfo* lookup(const std::string& name, bool system) const;
  std::optional<int64_t> const_int(const Line& ln, const std::vector<Token>& toks, size_t& pos);
  void error(const Line& ln, int col, const std::string& msg) {
    diags_.error(*ln.file, ln.number, col, msg);
  }
  void expect_end(const Line& ln, const std::vector<Token>& toks, size_t pos);
  bool check_range(const Line& ln, int col, int code, int id, const Expr& e);

  const Project& project_;
  const std::vector<SourceFile>& files_;
  Diags diags_;
  std::deque<std::string> names_;  // stable storage for file names
  uint64_t loaded_bytes_ = 0;      // source text of the script file being read, includes counted

  std::deque<VarInfo> vars_;
  std::unordered_map<std::string, VarInfo*> globals_;
  std::vector<std::unordered_map<std::string, VarInfo*>> locals_;
  std::unordered_map<std::string, VarInfo*> system_by_name_;
  std::unordered_map<int, VarInfo*> system_by_id_;
  std::vector<cf::VariableDef> var_defs_;
  int next_var_ = cf::kFirstUserVariable;

  std::unordered_map<std::string, const Line*> label_lines_;  // CP932 name -> declaration
  std::vector<cf::LabelDef> labels_;

  int file_ = 0;
  ScriptState st_;
  std::vector<Block> blocks_;
  bool in_message_ = false;
};

// ---------------------------------------------------------------- sources

bool Compiler::load(const std::string& name, std::string& text) {
  for (const SourceFile& f : files_)
    if (f.name == name) {
      text = f.text;
      return true;
    }
  fs::path p = project_.base_dir.empty() ? fs::path(name) : fs::path(project_.base_dir) / name;
  return read_source_file(p.string(), text);
}

void Compiler::flatten(const std::string& name, std::vector<Line>& lines,
                       std::set<std::string>& active, const Line* from, int from_col) {
  if (active.size() > kMaxIncludeDepth) {
    error(*from, from_col,
          "includes nested deeper than " + std::to_string(kMaxIncludeDepth) + " levels");
    return;
  }
  std::string text;
  if (!load(name, text)) {
    if (from)
      error(*from, from_col, "cannot read included file " + name);
    else
      diags_.error(name, 1, 1, "cannot read script file");
    return;
  }
  if (active.count(name)) {
    error(*from, from_col, "file " + name + " includes itself");
    return;
  }
  // Every inclusion counts, so that files included over and over cannot swell without bound.
  if (loaded_bytes_ > kMaxSourceBytes) return;  // reported once
  loaded_bytes_ += text.size();
  if (loaded_bytes_ > kMaxSourceBytes) {
    const char* msg = "a script file and its includes hold more than 64 MiB";
    if (from)
      error(*from, from_col, msg);
    else
      diags_.error(name, 1, 1, msg);
    return;
  }
  active.insert(name);
  names_.push_back(name);
  const std::string* fname = &names_.back();
  std::istringstream in(text);
  std::string s;
  int number = 0;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (number == 1 && s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
    size_t p = s.find_first_not_of(" \t");
    if (p != std::string::npos && s.compare(p, 7, "include") == 0 &&
        (p + 7 == s.size() || s[p + 7] == ' ' || s[p + 7] == '\t')) {
      Line ln{fname, number, s};
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      if (!lex_line(s, toks, ec, msg)) {
        error(ln, ec, msg);
        continue;
      }
      if (toks.size() != 2 || toks[1].kind != Tok::String) {
        error(ln, toks[0].col, "include needs one file name in double quotes");
        continue;
      }
      fs::path inc = fs::path(name).parent_path() / toks[1].text;
      // Keep the Line of the include alive for diagnostics inside flatten.
      auto keep = std::make_unique<Line>(ln);
      flatten(inc.lexically_normal().generic_string(), lines, active, keep.get(), toks[1].col);
      continue;
    }
    lines.push_back({fname, number, s});
  }
  active.erase(name);
}

// ---------------------------------------------------------------- variables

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

ExprP Compiler::parse_expr(const Line& ln, const std::vector<Token>& toks, size_t& pos,
                           bool check_indices) {
  ExprParser p(
      toks, pos, [this](const std::string& n, bool s) { return lookup(n, s); },
      [this, &ln](int col, const std::string& m) { error(ln, col, m); });
  p.check_indices = check_indices;
  ExprP e = p.parse();
  pos = p.pos;
  return e;
}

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

void Compiler::expect_end(const Line& ln, const std::vector<Token>& toks, size_t pos) {
  if (pos < toks.size()) error(ln, toks[pos].col, "unexpected '" + toks[pos].text + "'");
}

bool is_decl_word(const std::string& w) {
  return w == "int" || w == "real" || w == "text" || w == "global" || w == "local" || w == "keep" ||
         w == "class";
}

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
    d.text_init = text_literal_code("");
    if (pos < toks.size() && toks[pos].text == "=") {
      ++pos;
      int col = pos < toks.size() ? toks[pos].col : 1;
      ExprP e = parse_expr(ln, toks, pos);
      if (!e) return;
      auto v = const_eval(*e);
      if (!v) {
        error(ln, col, "an initial value must be a constant");
        return;
      }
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

std::optional<std::string> label_name(const Token& t) {
  if (t.kind != Tok::Ident && t.kind != Tok::String) return std::nullopt;
  std::string cp;
  if (!utf8_to_cp932(t.text, cp) || cp.empty() || cp.size() > cf::kMaxLabelName)
    return std::nullopt;
  return cp;
}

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

// ---------------------------------------------------------------- emission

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
  cf::ArgRecord a;
  a.id = id;
  a.selector = 0;
  st_.f.args.push_back(a);
  st_.f.instrs[st_.current].arg_count++;
  return static_cast<int>(st_.f.args.size()) - 1;
}

int Compiler::expr_arg(uint8_t id, const Expr& e, uint8_t op) {
  std::string bytes;
  gen_expr(e, bytes);
  return arg(id, selector_for(e), op, bytes);
}

// ---------------------------------------------------------------- statements

const char* assign_op_token(uint8_t op) {
  static const char* const t[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  return op <= 8 ? t[op] : "?";
}

int assign_op(const Token& t) {
  if (t.kind != Tok::Punct) return -1;
  for (int i = 0; i <= 8; ++i)
    if (t.text == assign_op_token(static_cast<uint8_t>(i))) return i;
  return -1;
}

void Compiler::compile_file(int file, const std::vector<Line>& lines) {
  file_ = file;
  st_ = ScriptState{};
  blocks_.clear();
  in_message_ = false;
  for (const Line& ln : lines) {
    size_t p = ln.text.find_first_not_of(" \t");
    if (p != std::string::npos && ln.text[p] == '>') {
      message_line(ln, in_message_);
      in_message_ = true;
      continue;
    }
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
        for (const Block& b : blocks_) (b.kind == BlockKind::Loop ? d.loop_depth : d.block_depth)++;
        labels_.push_back(d);
        emit(cf::kCmdLabelMark, ln);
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
    bool assign_next = toks.size() > 1 && toks[1].kind == Tok::Punct &&
                       (toks[1].text == "[" || toks[1].text.back() == '=') && toks[1].text != "==";
    int code = find_command(w);
    if (code >= 0 && !(assign_next && lookup(w, false))) {
      command(ln, toks, 1, code);
      return;
    }
  }
  if (t.kind == Tok::Ident && !lookup(t.text, false) &&
      (toks.size() == 1 || (assign_op(toks[1]) < 0 && toks[1].text != "["))) {
    error(ln, t.col, "unknown command " + t.text);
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
  size_t p = ln.text.find('>') + 1;
  if (p < ln.text.size() && ln.text[p] == ' ') ++p;
  std::string lit = continues ? "\n" : "";
  auto flush = [&]() {
    if (lit.empty()) return;
    std::string cp;
    if (!utf8_to_cp932(lit, cp))
      error(ln, static_cast<int>(p) + 1, "text has characters that CP932 cannot hold");
    emit(cf::kCmdTextAppend, ln);
    arg(0, cf::kSelTextInt, cf::kOpSet, cp);
    lit.clear();
  };
  const std::string& s = ln.text;
  while (p < s.size()) {
    if (s[p] == '{' && p + 1 < s.size() && s[p + 1] == '{') {
      lit += '{';
      p += 2;
    } else if (s[p] == '}' && p + 1 < s.size() && s[p + 1] == '}') {
      lit += '}';
      p += 2;
    } else if (s[p] == '{') {
      size_t close = s.find('}', p);
      if (close == std::string::npos) {
        error(ln, static_cast<int>(p) + 1, "'{' without '}' in message text");
        return;
      }
      flush();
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
      emit(cf::kCmdTextValue, ln);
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
  flush();
}

void Compiler::end_message_block(const Line& ln) {
  emit(cf::kCmdTextEnd, ln);
  in_message_ = false;
}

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
      std::string names;
      for (const ArgSpec& a : def.args)
        if (a.role != ArgRole::Internal) names += (names.empty() ? "" : ", ") + a.name;
      error(ln, nt.col,
            def.name + " has no argument " + nt.text +
                (names.empty() ? " (it takes none)" : " (arguments: " + names + ")"));
      return;
    }
    if (!seen.insert(id).second) {
      error(ln, nt.col, "argument " + nt.text + " given twice");
      return;
    }
    ++pos;
    Given g{id, cf::kOpSet, nullptr, nt.col};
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
    if (code == cf::kCmdTextAppend && g.e->k != Expr::K::Text) {
      error(ln, g.col, "TEXT_APPEND takes a text literal");
      return;
    }
    if (as.role == ArgRole::Value && as.kind == cf::kKindInt &&
        !check_range(ln, g.col, code, id, *g.e))
      return;
    given.push_back(std::move(g));
  }
  emit(code, ln);
  for (const Given& g : given) {
    if (code == cf::kCmdTextAppend)
      arg(static_cast<uint8_t>(g.id), cf::kSelTextInt, g.op, g.e->s);
    else
      expr_arg(static_cast<uint8_t>(g.id), *g.e, g.op);
  }
}

void Compiler::assignment(const Line& ln, const std::vector<Token>& toks) {
  size_t pos = 0;
  ExprP target = parse_expr(ln, toks, pos);
  if (!target) return;
  if (target->k != Expr::K::Var || target->ref) {
    error(ln, toks[0].col, "a variable is expected on the left of an assignment");
    return;
  }
  int op = pos < toks.size() ? assign_op(toks[pos]) : -1;
  if (op < 0) {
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
  emit(cf::kCmdLet, ln);
  expr_arg(0, *target, static_cast<uint8_t>(op));
  expr_arg(1, *value);
}

void Compiler::flow(const Line& ln, const std::vector<Token>& toks, const std::string& kw) {
  size_t pos = 1;
  auto condition = [&]() -> ExprP {
    if (pos >= toks.size()) {
      error(ln, toks[0].col, kw + " needs a condition");
      return nullptr;
    }
    ExprP e = parse_expr(ln, toks, pos);
    if (!e) return nullptr;
    if (e->type == VType::Text) {
      error(ln, e->col, "a condition must be a number (compare texts with == or !=)");
      return nullptr;
    }
    expect_end(ln, toks, pos);
    return e;
  };
  if (kw == "if" || kw == "while") {
    ExprP c = condition();
    if (!c) return;
    Block b;
    b.kind = kw == "if" ? BlockKind::If : BlockKind::While;
    b.open_instr = emit(cf::kCmdIf, ln);
    expr_arg(0, *c);
    int next = target_arg(1);
    if (kw == "if") b.next_patch = next;
    b.end_patches.push_back(target_arg(2));
    b.line = &ln;
    b.col = toks[0].col;
    blocks_.push_back(std::move(b));
    return;
  }
  if (kw == "elif" || kw == "else") {
    if (blocks_.empty() || blocks_.back().kind != BlockKind::If) {
      error(ln, toks[0].col, kw + " without if");
      return;
    }
    Block& b = blocks_.back();
    if (b.has_else) {
      error(ln, toks[0].col, kw + " after else");
      return;
    }
    ExprP c;
    if (kw == "elif") {
      c = condition();
      if (!c) return;
    } else {
      expect_end(ln, toks, pos);
    }
    emit(cf::kCmdBranchEnd, ln);
    int at = emit(cf::kCmdElseIf, ln);
    if (b.next_patch >= 0) patch(b.next_patch, static_cast<uint32_t>(at));
    b.next_patch = -1;
    if (c) {
      expr_arg(0, *c);
      b.next_patch = target_arg(1);
    } else {
      b.has_else = true;
    }
    return;
  }
  if (kw == "end") {
    expect_end(ln, toks, pos);
    if (blocks_.empty()) {
      error(ln, toks[0].col, "end without if, while or loop");
      return;
    }
    Block b = std::move(blocks_.back());
    blocks_.pop_back();
    int end_at;
    if (b.kind == BlockKind::If) {
      emit(cf::kCmdBranchEnd, ln);
      end_at = emit(cf::kCmdBlockEnd, ln);
    } else if (b.kind == BlockKind::While) {
      emit(cf::kCmdBlockContinue, ln);
      arg(0, cf::kSelInt, cf::kOpSet, int_literal_code(1));
      end_at = emit(cf::kCmdBlockEnd, ln);
    } else {
      end_at = emit(cf::kCmdLoopEnd, ln);
    }
    for (int p : b.end_patches) patch(p, static_cast<uint32_t>(end_at));
    return;
  }
  if (kw == "loop") {
    Block b;
    b.kind = BlockKind::Loop;
    ExprP count;
    if (pos < toks.size()) {
      count = parse_expr(ln, toks, pos);
      if (!count) return;
      if (count->type == VType::Text) {
        error(ln, count->col, "a loop count must be a number");
        return;
      }
      expect_end(ln, toks, pos);
    }
    b.open_instr = emit(cf::kCmdLoop, ln);
    if (count)
      expr_arg(0, *count);
    else
      arg(0, cf::kSelInt, cf::kOpSet, int_literal_code(-1));
    b.end_patches.push_back(target_arg(1));
    b.line = &ln;
    b.col = toks[0].col;
    blocks_.push_back(std::move(b));
    return;
  }
  if (kw == "goto") {
    if (pos >= toks.size()) {
      error(ln, toks[0].col, "goto needs a label");
      return;
    }
    std::string bytes;
    if (toks[pos].kind == Tok::Ident || toks[pos].kind == Tok::String) {
      auto name = label_name(toks[pos]);
      if (!name || !label_lines_.count(*name)) {
        error(ln, toks[pos].col, "unknown label " + toks[pos].text);
        return;
      }
      bytes = text_literal_code(*name);
      ++pos;
    } else {
      ExprP e = parse_expr(ln, toks, pos);
      if (!e) return;
      if (e->type != VType::Text) {
        error(ln, e->col, "a computed label must be a text");
        return;
      }
      gen_expr(*e, bytes);
    }
    expect_end(ln, toks, pos);
    emit(cf::kCmdGoto, ln);
    arg(0, cf::kSelTextInt, cf::kOpSet, bytes);
    return;
  }
  if (kw == "wait") {
    // wait N: N frames; the named forms (frames=, ms=) are the WAIT command itself.
    if (pos < toks.size() && toks[pos].kind == Tok::Ident && pos + 1 < toks.size() &&
        assign_op(toks[pos + 1]) >= 0) {
      command(ln, toks, pos, cf::kCmdWait);
      return;
    }
    if (pos >= toks.size()) {
      error(ln, toks[0].col, "wait needs a number of frames");
      return;
    }
    ExprP e = parse_expr(ln, toks, pos);
    if (!e) return;
    if (e->type == VType::Text) {
      error(ln, e->col, "wait needs a number");
      return;
    }
    expect_end(ln, toks, pos);
    emit(cf::kCmdWait, ln);
    expr_arg(0, *e);
  }
}

void Compiler::break_continue(const Line& ln, const std::vector<Token>& toks, bool is_break) {
  size_t pos = 1;
  int64_t n = 1;
  if (pos < toks.size()) {
    auto v = const_int(ln, toks, pos);
    if (!v) return;
    expect_end(ln, toks, pos);
    if (*v < 1) {
      error(ln, toks[1].col, "the depth must be 1 or more");
      return;
    }
    n = *v;
  }
  // Find the n-th enclosing loop (while or loop) and count the frames of its stack kind that the
  // jump leaves: blocks for while (if blocks included), counted loops for loop.
  int64_t loops = 0, blocks = 0, counted = 0;
  for (size_t k = blocks_.size(); k-- > 0;) {
    const Block& b = blocks_[k];
    if (b.kind == BlockKind::Loop)
      ++counted;
    else
      ++blocks;
    if (b.kind == BlockKind::If) continue;
    if (++loops < n) continue;
    bool counted_loop = b.kind == BlockKind::Loop;
    int code = counted_loop ? (is_break ? cf::kCmdLoopBreak : cf::kCmdLoopContinue)
                            : (is_break ? cf::kCmdBlockBreak : cf::kCmdBlockContinue);
    emit(code, ln);
    arg(0, cf::kSelInt, cf::kOpSet, int_literal_code(counted_loop ? counted : blocks));
    return;
  }
  error(ln, toks[0].col,
        std::string(is_break ? "break" : "continue") +
            (n == 1 ? " outside a loop"
                    : " depth " + std::to_string(n) + " exceeds the loops around it"));
}

void Compiler::call_or_return(const Line& ln, const std::vector<Token>& toks, bool is_call) {
  size_t pos = 1;
  std::string label_bytes;
  if (is_call) {
    if (pos >= toks.size()) {
      error(ln, toks[0].col, "call needs a label");
      return;
    }
    if (toks[pos].kind == Tok::Ident || toks[pos].kind == Tok::String) {
      auto name = label_name(toks[pos]);
      if (!name || !label_lines_.count(*name)) {
        error(ln, toks[pos].col, "unknown label " + toks[pos].text);
        return;
      }
      label_bytes = text_literal_code(*name);
      ++pos;
    } else if (toks[pos].text == "[") {
      // call [expression] (params): a computed label name
      ++pos;
      ExprP e = parse_expr(ln, toks, pos);
      if (!e) return;
      if (e->type != VType::Text || pos >= toks.size() || toks[pos].text != "]") {
        error(ln, e->col, "a computed label is written [text expression]");
        return;
      }
      ++pos;
      gen_expr(*e, label_bytes);
    } else {
      error(ln, toks[pos].col, "label expected");
      return;
    }
  }
  // Parameters: ( item, item, ... ) for call, a bare list for return; an item is an expression
  // or `_` (not given), optionally preceded by int, real or text to choose its kind.
  struct Item {
    VType kind;
    ExprP e;  // null: not given
  };
  std::vector<Item> items;
  bool paren = is_call && pos < toks.size() && toks[pos].text == "(";
  if (!is_call && pos < toks.size() && toks[pos].text == "(") {
    // return (a, b) reads like return a, b
  }
  if (paren || (!is_call && pos < toks.size())) {
    if (paren) ++pos;
    bool close_needed = paren;
    if (!paren && toks[pos].text == "(") {
      // allow return(...)
    }
    while (pos < toks.size() && !(close_needed && toks[pos].text == ")")) {
      Item it{VType::Int, nullptr};
      bool explicit_kind = false;
      const Token& t = toks[pos];
      if (t.kind == Tok::Ident && (t.text == "int" || t.text == "real" || t.text == "text")) {
        it.kind = t.text == "int" ? VType::Int : t.text == "real" ? VType::Real : VType::Text;
        explicit_kind = true;
        ++pos;
      }
      if (pos < toks.size() && toks[pos].kind == Tok::Ident && toks[pos].text == "_") {
        if (!explicit_kind) {
          error(ln, toks[pos].col, "a skipped parameter needs its kind: int _, real _ or text _");
          return;
        }
        ++pos;
      } else {
        it.e = parse_expr(ln, toks, pos);
        if (!it.e) return;
        VType et = it.e->type;
        if (!explicit_kind) it.kind = et;
        if ((it.kind == VType::Text) != (et == VType::Text)) {
          error(ln, it.e->col, "parameter kind does not match its value");
          return;
        }
      }
      items.push_back(std::move(it));
      if (pos < toks.size() && toks[pos].text == ",")
        ++pos;
      else
        break;
    }
    if (close_needed) {
      if (pos >= toks.size() || toks[pos].text != ")") {
        error(ln, pos < toks.size() ? toks[pos].col : toks.back().col, "')' expected");
        return;
      }
      ++pos;
    }
  }
  std::vector<ExprP> results;
  if (is_call && pos < toks.size() && toks[pos].text == "->") {
    ++pos;
    while (pos < toks.size()) {
      ExprP t = parse_expr(ln, toks, pos);
      if (!t) return;
      if (t->k != Expr::K::Var || t->whole) {
        error(ln, t->col, "a result goes into a variable");
        return;
      }
      results.push_back(std::move(t));
      if (pos < toks.size() && toks[pos].text == ",")
        ++pos;
      else
        break;
    }
  }
  expect_end(ln, toks, pos);
  unsigned counts[3] = {0, 0, 0};
  for (const Item& it : items) counts[static_cast<int>(it.kind) - 1]++;
  for (unsigned c : counts)
    if (c > cf::kMaxParamsPerKind) {
      error(ln, toks[0].col, "at most 16 parameters of each kind");
      return;
    }
  emit(is_call ? cf::kCmdCall : cf::kCmdReturn, ln,
       cf::pack_param_word(counts[0], counts[1], counts[2]));
  if (is_call) arg(0, cf::kSelTextInt, cf::kOpSet, label_bytes);
  unsigned k[3] = {0, 0, 0};
  for (const Item& it : items) {
    int kind = static_cast<int>(it.kind) - 1;
    unsigned n = k[kind]++;
    int base = is_call ? (kind == 0   ? cf::kCallIntIdBase
                          : kind == 1 ? cf::kCallRealIdBase
                                      : cf::kCallTextIdBase)
                       : (kind == 0   ? cf::kReturnIntIdBase
                          : kind == 1 ? cf::kReturnRealIdBase
                                      : cf::kReturnTextIdBase);
    if (!it.e) continue;
    std::string bytes;
    gen_expr(*it.e, bytes);
    uint8_t sel = it.kind == VType::Real  ? uint8_t{cf::kSelReal}
                  : it.kind == VType::Int ? selector_for(*it.e)
                                          : uint8_t{cf::kSelTextInt};
    arg(static_cast<uint8_t>(base + n), sel, cf::kOpSet, bytes);
  }
  // Results: each target takes the next result of its own kind.
  unsigned r[3] = {0, 0, 0};
  static const char* const kResult[3] = {"result_int", "result_real", "result_text"};
  for (const ExprP& t : results) {
    int kind = static_cast<int>(t->type) - 1;
    const VarInfo* sv = lookup(kResult[kind], true);
    Expr src;
    src.k = Expr::K::Var;
    src.var = sv;
    src.type = t->type;
    src.has_real = t->type == VType::Real;
    src.indexed = true;
    auto ix = std::make_unique<Expr>();
    ix->i = r[kind]++;
    src.index.push_back(std::move(ix));
    emit(cf::kCmdLet, ln);
    expr_arg(0, *t);
    expr_arg(1, src);
  }
}

// raw CODE [word=N] [count=N] {id=N sel=N op=N spare=N len=N off=N expr=E | hex="..." | text="..."}
void Compiler::raw(const Line& ln, const std::vector<Token>& toks) {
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
    int at = arg(a.id, a.selector, a.op, bytes);
    st_.f.args[at].spare = a.spare;
    if (len >= 0) st_.f.args[at].length = static_cast<uint32_t>(len);
    if (off >= 0) st_.f.args[at].offset = static_cast<uint32_t>(off);
  }
  if (count >= 0) st_.f.instrs[st_.current].arg_count = static_cast<uint8_t>(count);
}

// ---------------------------------------------------------------- whole run

bool Compiler::run(Output& out) {
  if (project_.scripts.empty()) diags_.error("project", 1, 1, "the project names no script file");
  // System variables: records for the evaluator's type lookups, and names for scripts.
  for (const SystemVariable& s : system_variables()) {
    vars_.push_back({s.name[0] ? std::string("$") + s.name : "$" + std::to_string(s.id), s.id,
                     static_cast<VType>(s.type), s.dims, true});
    VarInfo* v = &vars_.back();
    system_by_id_[s.id] = v;
    if (s.name[0]) system_by_name_[s.name] = v;
    cf::VariableDef d;
    d.scope = cf::kScopeGlobal2;
    d.number = static_cast<uint16_t>(s.id);
    d.type = s.type;
    d.dims = s.dims;
    d.text_init = text_literal_code("");
    var_defs_.push_back(std::move(d));
  }
  size_t n_files = project_.scripts.size();
  locals_.resize(n_files);
  std::vector<std::vector<Line>> lines(n_files);
  for (size_t f = 0; f < n_files; ++f) {
    std::set<std::string> active;
    loaded_bytes_ = 0;
    flatten(project_.scripts[f], lines[f], active, nullptr, 1);
  }
  // Pass 1: declarations and label names of every file, so that use may precede them.
  for (size_t f = 0; f < n_files; ++f) {
    file_ = static_cast<int>(f);
    for (const Line& ln : lines[f]) {
      size_t p = ln.text.find_first_not_of(" \t");
      if (p == std::string::npos || ln.text[p] == '>') continue;
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      if (!lex_line(ln.text, toks, ec, msg) || toks.empty() || toks[0].kind != Tok::Ident) continue;
      bool assign_next = toks.size() > 1 && toks[1].kind == Tok::Punct;
      if (is_decl_word(toks[0].text) && !assign_next)
        declare_line(ln, toks, static_cast<int>(f));
      else if (toks[0].text == "label")
        declare_label(ln, toks, static_cast<int>(f));
    }
  }
  // Pass 2: instructions.
  std::vector<cf::InstructionFile> compiled(n_files);
  for (size_t f = 0; f < n_files; ++f) {
    compile_file(static_cast<int>(f), lines[f]);
    compiled[f] = std::move(st_.f);
  }
  if (diags_.errors) return false;

  cf::ScriptKey key = cf::script_key(project_.title_id);
  out.clear();
  out["zvc.zbn"] = cf::write_command_table(command_table_file());
  cf::ScriptSetFile set;
  set.highest_variable = static_cast<uint32_t>(std::max(999, next_var_ - 1));
  set.compiler_value = project_.compiler_value;
  out["zvt.zbn"] = cf::write_script_set(set);
  std::vector<cf::ScriptListEntry> list;
  for (size_t f = 0; f < n_files; ++f) {
    cf::ScriptListEntry e;
    e.number = static_cast<uint32_t>(f);
    utf8_to_cp932(project_.scripts[f], e.name);
    list.push_back(std::move(e));
    out[cf::instruction_file_name(static_cast<int>(f))] =
        cf::write_instruction_file(compiled[f], key);
  }
  out["zvt_list.zbn"] = cf::write_script_list(list);
  out["zvl.zbn"] = cf::write_labels(labels_);
  out["zvv.zbn"] = cf::write_variables(var_defs_);
  out["zve.zbn"] = cf::write_error_texts(error_text_entries());
  out["zvcfg.zbn"] = cf::write_config(project_.config);
  return true;
}

// ---------------------------------------------------------------- project file

bool parse_ext_order(const std::string& v, const std::vector<std::string>& names, uint8_t* out,
                     size_t n) {
  std::istringstream in(v);
  std::string w;
  size_t k = 0;
  std::fill(out, out + n, 0);
  while (in >> w) {
    auto it = std::find(names.begin(), names.end(), lower(w));
    if (it == names.end() || k >= n) return false;
    out[k++] = static_cast<uint8_t>(it - names.begin() + 1);
  }
  return true;
}

}  // namespace

bool parse_project(const std::string& name, const std::string& text, Project& p,
                   std::vector<std::string>& diagnostics) {
  Diags d{diagnostics};
  std::istringstream in(text);
  std::string s;
  int number = 0;
  bool have_title = false;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos || s.compare(first, 2, "//") == 0) continue;
    size_t eq = s.find('=');
    std::string key = eq == std::string::npos ? "" : s.substr(first, eq - first);
    key.erase(key.find_last_not_of(" \t") + 1);
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
      d.error(name, number, static_cast<int>(first) + 1, "key = value expected");
      continue;
    }
    size_t vstart = s.find_first_not_of(" \t", eq + 1);
    int col = static_cast<int>(vstart == std::string::npos ? eq + 2 : vstart + 1);
    std::string value = vstart == std::string::npos ? "" : s.substr(vstart);
    if (!value.empty() && value[0] == '"') {
      // A quoted value: the lexer's escapes apply.
      std::vector<Token> toks;
      int ec = 0;
      std::string msg;
      if (!lex_line(value, toks, ec, msg) || toks.size() != 1 || toks[0].kind != Tok::String) {
        d.error(name, number, col, msg.empty() ? "one text in double quotes expected" : msg);
        continue;
      }
      value = toks[0].text;
    } else {
      size_t c = value.find("//");
      if (c != std::string::npos) value.erase(c);
      value.erase(value.find_last_not_of(" \t") + 1);
    }
    auto as_int = [&](int64_t lo, int64_t hi, int64_t& outv) {
      char* endp = nullptr;
      errno = 0;
      long long v = std::strtoll(value.c_str(), &endp, 0);
      if (value.empty() || *endp || errno) {
        d.error(name, number, col, key + " needs a number");
        return false;
      }
      if (v < lo || v > hi) {
        d.error(name, number, col,
                key + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
      }
      outv = v;
      return true;
    };
    int64_t v = 0;
    cf::ProjectConfig& c = p.config;
    if (key == "title_id") {
      p.title_id = value;
      have_title = !value.empty();
    } else if (key == "caption") {
      if (!utf8_to_cp932(value, c.caption))
        d.error(name, number, col, "caption has characters that CP932 cannot hold");
      if (c.caption.size() > cf::kMaxCaption)
        d.error(name, number, col, "caption longer than 128 bytes");
    } else if (key == "width") {
      if (as_int(0, 8192, v)) c.width = static_cast<int32_t>(v);
    } else if (key == "height") {
      if (as_int(0, 8192, v)) c.height = static_cast<int32_t>(v);
    } else if (key == "show_window") {
      if (as_int(0, 1, v)) c.show_window = static_cast<uint32_t>(v);
    } else if (key == "threaded_frames") {
      if (as_int(0, 1, v)) c.threaded_frames = static_cast<uint32_t>(v);
    } else if (key == "debug") {
      if (as_int(0, 1, v)) c.debug_mode = static_cast<uint32_t>(v);
    } else if (key == "sound") {
      if (as_int(0, 1, v)) c.sound = static_cast<uint32_t>(v);
    } else if (key == "resizable") {
      if (as_int(0, 1, v)) c.resizable = static_cast<uint32_t>(v);
    } else if (key == "window_frame") {
      if (as_int(0, 1, v)) c.window_frame = static_cast<uint32_t>(v);
    } else if (key == "loose_files_first") {
      if (as_int(0, 1, v)) c.loose_first_dev = static_cast<uint32_t>(v);
    } else if (key == "loose_files_first_packed") {
      if (as_int(0, 1, v)) c.loose_first_packed = static_cast<uint32_t>(v);
    } else if (key == "compiler_value") {
      if (as_int(0, 0xFFFFFFFFll, v)) p.compiler_value = static_cast<uint32_t>(v);
    } else if (key == "image_order") {
      if (!parse_ext_order(value, {"png", "bmp", "jpg", "gif", "psb", "webp"},
                           c.image_ext_order.data(), 7))
        d.error(name, number, col, "image_order lists up to 7 of: png bmp jpg gif psb webp");
    } else if (key == "sound_order") {
      if (!parse_ext_order(value, {"ogg", "wav"}, c.sound_ext_order.data(), 2))
        d.error(name, number, col, "sound_order lists up to 2 of: ogg wav");
    } else if (key == "script") {
      p.scripts.push_back(value);
    } else {
      d.error(name, number, static_cast<int>(first) + 1, "unknown project key " + key);
    }
  }
  bool zero = p.config.width == 0 && p.config.height == 0;
  if (!zero && (p.config.width < 128 || p.config.height < 16))
    d.error(name, 1, 1, "screen size must be 0 x 0 (desktop) or 128..8192 x 16..8192");
  if (!have_title) d.error(name, 1, 1, "the project needs a title_id");
  return d.errors == 0;
}

bool compile(const Project& project, const std::vector<SourceFile>& files, Output& out,
             std::vector<std::string>& diagnostics) {
  Compiler c(project, files, diagnostics);
  return c.run(out);
}

bool write_output(const Output& out, const std::string& out_dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) {
    error = out_dir + ": " + ec.message();
    return false;
  }
  for (const auto& [name, bytes] : out) {
    fs::path p = fs::path(out_dir) / name;
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!o) {
      error = p.string() + ": cannot write";
      return false;
    }
  }
  return true;
}

bool compile_project(const std::string& project_file, const std::string& out_dir,
                     std::vector<std::string>& diagnostics) {
  std::string text;
  if (!read_source_file(project_file, text)) {
    diagnostics.push_back(project_file + ":1:1: cannot read project file");
    return false;
  }
  Project p;
  if (!parse_project(project_file, text, p, diagnostics)) return false;
  p.base_dir = fs::path(project_file).parent_path().string();
  Output out;
  if (!compile(p, {}, out, diagnostics)) return false;
  std::string dir = out_dir.empty() ? (fs::path(p.base_dir) / "zvbin").string() : out_dir;
  std::string err;
  if (!write_output(out, dir, err)) {
    diagnostics.push_back(err);
    return false;
  }
  return true;
}

bool compile_source_text(const std::string& source, const std::string& out_dir,
                         std::vector<std::string>& diagnostics, const std::string& title_id,
                         const std::vector<SourceFile>& extra) {
  Project p;
  p.title_id = title_id;
  p.scripts = {"main.zvs"};
  std::vector<SourceFile> files = extra;
  files.push_back({"main.zvs", source});
  Output out;
  if (!compile(p, files, out, diagnostics)) return false;
  std::string err;
  if (!write_output(out, out_dir, err)) {
    diagnostics.push_back(err);
    return false;
  }
  return true;
}

}  // namespace zv::zvcom
