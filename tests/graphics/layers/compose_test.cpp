// Small frames with known pixels and the edge cases of damage and composition.
#include <limits>

#include "core/engine_state.h"
#include "graphics/layers/layer_fixture.h"

namespace zv::test {
namespace {

using Compose = LayerTree;

// After the first frame the four bytes of pixel (0,0) are overwritten with 0x55 as a sentinel. A
// second compose with no marked change must leave them alone, must present nothing, and must keep
// the paint rectangle empty.
TEST_F(Compose, UnchangedFrameComposesNothing) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF112233);
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(5, 5), 0xFF112233u);
  std::memset(frame().pixels, 0x55, 4);
  ASSERT_EQ(compose_windows(), 0);
  EXPECT_EQ(frame_layer().presented, 0);
  EXPECT_TRUE(rect_empty(frame_layer().paint_rect));
  EXPECT_EQ(px(0, 0), 0x55555555u);  // nothing was redrawn
}

// The sprite covers x 2..5 and y 3..4, and the half-opacity square covers x 10..11 and y 10..11.
// The probes at (6,4) and (12,10) sit one pixel past their right edges.
TEST_F(Compose, GoldenFrameWithAlphaAndOpacity) {
  image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF000000);
  ObjectNode* s = image(w0(), "sprite", 1, 2, 3, 4, 2, 0x80FF8040);
  // This sets the flag that makes the sprite's 0x80 alpha byte take part in the blend.
  node_layer(s)->has_alpha = 1;
  ObjectNode* t = image(w0(), "half", 2, 10, 10, 2, 2, 0xFFFFFFFF);
  node_layer(t)->alpha = 128;
  ASSERT_EQ(frame_step(), 0);
  // Source alpha 0x80: d + (s - d) * 129 / 256 for the colour bytes.
  EXPECT_EQ(px(2, 3) & 0xFFFFFF, 0x804020u);
  // Traced over black with weight 129: the bytes 0xFF, 0x80 and 0x40 become 32895/256=128,
  // 16512/256=64 and 8256/256=32. Those are 0x80, 0x40 and 0x20, the same at both corners of the
  // sprite.
  EXPECT_EQ(px(5, 4) & 0xFFFFFF, 0x804020u);
  EXPECT_EQ(px(6, 4), 0xFF000000u);
  // 255 * 128 / 256 = 127.5, which drops to 0x7F. The destination's opaque alpha byte stays.
  EXPECT_EQ(px(10, 10), 0xFF7F7F7Fu);  // opacity 128 over black
  EXPECT_EQ(px(12, 10), 0xFF000000u);
}

// The background is only 10 pixels wide. At x=20 the moved layer lands where nothing lies below
// it, and its old area must show the background again.
TEST_F(Compose, MovingUncoversWhatLiesBelowAndClearsEmptyArea) {
  image(w0(), "bg", 0, 0, 0, 10, 10, 0xFF0000FF);
  ObjectNode* top = image(w0(), "top", 1, 0, 0, 4, 4, 0xFFFF0000);
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(1, 1), 0xFFFF0000u);
  // edit marks both the old and the new area, so the uncovered pixels at x 0..3 are redrawn.
  edit(top, [](Layer& l) { l.x = 20; });
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(1, 1), 0xFF0000FFu);
  EXPECT_EQ(px(21, 1), 0xFFFF0000u);
  edit(top, [](Layer& l) { l.x = 30; });
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(21, 1), 0u);  // no layer there: transparent black
}

// Group g is both hidden and at opacity 0, yet its child still shows. Group p is 0x0 at x=20, so
// its 6x6 child reaching (25,5) is not clipped.
TEST_F(Compose, GroupAttributesDoNotHideChildrenAndZeroSizeGroupsDoNotClip) {
  ObjectNode* g = group(w0(), "g", 1, 5, 5, 2, 2);
  image(g, "a", 0, 0, 0, 2, 2, 0xFF00FF00);
  ObjectNode* p = group(w0(), "p", 2, 20, 0, 0, 0);
  image(p, "b", 0, 0, 0, 6, 6, 0xFFFFFFFF);
  node_layer(g)->visible = 0;
  node_layer(g)->alpha = 0;
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(6, 6), 0xFF00FF00u);
  EXPECT_EQ(px(25, 5), 0xFFFFFFFFu);  // beyond the pass-through group's (empty) area
  // A sized group clips its children.
  image(g, "wide", 1, 0, 0, 8, 1, 0xFFFF00FFu);
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(6, 5), 0xFFFF00FFu);
  EXPECT_EQ(px(7, 5), 0u);
}

// Each case rebuilds the tree with start, puts n at key 1 over the white layer "m", and changes
// one field. The white pixel must survive, showing that n was skipped.
TEST_F(Compose, HiddenTransparentAndZeroMaskLayersAreNotDrawn) {
  struct Case {
    const char* name;
    void (*set)(Layer&);
  } cases[] = {
      {"visible 0", [](Layer& l) { l.visible = 0; }},
      {"alpha 0", [](Layer& l) { l.alpha = 0; }},
      {"mask level 0", [](Layer& l) { l.mask_name = "m", l.mask_level = 0; }},
      {"tex mode", [](Layer& l) { l.tex_mode = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(kW, kH);
    image(w0(), "m", 0, 0, 0, 4, 4, 0xFFFFFFFF);
    ObjectNode* n = image(w0(), "n", 1, 0, 0, 4, 4, 0xFF123456);
    c.set(*node_layer(n));
    ASSERT_EQ(frame_step(), 0);
    EXPECT_EQ(px(1, 1), 0xFFFFFFFFu);
  }
}

// First, an unresolved mask name must not stop n from drawing.
TEST_F(Compose, MaskAtFullLevelDrawsAsWithoutMask) {
  ObjectNode* n = image(w0(), "n", 1, 0, 0, 4, 4, 0xFF123456);
  node_layer(n)->mask_name = "missing";  // unresolved names draw without mask
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(0, 0), 0xFF123456u);
  // The 2x2 mask does not match n's 4x4 size. With level 256 the frame still succeeds, unlike the
  // level-100 case of the next test.
  ObjectNode* m = image(w0(), "m", 0, 0, 0, 2, 2, 0xFF000000);
  edit(n, [](Layer& l) { l.mask_name = "m", l.mask_level = 256; });
  (void)m;
  ASSERT_EQ(frame_step(), 0);  // wrong size, but level 256 never reads the mask
}

// Both rounds give n a mask it cannot use: either the mask is 3 wide for a 4-wide layer, or it is
// 4x4 with its pixels freed. Level 100 makes the mask needed, so the frame returns -1 with error
// 100310.
TEST_F(Compose, MaskOfOtherSizeOrWithoutPictureFailsWith100310) {
  for (bool no_picture : {false, true}) {
    start(kW, kH);
    // Each round, and the tests after the loop, start with the engine's stop flag cleared.
    engine().stop_requested.store(false);
    ObjectNode* m = image(w0(), "m", 0, 0, 0, no_picture ? 4 : 3, 4, 0xFF808080);
    // layer_picture_changed runs after freeing, so the layer's state reflects that it has no
    // picture.
    if (no_picture) free_pixels(node_layer(m)->image), layer_picture_changed(*node_layer(m));
    ObjectNode* n = image(w0(), "n", 1, 0, 0, 4, 4, 0xFF123456);
    node_layer(n)->mask_name = "m";
    node_layer(n)->mask_level = 100;
    EXPECT_EQ(frame_step(), -1);
    EXPECT_EQ(first_error_code(), 100310);
  }
  engine().stop_requested.store(false);
}

// Tone 0x000000 turns the grey picture black through the effect buffer. After that buffer is
// freed, effect_frame is 0, and the next marked frame must compute it again.
TEST_F(Compose, EffectsAreCachedAndRecomputedAfterFreeing) {
  ObjectNode* n = image(w0(), "n", 1, 0, 0, 2, 2, 0xFF808080);
  Layer& l = *node_layer(n);
  l.tone = 0x000000;
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(0, 0), 0xFF000000u);
  PixelBuffer* drawn = l.pixels;
  EXPECT_EQ(drawn, &l.effect_buffer);
  free_effect_buffer(l);
  EXPECT_EQ(l.effect_frame, 0);
  // The empty edit only marks the layer's area, so the next frame redraws it.
  edit(n, [](Layer&) {});
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(0, 0), 0xFF000000u);
  // Back to neutral: drawn straight from the picture.
  edit(n, [](Layer& x) { x.tone = 0x808080; });
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(l.pixels, &l.image);
  EXPECT_EQ(px(0, 0), 0xFF808080u);
}

// For each extreme, the child and the group sit at v in x, and the group takes sat_sub(0, v) in y.
// Their summed offsets push against both ends of the int64 range, and nothing may land on the
// frame.
TEST_F(Compose, ExtremePositionsSaturateAndDamageNothing) {
  ObjectNode* g = group(w0(), "g", 1, 0, 0, 0, 0);
  ObjectNode* n = image(g, "n", 0, 0, 0, 4, 4, 0xFFFFFFFF);
  ASSERT_EQ(frame_step(), 0);
  for (int64_t v : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    edit(n, [&](Layer& l) { l.x = v, l.y = v; });
    edit(g, [&](Layer& l) { l.x = v, l.y = sat_sub(0, v); });
    ASSERT_EQ(frame_step(), 0);
    EXPECT_EQ(px(0, 0), 0u);
    // A 4x4 rectangle at an extreme corner cannot be represented. add_damage refuses it and leaves
    // r as kInvalidRect.
    Rect r = rect_at(v, v, 4, 4);
    EXPECT_FALSE(add_damage(w0(), r));
    EXPECT_EQ(r, kInvalidRect);
  }
}

// The first frame shows the opaque top layer over the blue one. The second adds a full-frame group
// on top that holds a single white dot.
TEST_F(Compose, OnlyOpaqueImagesOcclude) {
  // An opaque full-frame picture on top: nothing below is read, nothing is cleared.
  ObjectNode* g = group(w0(), "g", 0, 0, 0, kW, kH);
  image(g, "under", 0, 0, 0, kW, kH, 0xFF0000FF);
  ObjectNode* top = image(w0(), "top", 1, 0, 0, kW, kH, 0xFF00FF00);
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(3, 3), 0xFF00FF00u);
  // A group on top covering the frame hides nothing: its transparent parts show what is below.
  ObjectNode* cover = group(w0(), "cover", 2, 0, 0, kW, kH);
  image(cover, "dot", 0, 0, 0, 1, 1, 0xFFFFFFFF);
  edit(top, [](Layer& l) { l.has_alpha = 1; });
  // Byte 3 is pixel (0,0)'s alpha. The bytes are written directly, so layer_picture_changed must
  // follow.
  node_layer(top)->image.pixels[3] = 0;  // pixel (0,0) transparent: the group shows through
  layer_picture_changed(*node_layer(top));
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px(1, 0) & 0xFFFFFF, 0x00FF00u);
}

// b is made as a plain node and takes a's layer, which raises the count to 2. Deleting a drops the
// count to 1, and the picture still draws through b.
TEST_F(Compose, SharedLayerLivesUntilLastNode) {
  ObjectNode* a = image(w0(), "a", 0, 0, 0, 2, 2, 0xFFFFFFFF);
  ObjectNode* b = create_node(root(), "W0/b", false, 1, TreeKind::Layers);
  share_layer(b, node_layer(a));
  EXPECT_EQ(node_layer(a)->ref_count, 2);
  delete_node(a);
  EXPECT_EQ(node_layer(b)->ref_count, 1);
  // The area is marked through b, since a no longer exists.
  mark_layer_changed(b);
  ASSERT_EQ(frame_step(), 0);
  EXPECT_EQ(px(1, 1), 0xFFFFFFFFu);
}

// Composition targets g's own picture, not the frame. The inner group's offset (1,1) places p at g
// pixels (1,1)..(2,2), and q sits at (3,3). Pixel (0,0) is covered by nothing and stays 0.
TEST_F(Compose, StandaloneGroupComposesIntoItsOwnPicture) {
  ObjectNode* g = group(w0(), "g", 0, 0, 0, 4, 4);
  ObjectNode* inner = group(g, "inner", 0, 1, 1, 2, 2);
  image(inner, "p", 0, 0, 0, 2, 2, 0xFF0000FF);
  image(g, "q", 1, 3, 3, 1, 1, 0xFFFF0000);
  ASSERT_EQ(compose_group_standalone(g, 1), 0);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, pixel_row(node_layer(g)->image, y) + x * 4, 4);
    return v;
  };
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(1, 1), 0xFF0000FFu);
  EXPECT_EQ(at(3, 3), 0xFFFF0000u);
}

}  // namespace
}  // namespace zv::test
