// The player's machine settings: the engine settings file zvcfg.dat and the save-folder settings
// file zvsfs.dat, each 32 little-endian u32 values, read once at start-up from the game folder.
// A missing file changes nothing; a short one leaves the missing values 0. The save folder is
// derived here from the save-folder mode and the title identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr const char* kEngineSettingsFile = "zvcfg.dat";
inline constexpr const char* kFolderSettingsFile = "zvsfs.dat";
inline constexpr int kSettingsValues = 32;
inline constexpr int kSaveFolderModeIndex = 21;
inline constexpr const char* kSaveMaker = "MOSSGATE-LAB";
// The character player driver: one line holding the absolute path of the shared library, in a
// text file next to the two settings files (there is no settings program on Linux to write it
// into them).
inline constexpr const char* kDriverSettingsFile = "zvemote.txt";

using SettingsValues = std::array<uint32_t, kSettingsValues>;

// What the engine settings choose among the settings the engine has; -1 or an unset flag leaves
// the built-in default.
struct EngineChoices {
  int allow_level2 = -1;     // index 2: the faster blend kernels (0 off, 1 on)
  int allow_level3 = -1;     // index 3
  bool single_core = false;  // index 4 = 0: one worker at most
  int scale_mode = -1;       // index 7: 0 fit, 1 fill, 2 stretch, 3 none
  int filter = -1;           // index 8: 0 nearest neighbour (method 3), 1 bilinear
};

struct UserSettings {
  bool engine_file = false;  // zvcfg.dat was read
  bool folder_file = false;  // zvsfs.dat was read
  SettingsValues engine{};
  SettingsValues folders{};
  int save_folder_mode = 0;
  std::string save_folder;   // UTF-8, ending in '/'
  std::string emote_driver;  // UTF-8 path of the character player driver; empty: none
  bool gpu_allowed = true;   // the drawing method (index 8) does not turn the GPU path off
};
UserSettings& user_settings();

// Up to 32 values from a file's bytes; values the bytes do not reach stay 0, bytes past 128 are
// ignored (a partly present last value counts as absent).
SettingsValues parse_settings(const uint8_t* data, size_t size);
std::vector<uint8_t> settings_bytes(const SettingsValues& values);
EngineChoices engine_choices(const UserSettings& s);

// The folder-name form of a title identifier: bytes that cannot stand in a folder name ('/',
// control bytes) become '_', and an empty, "." or ".." identifier becomes "_".
std::string title_folder_name(std::string_view title_id);
// The save folder of a mode (other values count as 0): 0 `save/` in the game folder, 1 the data
// home, 2 the documents folder, 3 "My Games" in the documents folder, the last three followed by
// MAKER_SaveData/TITLE/save/.
std::string save_folder_for(int mode, std::string_view title_id, const std::string& game_folder,
                            const std::string& data_home, const std::string& documents);

// The first line of a driver settings file, without surrounding blanks and line ends.
std::string parse_driver_path(std::string_view text);

// Start-up: reads both files from `folder` (UTF-8, ending in '/') and derives the save folder.
void read_user_settings_files(const std::string& folder, std::string_view title_id,
                              const std::string& data_home, const std::string& documents);

}  // namespace zv
