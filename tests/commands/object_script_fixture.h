// The fixture of the layer object and object-operation script tests: a game folder with small
// pictures and sheets, the layer, text and IMAGE_PROCESS commands bound, and lookups by path.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "commands/layer_commands.h"
#include "commands/text_commands.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "script/zvs_run.h"

namespace zv::test {

inline void register_layer_and_image_commands() {
  register_layer_commands();
  register_text_commands();
}

class ObjectScriptTest : public SourceRunTest {
 protected:
  void SetUp() override {
    install_layer_payloads();
    set_extra_commands(register_layer_and_image_commands);
  }
  void TearDown() override {
    SourceRunTest::TearDown();
    set_extra_commands(nullptr);
  }
  // Runs the lines as the script's start, then ends the program.
  void run_lines(const std::string& declarations, const std::string& lines) {
    run(declarations + "label SYSTEM_START\n" + lines + "END_PROGRAM\n");
  }
  static ObjectNode* node(const char* path, bool group = false) {
    return find_node(object_tree(TreeKind::Layers).root, path, FindMode::Exact, group);
  }
  static Layer* layer(const char* path) { return node_layer(node(path)); }
  static uint32_t pixel(const Layer* l, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, l->image.pixels + (static_cast<size_t>(y) * l->image.width + x) * 4, 4);
    return v;
  }
};

}  // namespace zv::test
