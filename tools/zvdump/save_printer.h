// Readable text of save files (.sd) and of the user settings files zvcfg.dat and zvsfs.dat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::dump {

// Whether a file of this base name is a save or settings file (by its name).
bool is_save_or_settings_name(const std::string& base_name);
// Prints every block of a save file with its record decoded, or the 32 settings values. False,
// with an "error:" line, at the first fault (the blocks before it are printed).
bool dump_save_or_settings(const std::string& base_name, const std::vector<uint8_t>& data,
                           std::string& out);

}  // namespace zv::dump
