// The layer image command: creates layer objects and changes every attribute of a layer. The
// command's arguments arrive as a plain record, filled by the script command's binding or by
// tests.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

inline constexpr int kLayerImageArgs = 58;

struct LayerImageArgs {
  bool given[kLayerImageArgs] = {};
  int64_t value[kLayerImageArgs] = {};
  uint8_t op[kLayerImageArgs] = {};  // 0 =, 1 +=, 2 -=, 3 *=, 4 /=
  std::string text[kLayerImageArgs];

  void set(int id, int64_t v, uint8_t operation = 0) {
    given[id] = true;
    value[id] = v;
    op[id] = operation;
  }
  void set(int id, std::string s) {
    given[id] = true;
    text[id] = std::move(s);
  }
};

// Runs the command: 0 done, -1 after an error was reported (or the stop flag was set).
int8_t layer_image(const LayerImageArgs& args);

// How the binding fills the record: text arguments go to `text`, the one argument the command
// does not read as a value (refresh) stays unset.
bool layer_image_text_argument(int id);
bool layer_image_unread_argument(int id);

}  // namespace zv
