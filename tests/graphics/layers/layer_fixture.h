// Builds small layer trees under "W0" for the composition tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/errors.h"
#include "core/object_tree.h"
#include "display/windows.h"
#include "graphics/layers/compose.h"
#include "graphics/layers/layer.h"

namespace zv::test {

// Fixture giving each test a fresh 48x32 main frame, with window 0 bound and drawn once.
class LayerTree : public ::testing::Test {
 protected:
  static constexpr int kW = 48, kH = 32;

  void SetUp() override { start(kW, kH); }
  // Trees, windows and error state are torn down so nothing carries into the next test.
  void TearDown() override {
    destroy_object_trees();
    reset_windows();
    reset_error_state();
  }

  // start can also run mid-test to rebuild everything. It clears the old trees and errors before
  // creating roots and the frame. The error presenter is replaced with a no-op so expected
  // failures print nothing.
  void start(int w, int h) {
    destroy_object_trees();
    reset_error_state();
    set_error_presenter([](int, const std::string&) {});
    select_row_ops();
    ASSERT_EQ(create_window_records(), 0);
    ASSERT_EQ(create_object_roots(), 0);
    ASSERT_EQ(allocate_main_frame(w, h), 0);
    window_state(0) = 1;
    ASSERT_EQ(compose_windows(), 0);  // binds W0 and draws the first (empty) frame
    end_of_frame_reset();
  }

  ObjectNode* root() { return object_tree(TreeKind::Layers).root; }
  ObjectNode* w0() { return window_record(0).display; }
  Layer& frame_layer() { return *node_layer(w0()); }
  PixelBuffer& frame() { return frame_layer().image; }
  // px reads through memcpy, as fill writes, so a colour constant passes through in the same byte
  // order without alignment assumptions.
  uint32_t px(int x, int y) {
    uint32_t v;
    std::memcpy(&v, pixel_row(frame(), y) + x * 4, 4);
    return v;
  }

  static void fill(Layer& l, uint32_t value) {
    for (int y = 0; y < l.image.height; ++y)
      for (int x = 0; x < l.image.width; ++x) std::memcpy(pixel_row(l.image, y) + x * 4, &value, 4);
    layer_picture_changed(l);
  }

  // An image node under `parent` with a w x h picture of one colour.
  ObjectNode* image(ObjectNode* parent, const std::string& name, int64_t key, int x, int y, int w,
                    int h, uint32_t colour = 0xFF000000) {
    // The node is created from the root by full path, and key sets its stacking order. Both the
    // size and the image size equal w x h. It is marked changed after filling, so the next frame
    // draws it.
    std::string path = node_path(parent) + "/" + name;
    ObjectNode* n = create_node(root(), path, false, key, TreeKind::Layers);
    EXPECT_NE(n, nullptr);
    Layer* l = create_layer(n);
    EXPECT_TRUE(alloc_pixels(l->image, w, h));
    l->width = l->image_width = w;
    l->height = l->image_height = h;
    l->x = x;
    l->y = y;
    fill(*l, colour);
    mark_layer_changed(n);
    return n;
  }

  // A group node; w or h of 0 makes a pass-through group.
  ObjectNode* group(ObjectNode* parent, const std::string& name, int64_t key, int x, int y, int w,
                    int h) {
    // A picture is allocated only for a sized group. No area is marked here; each child image
    // marks its own.
    std::string path = node_path(parent) + "/" + name;
    ObjectNode* n = create_node(root(), path, true, key, TreeKind::Layers);
    EXPECT_NE(n, nullptr);
    Layer* l = create_layer(n);
    l->width = l->image_width = w;
    l->height = l->image_height = h;
    if (w > 0 && h > 0) {
      EXPECT_TRUE(alloc_pixels(l->image, w, h));
      layer_picture_changed(*l);
    }
    l->x = x;
    l->y = y;
    return n;
  }

  // Marks the node's old and new area around an edit.
  template <typename Edit>
  static void edit(ObjectNode* n, Edit&& e) {
    // Marking before and after repaints both areas. For example, a move from x=0 to x=20 redraws
    // the uncovered pixels as well as the new ones.
    if (n->is_group) {
      mark_group_changed(n);
      e(*node_layer(n));
      mark_group_changed(n);
    } else {
      mark_layer_changed(n);
      e(*node_layer(n));
      mark_layer_changed(n);
    }
  }

  // The end-of-frame reset runs even when composition fails, and composition's result is returned.
  int frame_step() {
    int r = compose_windows();
    end_of_frame_reset();
    return r;
  }
};

}  // namespace zv::test
