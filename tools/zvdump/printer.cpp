/*
 * Turns compiled files, save files and the symbol file into readable text appended to out.
 * dump_file picks a reader and a printer from the file's name. A Context carries the script key
 * and title id for instruction files and, when available, the command table and variable names
 * used to name commands, arguments and variables. dump_folder builds that Context once from the
 * folder's zvsym.txt and zvc.zbn, then dumps every .zbn in name order. expression_text decodes the
 * expression records shared by instruction arguments and text initial values.
 */
#include "printer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "records.h"
#include "save_printer.h"

namespace zv::dump {
namespace {

namespace fs = std::filesystem;

// The format attribute lets GCC and Clang check the arguments against the format string.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  // vsnprintf cuts results longer than 511 characters.
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// CP932 bytes as a quoted UTF-8 text with \n, \t, \\ and \" escaped.
std::string quote_text(std::string_view cp) {
  // Converting before escaping keeps multi-byte characters whole. Only bytes below 32 other than
  // newline and tab become \xNN.
  std::string u = cp932_to_utf8(cp), s = "\"";
  for (char c : u) {
    if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else if (c == '\\')
      s += "\\\\";
    else if (c == '"')
      s += "\\\"";
    else if (static_cast<unsigned char>(c) < 32)
      s += fmt("\\x%02x", static_cast<unsigned char>(c));
    else
      s += c;
  }
  return s + "\"";
}

// Reference kinds are marked with a backquote for kRefKind1, # for kRefKind2, and nothing for any
// other kind.
const char* ref_prefix(uint8_t k) {
  return k == cf::kRefKind1 ? "`" : k == cf::kRefKind2 ? "#" : "";
}

}  // namespace

std::string expression_text(const uint8_t* p, size_t n) {
  std::string out;
  size_t pos = 0;
  while (pos < n) {
    if (n - pos < 3) return out + fmt("<bad record at %zu>", pos);
    uint8_t op = p[pos];
    // Each record is an op byte, a little-endian 16-bit length and that many operand bytes. Length
    // bytes 05 01 give len 0x105 = 261.
    size_t len = p[pos + 1] | (p[pos + 2] << 8);
    // Written as a subtraction so that a large len cannot overflow pos + 3 + len.
    if (len > n - pos - 3) return out + fmt("<bad record at %zu>", pos);
    ByteReader r(p + pos + 3, len);
    std::string t;
    switch (op) {
      case cf::kExInt8:
        // Each numeric op needs its exact operand size. A mismatch leaves t empty, which ends the
        // walk with a bad-record mark below.
        t = len == 1 ? fmt("B%d", r.i8()) : "";
        break;
      case cf::kExInt16:
        t = len == 2 ? fmt("W%d", r.i16()) : "";
        break;
      case cf::kExInt32:
        t = len == 4 ? fmt("I%d", r.i32()) : "";
        break;
      case cf::kExInt64:
        t = len == 8 ? fmt("L%" PRId64, r.i64()) : "";
        break;
      case cf::kExReal:
        t = len == 8 ? fmt("F%.17g", r.f64()) : "";
        break;
      case cf::kExText: {
        if (len < 2) break;
        // The first operand byte is the delimiter and the body is the next len - 2 bytes, so the
        // final operand byte is not shown. The delimiter is printed after / only when it is not a
        // double quote.
        char delim = static_cast<char>(p[pos + 3]);
        std::string_view body(reinterpret_cast<const char*>(p + pos + 4), len - 2);
        t = "M" + quote_text(body);
        if (delim != '"') t += "/" + std::string(1, delim);
        break;
      }
      case cf::kExVar:
      case cf::kExIndexOpen:
      case cf::kExWholeVar:
        // A variable reference carries a kind byte and then a u16 number. It prints as the op byte
        // as a character, the kind mark and the number, with [ after an index opening.
        if (len == 3) {
          uint8_t k = r.u8();
          t = fmt("%c%s%u%s", op, ref_prefix(k), r.u16(), op == cf::kExIndexOpen ? "[" : "");
        }
        break;
      case cf::kExIndexClose:
        t = len == 0 ? "]" : "";
        break;
      default:
        // An unknown op without operands prints as its own byte. An unknown op with operands
        // prints a description instead of stopping the walk.
        if (len == 0)
          t = std::string(1, static_cast<char>(op));
        else
          t = fmt("<op 0x%02x with %zu operand bytes>", op, len);
    }
    // On any malformed record, the text decoded so far is returned with the position of the bad
    // record.
    if (t.empty()) return out + fmt("<bad record at %zu>", pos);
    if (!out.empty()) out += ' ';
    out += t;
    pos += 3 + len;
  }
  return out;
}

namespace {

std::string command_name(const Context& ctx, int code) {
  // Without a command table, or for codes beyond it, commands show as CMD followed by the code.
  if (ctx.commands && code < static_cast<int>(ctx.commands->commands.size()))
    return ctx.commands->commands[code].name;
  return fmt("CMD%d", code);
}

std::string arg_name(const Context& ctx, int code, int id) {
  if (ctx.commands && code < static_cast<int>(ctx.commands->commands.size()) &&
      id < static_cast<int>(ctx.commands->commands[code].args.size()))
    return ctx.commands->commands[code].args[id].name;
  return fmt("arg%d", id);
}

// Jump-target records carry an instruction index and no expression.
bool is_target(const Context& ctx, int code, int id, const cf::ArgRecord& a) {
  // A nonzero selector always means an expression. With no command table, every selector-0 record
  // is taken as a target. With a table, only arguments of kind kKindPassThrough are targets, and
  // an id past the command's argument list is not.
  if (a.selector != 0) return false;
  if (!ctx.commands || code >= static_cast<int>(ctx.commands->commands.size())) return true;
  const auto& args = ctx.commands->commands[code].args;
  return id < static_cast<int>(args.size()) && args[id].kind == cf::kKindPassThrough;
}

// "  (1000 count, 1002 map)": the names of the variables an expression uses, when known.
std::string variable_names_of(const uint8_t* p, size_t n, const Context& ctx) {
  std::string s;
  // Walks the same record layout as expression_text but stops quietly at a malformed record. The
  // variable number is in operand bytes 1 and 2, after the kind byte. Nothing is scanned when no
  // names were loaded.
  for (size_t pos = 0; !ctx.var_names.empty() && pos < n && n - pos >= 3;) {
    uint8_t op = p[pos];
    size_t len = p[pos + 1] | (p[pos + 2] << 8);
    if (len > n - pos - 3) break;
    bool var = op == cf::kExVar || op == cf::kExIndexOpen || op == cf::kExWholeVar;
    if (var && len == 3) {
      int number = p[pos + 4] | (p[pos + 5] << 8);
      auto it = ctx.var_names.find(number);
      if (it != ctx.var_names.end()) {
        s += s.empty() ? "  (" : ", ";
        ((s += std::to_string(number)) += ' ') += it->second;
      }
    }
    pos += 3 + len;
  }
  return s.empty() ? s : s + ")";
}

void dump_instructions(const cf::InstructionFile& f, const Context& ctx, std::string& out) {
  out += fmt("instructions %zu, argument records %zu, expression bytes %zu\n", f.instrs.size(),
             f.args.size(), f.exprs.size());
  // Argument records are handed out in instruction order, so next runs across the whole loop. With
  // arg counts 2, 0 and 3, the instructions take records 0 to 1, none, and 2 to 4.
  size_t next = 0;
  for (size_t k = 0; k < f.instrs.size(); ++k) {
    const cf::InstrRecord& ir = f.instrs[k];
    // A line from an included file shows that file, as a diagnostic would: "inc.zvs:12".
    std::string where = std::to_string(f.lines[k]);
    // source_of indexes sources from 1, and 0 marks the main file, whose lines show as a bare
    // number.
    if (k < f.source_of.size() && f.source_of[k] != 0)
      where = cp932_to_utf8(f.sources[f.source_of[k] - 1u]) + ":" + where;
    out += fmt("%5zu  line %-5s %s", k, where.c_str(), command_name(ctx, ir.code).c_str());
    // Call and return pack three counts into the parameter word. Other commands show the word in
    // hex, and only when it is nonzero.
    if (ir.code == kCmdCall || ir.code == kCmdReturn) {
      unsigned i, r, t;
      cf::unpack_param_word(ir.param_word, i, r, t);
      out += fmt(" (int %u, real %u, text %u)", i, r, t);
    } else if (ir.param_word) {
      out += fmt(" word=0x%04x", ir.param_word);
    }
    out += '\n';
    for (int j = 0; j < ir.arg_count; ++j, ++next) {
      // When the counts need more records than exist, the rest of this instruction's arguments are
      // skipped.
      if (next >= f.args.size()) {
        out += "         <argument record missing>\n";
        break;
      }
      const cf::ArgRecord& a = f.args[next];
      out += fmt("         %s(%u)", arg_name(ctx, ir.code, a.id).c_str(), a.id);
      if (a.op) out += fmt(" op=%u", a.op);
      if (a.spare) out += fmt(" spare=%u", a.spare);
      // For a jump target, length holds the target instruction index.
      if (is_target(ctx, ir.code, a.id, a)) {
        out += fmt(" -> %u", a.length);
        if (a.offset) out += fmt(" offset=%u", a.offset);
      } else if (static_cast<uint64_t>(a.offset) + a.length > f.exprs.size()) {
        out += fmt(" sel=%u <expression %u+%u outside section C>", a.selector, a.offset, a.length);
      } else if (ir.code == kCmdTextAppend) {
        out += " = " + quote_text(std::string_view(
                           reinterpret_cast<const char*>(f.exprs.data() + a.offset), a.length));
      } else {
        out += fmt(" sel=%u = ", a.selector) + expression_text(f.exprs.data() + a.offset, a.length);
        out += variable_names_of(f.exprs.data() + a.offset, a.length, ctx);
      }
      out += '\n';
    }
  }
}

// Any kind that is not matched falls through to pass.
const char* kind_name(uint8_t k) {
  return k == cf::kKindInt    ? "int"
         : k == cf::kKindText ? "text"
         : k == cf::kKindRaw  ? "raw"
                              : "pass";
}

void dump_commands(const cf::CommandTableFile& t, std::string& out) {
  out += fmt("commands %zu\n", t.commands.size());
  for (size_t c = 0; c < t.commands.size(); ++c) {
    out += fmt("%3zu %s\n", c, t.commands[c].name.c_str());
    for (size_t j = 0; j < t.commands[c].args.size(); ++j) {
      const cf::ArgDef& a = t.commands[c].args[j];
      out += fmt("      %2zu %-20s %-4s check %u\n", j, a.name.c_str(), kind_name(a.kind), a.check);
    }
  }
  out += "library error texts\n";
  for (size_t i = 0; i < t.lib_errors.size(); ++i)
    out += fmt("  %2zu ", i) + quote_text(t.lib_errors[i]) + "\n";
  out += "key table";
  for (int i = 0; i < cf::kKeyTableSize; ++i)
    out += (i % 16 ? " " : "\n  ") + fmt("%3u", t.key_table[i]);
  out += '\n';
}

void dump_variables(const std::vector<cf::VariableDef>& vars, const Context& ctx,
                    std::string& out) {
  static const char* const types[] = {"?", "int", "real", "text"};
  out += fmt("variables %zu\n", vars.size());
  for (const cf::VariableDef& v : vars) {
    out += fmt("  %5u scope %u class %u file %u %s", v.number, v.scope, v.var_class, v.file,
               types[v.type <= 3 ? v.type : 0]);
    for (uint32_t d : v.dims) out += fmt("[%u]", d);
    // Any type other than int and real, including unknown types, is shown by decoding text_init as
    // expression records.
    if (v.type == cf::kTypeInt)
      out += fmt(" = %" PRId64, v.int_init);
    else if (v.type == cf::kTypeReal)
      out += fmt(" = %.17g", v.real_init);
    else
      out += " = " + expression_text(reinterpret_cast<const uint8_t*>(v.text_init.data()),
                                     v.text_init.size());
    auto name = ctx.var_names.find(v.number);
    if (name != ctx.var_names.end()) (out += "  ") += name->second;
    out += '\n';
  }
}

bool read_all(const fs::path& p, std::vector<uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  // Fails only when the file cannot be opened. An empty file gives an empty vector.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

namespace {

// Appends the error line and returns false, so branches can end with return failed(...).
bool failed(std::string& out, const std::string& why) {
  out += "error: " + why + "\n";
  return false;
}

void dump_script_list(const ScriptList& list, std::string& out) {
  out += fmt("script files %zu\n", list.numbers.size());
  for (const cf::ScriptListEntry& e : list_entries(list))
    out += fmt("  %5u value %u ", e.number, e.value) + quote_text(e.name) + "\n";
}

void dump_labels(const LabelFile& f, std::string& out) {
  out += fmt("labels %zu\n", f.labels.size());
  for (const Label& l : f.labels) {
    out += fmt("  hash %08x file %u instruction %d blocks %u loops %u ", l.hash, l.file_no, l.ip,
               l.block_depth, l.loop_depth) +
           quote_text(l.name);
    // A stored hash that is not the name's makes the label unreachable: show both.
    if (l.hash != cf::label_hash(l.name))
      out += fmt(" (the name hashes to %08x)", cf::label_hash(l.name));
    out += "\n";
  }
}

void dump_config(const cf::ProjectConfig& c, std::string& out) {
  out += fmt("screen %d x %d, show %u, threaded %u, debug %u, sound %u, resizable %u, frame %u\n",
             c.width, c.height, c.show_window, c.threaded_frames, c.debug_mode, c.sound,
             c.resizable, c.window_frame);
  out += fmt("image order %u %u %u %u %u %u %u %u, sound order %u %u %u %u\n", c.image_ext_order[0],
             c.image_ext_order[1], c.image_ext_order[2], c.image_ext_order[3], c.image_ext_order[4],
             c.image_ext_order[5], c.image_ext_order[6], c.image_ext_order[7], c.sound_ext_order[0],
             c.sound_ext_order[1], c.sound_ext_order[2], c.sound_ext_order[3]);
  out += fmt("loose files first: development %u, packed %u\ncaption ", c.loose_first_dev,
             c.loose_first_packed) +
         quote_text(c.caption) + "\n";
}

// The name is zvt, five more characters, then .zbn, 12 characters in all; the five middle
// characters are not checked. zvt.zbn itself is only 7 characters and has its own branch.
bool is_instruction_file(const std::string& name) {
  return name.size() == 12 && name.compare(0, 3, "zvt") == 0 && name.compare(8, 4, ".zbn") == 0;
}

}  // namespace

bool dump_file(const std::string& name, const std::vector<uint8_t>& d, const Context& ctx,
               std::string& out) {
  // The heading is written first, so a failure shows under the file's own name.
  out += "== " + name + "\n";
  const uint8_t* p = d.data();
  const size_t n = d.size();
  std::string why;
  if (name == "zvc.zbn") {
    CommandTable t;
    if (!read_command_table(p, n, t, &why)) return failed(out, why);
    dump_commands(t, out);
  } else if (name == "zvt.zbn") {
    ScriptSetHeader s;
    if (!read_script_set(p, n, s, &why)) return failed(out, why);
    out += fmt("version %u, highest variable %u, compiler value %u\n", s.version,
               s.highest_variable, s.compiler_value);
  } else if (name == "zvt_list.zbn") {
    ScriptList l;
    if (read_script_list(p, n, l, &why) != 0) return failed(out, why);
    dump_script_list(l, out);
  } else if (is_instruction_file(name)) {
    InstructionData f;
    if (!read_instruction_file(p, n, ctx.key, f, &why)) {
      failed(out, why);
      // When the data will not decipher with the key, a hint about the title id follows the error.
      if (instruction_file_undecipherable(p, n, ctx.key)) out += decipher_hint(ctx.title_id);
      return false;
    }
    dump_instructions(instruction_records(f), ctx, out);
  } else if (name == "zvl.zbn") {
    LabelFile l;
    if (!read_label_file(p, n, l, &why)) return failed(out, why);
    dump_labels(l, out);
  } else if (name == "zvv.zbn") {
    std::vector<VariableRecord> v;
    if (read_variable_file(p, n, v, &why) != 0) return failed(out, why);
    dump_variables(variable_defs(v), ctx, out);
  } else if (name == "zve.zbn") {
    std::vector<cf::ErrorTextEntry> e;
    if (!read_error_text_file(p, n, e, &why)) return failed(out, why);
    out += fmt("error texts %zu\n", e.size());
    for (const auto& x : e) out += fmt("  %06u ", x.code) + quote_text(x.text) + "\n";
  } else if (name == "zvcfg.zbn") {
    cf::ProjectConfig c;
    if (!read_config_file(p, n, c, &why)) return failed(out, why);
    dump_config(c, out);
  } else if (name == "zvsym.txt") {
    // The compiler's symbol file: shown as the names it gives.
    std::map<int, std::string> names = read_symbol_names(std::string(d.begin(), d.end()));
    out += fmt("variable names %zu\n", names.size());
    for (const auto& [number, var] : names) out += fmt("  %5d %s\n", number, var.c_str());
  } else if (is_save_or_settings_name(name)) {
    // Save and settings files report their own success or failure.
    return dump_save_or_settings(name, d, out);
  } else {
    // A .zbn name that matches no branch ends here, so in a folder dump it prints this error and
    // makes the folder's result false.
    return failed(out, "not a compiled file name");
  }
  return true;
}

std::string decipher_hint(const std::string& title_id) {
  std::string s = "hint: this file cannot be deciphered with the title id '";
  s += title_id;
  s += "'; give the game's id with --title-id ID (without it, zvdump takes title_id from the "
       "*.zvp project file beside the zvbin folder)\n";
  return s;
}

// Keeps lines of the form "var NUMBER NAME". Other kinds and lines that do not parse are skipped,
// and a repeated number keeps the last name.
std::map<int, std::string> read_symbol_names(const std::string& text) {
  std::map<int, std::string> names;
  std::istringstream in(text);
  std::string kind, name;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    if (words >> kind >> number >> name && kind == "var") names[number] = name;
  }
  return names;
}

bool dump_folder(const std::string& dir, const std::string& title_id, std::string& out) {
  Context ctx;
  // The context is built once and shared by every file in the folder.
  ctx.key = cf::script_key(title_id);
  ctx.title_id = title_id;
  std::vector<uint8_t> d;
  if (read_all(fs::path(dir) / "zvsym.txt", d))
    ctx.var_names = read_symbol_names(std::string(d.begin(), d.end()));
  CommandTable t;
  // A command table that fails to read leaves commands unset, so commands and arguments fall back
  // to numbered names.
  if (read_all(fs::path(dir) / "zvc.zbn", d) && read_command_table(d.data(), d.size(), t))
    ctx.commands = std::move(t);
  std::vector<std::string> names;
  // Only .zbn files are listed, so zvsym.txt is used for names but not dumped itself. This
  // iterator throws if dir cannot be opened.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".zbn") names.push_back(e.path().filename().string());
  // Sorted names make the output order repeatable.
  std::sort(names.begin(), names.end());
  bool ok = true;
  for (const std::string& n : names) {
    // An unreadable file is reported under its heading, and the remaining files are still dumped.
    if (!read_all(fs::path(dir) / n, d)) {
      out += "== " + n + "\nerror: cannot read\n";
      ok = false;
      continue;
    }
    ok = dump_file(n, d, ctx, out) && ok;
  }
  return ok;
}

}  // namespace zv::dump
