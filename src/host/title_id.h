// The game's title identifier (its CRC-32 is the script key; it names the save folder). It is
// taken, in order, from --title-id; the identifier stored in this executable beside its attached
// pack; the project file (*.zvp) in the game folder; the embedded demo game's.
#pragma once

#include <string>
#include <string_view>

namespace zv {

struct TitleIdChoice {
  std::string id;
  std::string origin;  // English, for reports: "--title-id", "this executable", a file, ...
};

// The choice for this run. command_line_id is used when has_command_line_id; attached_id is the
// executable's own (empty when none); game_folder ends in '/'.
TitleIdChoice choose_title_id(bool has_command_line_id, const std::string& command_line_id,
                              const std::string& attached_id, const std::string& game_folder);

}  // namespace zv
