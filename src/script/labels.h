// Labels from zvl.zbn: name, instruction index, script file, and the block and loop depths at the
// label. Looked up by MurmurHash2 through 256 buckets by the hash's top byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct Label {
  std::string name;
  uint32_t hash = 0;
  int32_t ip = 0;
  uint16_t file_no = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
};

// Reads zvl.zbn. Every length and count is checked against the data and every file number
// against script_count; a malformed file is error 900000 (reported, false returned).
bool load_labels(std::span<const uint8_t> data, int script_count);
void clear_labels();

// Index of the label or -1.
int find_label(std::string_view name);

// The loaded labels as label_at reads them, inline for the interpreter's calls.
namespace label_view {
extern const Label* data;
extern size_t count;
}  // namespace label_view
inline const Label* label_at(int index) {
  const size_t i = static_cast<size_t>(index);  // a negative index lies past the end
  return i < label_view::count ? label_view::data + i : nullptr;
}

}  // namespace zv
