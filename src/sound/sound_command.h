// The three sound commands on decoded arguments: SOUND, SOUND_DELETE and SOUND_GET. The script
// binding (commands/sound_commands.cpp) decodes the instruction and stores SOUND_GET's answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::sound {

constexpr int kSoundArgs = 14;  // ids 0..13

struct SoundArgs {
  bool given[kSoundArgs] = {};
  int64_t value[kSoundArgs] = {};
  std::string path;  // id 0
  std::string file;  // id 2
};

// SOUND. Returns 0, or -1 after a fatal report. `command` names the command in reports.
int8_t sound_command(const SoundArgs& a, std::string_view command);
// SOUND_DELETE: stops and removes the object (a group with everything below it).
int8_t sound_delete(std::string_view path);

constexpr int kSoundGetSelectors = 23;  // ids 1..22

struct SoundAnswer {
  enum Kind : uint8_t { Int, Text, Clear } kind = Int;
  int64_t value = 0;
  std::string text;
};
// SOUND_GET: the answers to write into the target variable, in order (the last one stays). A
// missing object gives one Clear answer (0 or the empty text).
bool sound_get(std::string_view path, const bool (&given)[kSoundGetSelectors],
               std::vector<SoundAnswer>& out);

}  // namespace zv::sound
