// Pass 2: blocks (if, while, loop), goto, wait, break and continue, call and return.
#include "compiler_parts.h"
#include "suggest.h"

namespace zv::zvcom {

// Dispatches on the keyword, with `pos` starting past it at token 1. If, while and loop push a
// Block on blocks_ and end pops it. Jump targets that lie ahead are kept as patch handles from
// target_arg and filled in through patch once the target instruction's index is known.
void Compiler::flow(const Line& ln, const std::vector<Token>& toks, const std::string& kw) {
  size_t pos = 1;
  // Rejects a lone '=' token anywhere in the rest of the line before parsing, so `if a = 1` gets a
  // specific message. '==' lexes as one token and does not match. A text-typed condition is
  // refused, and nothing may follow the expression.
  auto condition = [&]() -> ExprP {
    if (pos >= toks.size()) {
      error(ln, toks[0].col, kw + " needs a condition");
      return nullptr;
    }
    for (size_t i = pos; i < toks.size(); ++i) {
      if (toks[i].kind == Tok::Punct && toks[i].text == "=") {
        error(ln, toks[i].col, "'=' assigns; compare with '=='");
        return nullptr;
      }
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
    // Both if and while open with kCmdIf; they differ only at end. For if, argument 1 is kept in
    // next_patch for the first elif or else. Argument 2 goes into end_patches and is pointed at
    // the block end.
    b.open_instr = emit(kCmdIf, ln);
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
    // elif and else attach only to the innermost open block, and only when it is an if.
    if (blocks_.empty() || blocks_.back().kind != BlockKind::If) {
      error(ln, toks[0].col, kw + " without if");
      return;
    }
    Block& b = blocks_.back();
    if (b.has_else) {
      error(ln, toks[0].col, kw + " after else");
      return;
    }
    if (kw == "else" && pos < toks.size() && toks[pos].text == "if") {
      error(ln, toks[pos].col, "write 'elif', not 'else if'");
      return;
    }
    ExprP c;
    if (kw == "elif") {
      c = condition();
      if (!c) return;
    } else {
      expect_end(ln, toks, pos);
    }
    // kCmdBranchEnd closes the previous branch. The new kCmdElseIf's index becomes the target of
    // the pending next_patch. Example: `if A / elif B / else / end`: the if's argument 1 points at
    // the elif's kCmdElseIf, and the elif's argument 1 points at the else's kCmdElseIf.
    emit(kCmdBranchEnd, ln);
    int at = emit(kCmdElseIf, ln);
    if (b.next_patch >= 0) patch(b.next_patch, static_cast<uint32_t>(at));
    b.next_patch = -1;
    // An elif carries its condition and a fresh next target. An else has no arguments and sets
    // has_else, so a later elif or else is refused.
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
    // The block is taken off the stack first; every entry in its end_patches is then pointed at
    // the instruction emitted here.
    Block b = std::move(blocks_.back());
    blocks_.pop_back();
    int end_at;
    if (b.kind == BlockKind::If) {
      emit(kCmdBranchEnd, ln);
      end_at = emit(kCmdBlockEnd, ln);
    } else if (b.kind == BlockKind::While) {
      // A while's end loops back through kCmdBlockContinue with depth 1 (the while itself) before
      // kCmdBlockEnd.
      emit(kCmdBlockContinue, ln);
      arg(0, cf::kSelInt, cf::kOpSet, int_literal_code(1));
      end_at = emit(kCmdBlockEnd, ln);
    } else {
      end_at = emit(kCmdLoopEnd, ln);
    }
    for (int p : b.end_patches) patch(p, static_cast<uint32_t>(end_at));
    return;
  }
  if (kw == "loop") {
    Block b;
    b.kind = BlockKind::Loop;
    ExprP count;
    // The count is optional. Without it, argument 0 is the integer literal -1.
    if (pos < toks.size()) {
      count = parse_expr(ln, toks, pos);
      if (!count) return;
      if (count->type == VType::Text) {
        error(ln, count->col, "a loop count must be a number");
        return;
      }
      expect_end(ln, toks, pos);
    }
    b.open_instr = emit(kCmdLoop, ln);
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
    // A named label must already be in label_lines_ and is sent as a text literal. Any other token
    // starts a text expression, which is sent as its byte code and not checked here.
    if (toks[pos].kind == Tok::Ident || toks[pos].kind == Tok::String) {
      auto name = label_name(toks[pos]);
      if (!name || !label_lines_.count(*name)) {
        error(ln, toks[pos].col, "unknown label " + toks[pos].text + suggest_label(toks[pos].text));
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
    emit(kCmdGoto, ln);
    arg(0, cf::kSelTextInt, cf::kOpSet, bytes);
    return;
  }
  if (kw == "wait") {
    // wait N: N frames; the named forms (frames=, ms=) are the WAIT command itself.
    if (pos < toks.size() && toks[pos].kind == Tok::Ident && pos + 1 < toks.size() &&
        assign_op(toks[pos + 1]) >= 0) {
      // An identifier followed by an assignment operator (for example `wait ms = 500`) hands the
      // line, from `pos`, to the generic command parser with kCmdWait.
      command(ln, toks, pos, kCmdWait);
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
    emit(kCmdWait, ln);
    expr_arg(0, *e);
  }
}

// The optional depth must be an integer constant of at least 1; without it the depth is 1.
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
  // Walks from the innermost block outward. Example, stack [while, loop, if] from the outside in:
  // `break` counts the if (blocks=1), reaches the loop (counted=1) and emits kCmdLoopBreak 1.
  // `break 2` goes on to the while (blocks=2) and emits kCmdBlockBreak 2.
  for (size_t k = blocks_.size(); k-- > 0;) {
    const Block& b = blocks_[k];
    if (b.kind == BlockKind::Loop)
      ++counted;
    else
      ++blocks;
    if (b.kind == BlockKind::If) continue;
    if (++loops < n) continue;
    bool counted_loop = b.kind == BlockKind::Loop;
    int code = counted_loop ? (is_break ? kCmdLoopBreak : kCmdLoopContinue)
                            : (is_break ? kCmdBlockBreak : kCmdBlockContinue);
    emit(code, ln);
    arg(0, cf::kSelInt, cf::kOpSet, int_literal_code(counted_loop ? counted : blocks));
    return;
  }
  // Reached when fewer than n while or loop blocks enclose the statement.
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
    // Three label forms: an identifier or string naming a known label, `[text expression]`
    // computed at run time, or an error.
    if (toks[pos].kind == Tok::Ident || toks[pos].kind == Tok::String) {
      auto name = label_name(toks[pos]);
      if (!name || !label_lines_.count(*name)) {
        error(ln, toks[pos].col, "unknown label " + toks[pos].text + suggest_label(toks[pos].text));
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
  // Only call takes its parameters in parentheses; for return, any token left on the line starts
  // the list.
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
      // An item's kind is Int until a kind keyword or the expression's own type sets it.
      Item it{VType::Int, nullptr};
      bool explicit_kind = false;
      const Token& t = toks[pos];
      if (t.kind == Tok::Ident && (t.text == "int" || t.text == "real" || t.text == "text")) {
        it.kind = t.text == "int" ? VType::Int : t.text == "real" ? VType::Real : VType::Text;
        explicit_kind = true;
        ++pos;
      }
      // `_` has no expression to take a kind from, so the kind keyword is required.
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
        // Only text against number is a mismatch: `real 3` is accepted, `int "a"` is not.
        if ((it.kind == VType::Text) != (et == VType::Text)) {
          error(ln, it.e->col, "parameter kind does not match its value");
          return;
        }
      }
      items.push_back(std::move(it));
      // A missing comma ends the list; the closing parenthesis or the end of the line is checked
      // after it.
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
  // Results after `->` must be variables, indexed or plain, but not written with [].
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
  // VType values 1..3 give the slots 0..2 (int, real, text).
  for (const Item& it : items) counts[static_cast<int>(it.kind) - 1]++;
  for (unsigned c : counts)
    if (c > cf::kMaxParamsPerKind) {
      error(ln, toks[0].col, "at most 16 parameters of each kind");
      return;
    }
  // The three per-kind counts are packed into the instruction's parameter word.
  emit(is_call ? kCmdCall : kCmdReturn, ln, cf::pack_param_word(counts[0], counts[1], counts[2]));
  if (is_call) arg(0, cf::kSelTextInt, cf::kOpSet, label_bytes);
  unsigned k[3] = {0, 0, 0};
  for (const Item& it : items) {
    int kind = static_cast<int>(it.kind) - 1;
    // Argument ids are the kind's base plus the item's position among items of that kind. Example:
    // `call f(1, "a", 2)` gives int base+0, text base+0 and int base+1.
    unsigned n = k[kind]++;
    int base = is_call ? (kind == 0   ? cf::kCallIntIdBase
                          : kind == 1 ? cf::kCallRealIdBase
                                      : cf::kCallTextIdBase)
                       : (kind == 0   ? cf::kReturnIntIdBase
                          : kind == 1 ? cf::kReturnRealIdBase
                                      : cf::kReturnTextIdBase);
    // A skipped `_` still advanced its kind's position above, so later items keep their ids, but
    // it emits no argument.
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
    // The index is a default Expr, an Int literal, holding the counter value.
    auto ix = std::make_unique<Expr>();
    ix->i = r[kind]++;
    src.index.push_back(std::move(ix));
    emit(kCmdLet, ln);
    expr_arg(0, *t);
    expr_arg(1, src);
  }
}

}  // namespace zv::zvcom
