// Reading the user settings files and deriving the save folder.
#include "storage/user_settings.h"

#include "common/byte_reader.h"
#include "platform/platform.h"

namespace zv {
namespace {

// Reads at most the first 128 bytes, the 32 values, ignoring the rest of a larger file; false when
// the file cannot be opened or read, and then `out` is left as it was.
bool read_settings_file(const std::string& path, SettingsValues& out) {
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return false;
  uint8_t bytes[kSettingsValues * 4] = {};
  size_t n = f.size < sizeof bytes ? static_cast<size_t>(f.size) : sizeof bytes;
  bool ok = platform::read_file_at(f, 0, bytes, n);
  platform::close_read_file(f);
  if (ok) out = parse_settings(bytes, n);
  return ok;
}

std::string read_driver_file(const std::string& path) {
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return {};
  // Only the first 4096 bytes are read; parse_driver_path keeps just the first line of them.
  char bytes[4096] = {};
  size_t n = f.size < sizeof bytes ? static_cast<size_t>(f.size) : sizeof bytes;
  bool ok = platform::read_file_at(f, 0, bytes, n);
  platform::close_read_file(f);
  return ok ? parse_driver_path(std::string_view(bytes, n)) : std::string();
}

// A 0/1 switch; other values leave the setting.
int switch_value(uint32_t v) {
  // -1 is the EngineChoices value that keeps the built-in default, so 2 or more acts as unset.
  return v <= 1 ? static_cast<int>(v) : -1;
}

}  // namespace

UserSettings& user_settings() {
  static UserSettings s;
  return s;
}

SettingsValues parse_settings(const uint8_t* data, size_t size) {
  SettingsValues v{};
  ByteReader r(data, size);
  for (uint32_t& x : v) {
    uint32_t value = r.u32();
    // The reader stops at the first value it cannot supply whole: 10 bytes give values 0 and 1,
    // the last 2 bytes are dropped and the rest stay 0.
    if (!r.ok()) break;
    x = value;
  }
  return v;
}

std::string parse_driver_path(std::string_view text) {
  // For example "  /opt/x/lib.so\t\r\nmore" yields "/opt/x/lib.so".
  size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The inverse of parse_settings: 32 values give 128 bytes, each least significant byte first.
std::vector<uint8_t> settings_bytes(const SettingsValues& values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

EngineChoices engine_choices(const UserSettings& s) {
  EngineChoices c;
  // With no engine file every choice stays at its default.
  if (!s.engine_file) return c;
  const SettingsValues& v = s.engine;
  c.allow_level2 = switch_value(v[2]);
  c.allow_level3 = switch_value(v[3]);
  c.single_core = v[4] == 0;
  if (v[7] <= 3) c.scale_mode = static_cast<int>(v[7]);
  // Drawing method 3 selects nearest neighbour, 0 to 2 bilinear; larger values leave the filter
  // unset.
  if (v[8] <= 3) c.filter = v[8] == 3 ? 0 : 1;
  return c;
}

std::string title_folder_name(std::string_view title_id) {
  std::string out(title_id);
  // The cast stops bytes 128 and above, such as UTF-8, from counting as control bytes where char
  // is signed.
  for (char& c : out)
    if (c == '/' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  // assign(1, c) rather than = "_": GCC 12 at -O3 warns (-Wrestrict) on the literal form here.
  if (out.empty() || out == "." || out == "..") out.assign(1, '_');
  return out;
}

std::string save_folder_for(int mode, std::string_view title_id, const std::string& game_folder,
                            const std::string& data_home, const std::string& documents) {
  // For mode 2, title "a/b" and documents "D/" the result is "D/MOSSGATE-LAB_SaveData/a_b/save/".
  const std::string r =
      std::string(kSaveMaker) + "_SaveData/" + title_folder_name(title_id) + "/save/";
  switch (mode) {
    case 1:
      return data_home + r;
    case 2:
      return documents + r;
    case 3:
      return documents + "My Games/" + r;
    default:
      return game_folder + "save/";
  }
}

void read_user_settings_files(const std::string& folder, std::string_view title_id,
                              const std::string& data_home, const std::string& documents) {
  UserSettings& s = user_settings();
  // Reset first so values from an earlier call do not survive a missing file.
  s = UserSettings{};
  s.engine_file = read_settings_file(folder + kEngineSettingsFile, s.engine);
  s.folder_file = read_settings_file(folder + kFolderSettingsFile, s.folders);
  s.emote_driver = read_driver_file(folder + kDriverSettingsFile);
  // Drawing methods 2 and 3 are the CPU-only ones.
  s.gpu_allowed = !(s.engine_file && (s.engine[8] == 2 || s.engine[8] == 3));
  uint32_t mode = s.folders[kSaveFolderModeIndex];
  // A missing folder file leaves index 21 at 0, so it and any mode above 3 both use the game
  // folder.
  s.save_folder_mode = mode <= 3 ? static_cast<int>(mode) : 0;
  s.save_folder = save_folder_for(s.save_folder_mode, title_id, folder, data_home, documents);
}

}  // namespace zv
