// The font list: one entry per installed family, plus alias entries under the face names games
// ask for. Built once at start-up (in the background); lives until exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr uint8_t kPitchProportional = 1;
inline constexpr uint8_t kPitchFixed = 0;

struct FontFace {
  std::string file;  // empty: none
  int index = 0;     // face index inside the file
};

struct FontEntry {
  std::string name;  // CP932 face name
  uint8_t non_japanese = 1;
  uint8_t pitch = kPitchProportional;
  FontFace regular;
  FontFace bold;  // the family's own bold face; empty when it has none
};

// The list; waits for a build started by start_font_list_build to finish.
std::vector<FontEntry>& font_list();
// Builds the list on a thread of its own; font_list() and wait_for_font_list() wait for it.
void start_font_list_build();
// Waits for a started build; true when one was waited for.
bool wait_for_font_list();

// Fills the list from fontconfig (replacing what was there) and appends the aliases.
void build_font_list();
// Appends an entry named `alias` for every alias whose target family is in the list and whose
// name is not there yet.
void add_font_aliases();
// First entry whose name equals `name` byte for byte; -1 when none.
int find_font(std::string_view name);
// The entry the slots start with: the first of the system's usual face names that exists, else 0.
int default_font();

}  // namespace zv
