// The compiler's parts, shared by the files that hold them: source lines, diagnostics, the open
// blocks of a script file and the Compiler that runs both passes over a project's sources.
//   sources.cpp       reading script files and their includes into lines
//   declarations.cpp  variables, labels, and the expression helpers of both passes
//   statements.cpp    instructions: emission, statements, commands, messages, raw records
//   flow.cpp          if / while / loop blocks, goto, wait, break / continue, call / return
//   compiler.cpp      the whole run and the compiled files
//   project_file.cpp  the project file
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler.h"
#include "expr.h"
#include "lexer.h"

namespace zv::zvcom {

inline std::string lower(std::string_view s) {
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
  // A warning does not stop the compile.
  void warning(const std::string& file, int line, int col, const std::string& msg) {
    out.push_back(file + ":" + std::to_string(line) + ":" + std::to_string(col) +
                  ": warning: " + msg);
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
  std::string symbol_text() const;

 private:
  // Sources
  bool load(const std::string& name, std::string& text);
  void missing_script(const std::string& name);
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
  void check_game_file(const Line& ln, int col, const std::string& cp932_name, const char* what);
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
  // " (did you mean ...?)" for an unknown name, or empty.
  std::string suggest_variable(const std::string& name, bool system) const;
  std::string suggest_statement(const std::string& word) const;
  std::string suggest_label(const std::string& name) const;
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

// Reads a regular file of at most 64 MiB (sources and the project file).
bool read_source_file(const std::string& path, std::string& text);
// Words that open a declaration.
bool is_decl_word(const std::string& w);
// A label's CP932 name, when the token can be one.
std::optional<std::string> label_name(const Token& t);
// The assignment operator a token writes (its argument operation), or -1.
int assign_op(const Token& t);

}  // namespace zv::zvcom
