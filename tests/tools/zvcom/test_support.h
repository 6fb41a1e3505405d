// Compiles source texts in memory and reads the results back for the compiler's tests.
#pragma once

#include <string>
#include <vector>

#include "script/compiled_files.h"
#include "zvcom/compiler.h"
#include "zvdump/printer.h"
#include "zvdump/records.h"

namespace zv::zvcom::test {

// One in-memory compile: the success flag, the diagnostics in order, the output files by name and
// the title whose key deciphers the instruction files.
struct Compiled {
  bool ok = false;
  std::vector<std::string> diags;
  Output out;
  std::string title = "123456789";  // CRC-32 0xCBF43926: key bytes CB F4 39 26
};

// main.zvs is the only listed script and is appended after `extra`, so includes can name the extra
// files.
inline Compiled compile_text(const std::string& src, const std::vector<SourceFile>& extra = {}) {
  Compiled c;
  Project p;
  p.title_id = c.title;
  p.scripts = {"main.zvs"};
  std::vector<SourceFile> files = extra;
  files.push_back({"main.zvs", src});
  c.ok = compile(p, files, c.out, c.diags);
  return c;
}

inline cf::InstructionFile instructions(const Compiled& c, int n = 0) {
  const std::vector<uint8_t>& bytes = c.out.at(cf::instruction_file_name(n));
  InstructionData d;
  // A file the reader rejects yields an empty InstructionFile instead of failing here.
  if (!read_instruction_file(bytes.data(), bytes.size(), cf::script_key(c.title), d)) return {};
  return dump::instruction_records(d);
}

// The instruction listing of zvdump without the header line and the source line numbers.
inline std::string listing(const Compiled& c, int n = 0) {
  dump::Context ctx;
  ctx.key = cf::script_key(c.title);
  const std::vector<uint8_t>& table = c.out.at("zvc.zbn");
  CommandTable t;
  // If the command table cannot be read, the dump still runs, but without command names.
  if (read_command_table(table.data(), table.size(), t)) ctx.commands = std::move(t);
  std::string text;
  dump::dump_file(cf::instruction_file_name(n), c.out.at(cf::instruction_file_name(n)), ctx, text);
  std::string out;
  // The listing starts after the second newline.
  size_t pos = text.find('\n', text.find('\n') + 1) + 1;  // skip "== name" and the counts
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    size_t l = line.find("  line ");
    if (l != std::string::npos) {
      size_t name = line.find_first_not_of(' ', line.find_first_of(' ', l + 7));
      line = line.substr(0, l) + " " + line.substr(name);
      line.erase(0, line.find_first_not_of(' '));
    } else {
      // Lines without a line column are reindented to exactly two spaces.
      line = "  " + line.substr(line.find_first_not_of(' '));
    }
    out += line + "\n";
    pos = end + 1;
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

}  // namespace zv::zvcom::test
