// Readable text of the compiled files: instructions with their decoded arguments and
// expressions, labels, variables, the command table, the configuration and the error texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/compiled_format.h"

namespace zv::dump {

struct Context {
  cf::ScriptKey key{};                           // from the title identifier
  std::string title_id;                          // for the hint when a file does not decipher
  std::map<int, std::string> var_names;          // from zvcom's symbol file, when there is one
  std::optional<cf::CommandTableFile> commands;  // names for the instructions when known
};

// The postfix records of one expression, e.g. `H1000 B2 *`; malformed bytes end the text with
// `<bad record at N>`.
std::string expression_text(const uint8_t* p, size_t n);

// Dumps one file by its base name (zvc.zbn, zvt00003.zbn, ...). False with a message on a
// malformed or unknown file.
bool dump_file(const std::string& base_name, const std::vector<uint8_t>& data, const Context& ctx,
               std::string& out);

// Dumps every compiled file of a zvbin folder, command table first.
bool dump_folder(const std::string& dir, const std::string& title_id, std::string& out);

// The variable names of a symbol file's text ("var NUMBER NAME [FILE]" lines).
std::map<int, std::string> read_symbol_names(const std::string& text);

// The line added under an instruction file that reads in clear but cannot be deciphered with the
// key in use.
std::string decipher_hint(const std::string& title_id);

}  // namespace zv::dump
