// Random edits composed with damage must give, byte for byte, what a full repaint of the same
// tree gives.
#include <vector>

#include "core/engine_state.h"
#include "core/worker_pool.h"
#include "graphics/layers/layer_fixture.h"
#include "graphics/layers/layer_jobs.h"

namespace zv::test {
namespace {

// Builds a random tree and applies random edits each frame. Each incremental frame is then checked
// against a full repaint of the same state.
class Differential : public LayerTree {
 protected:
  // Seeded per run, so each seed reproduces the same tree and the same edit sequence.
  std::mt19937 rng;
  // images[0] is the background, and images[1] and images[2] are the only layers that get masks.
  // groups[0] is W0 itself, which random_edit never moves.
  std::vector<ObjectNode*> images, groups;

  // Both bounds are inclusive.
  int rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Every byte is random, including alpha, and rows go through pixel_row. layer_picture_changed
  // makes cached effects see the new content.
  void random_picture(Layer& l) {
    for (int y = 0; y < l.image.height; ++y) {
      uint8_t* row = pixel_row(l.image, y);
      for (int x = 0; x < l.image.width * 4; ++x) row[x] = static_cast<uint8_t>(rand(0, 255));
    }
    layer_picture_changed(l);
  }

  // g1 and g3 (inside g1) are sized and clip. g2 and g4 are pass-through. Positions as low as -6
  // and sizes up to 20 let images cross frame and group edges.
  void build() {
    images.clear();
    groups = {w0()};
    ObjectNode* g1 = group(w0(), "g1", 5, rand(-8, 20), rand(-8, 12), rand(10, 40), rand(8, 30));
    ObjectNode* g2 = group(w0(), "g2", 6, rand(-4, 10), rand(-4, 10), 0, 0);  // pass-through
    ObjectNode* g3 = group(g1, "g3", 3, rand(-4, 10), rand(-4, 10), rand(6, 24), rand(6, 20));
    ObjectNode* g4 = group(g2, "g4", 2, rand(-4, 10), rand(-4, 10), 0, 0);
    groups.insert(groups.end(), {g1, g2, g3, g4});
    ObjectNode* bg = image(w0(), "bg", 0, 0, 0, kW, kH, 0xFF204060);
    images.push_back(bg);
    for (int i = 0; i < 10; ++i) {
      ObjectNode* parent = groups[rand(0, static_cast<int>(groups.size()) - 1)];
      int w = rand(1, 20), h = rand(1, 16);
      ObjectNode* n = image(parent, "i" + std::to_string(i), rand(0, 9), rand(-6, kW - 4),
                            rand(-6, kH - 4), w, h);
      random_picture(*node_layer(n));
      node_layer(n)->has_alpha = static_cast<uint8_t>(rand(0, 1));
      images.push_back(n);
    }
    // Two hidden mask pictures, each the size of the layer it masks.
    for (int i = 0; i < 2; ++i) {
      // Each mask matches its target's size, since a mismatched mask fails the frame with 100310.
      // random_edit never resizes, so the masks stay valid.
      Layer& target = *node_layer(images[1 + i]);
      // Key -1 places the mask below everything, and it is then hidden.
      ObjectNode* m = image(w0(), "m" + std::to_string(i), -1, 0, 0, target.width, target.height);
      random_picture(*node_layer(m));
      node_layer(m)->visible = 0;
      mark_layer_changed(m);
    }
  }

  // Kinds 0..9 edit one image field, 10 changes stacking order, and 11 moves a group. Several
  // branches keep a neutral or full value half the time, so plain draws stay common.
  void random_edit() {
    ObjectNode* n = images[rand(0, static_cast<int>(images.size()) - 1)];
    int kind = rand(0, 11);
    if (kind == 11) {  // a whole group moves
      // The index starts at 1, which skips W0.
      ObjectNode* g = groups[rand(1, static_cast<int>(groups.size()) - 1)];
      edit(g, [&](Layer& l) {
        l.x += rand(-6, 6);
        l.y += rand(-6, 6);
      });
      return;
    }
    if (kind == 10) {  // order change
      // The layer is marked both before and after the key change, as edit does around field
      // changes.
      mark_layer_changed(n);
      set_order_key(n, rand(0, 9));
      mark_layer_changed(n);
      return;
    }
    edit(n, [&](Layer& l) {
      switch (kind) {
        case 0:
          l.x += rand(-8, 8);
          l.y += rand(-8, 8);
          break;
        case 1:
          // Full opacity 256 is chosen one time in four; otherwise any value in 0..256.
          l.alpha = static_cast<int16_t>(rand(0, 3) == 0 ? 256 : rand(0, 256));
          break;
        case 2:
          l.visible = static_cast<uint8_t>(rand(0, 3) != 0);
          break;
        case 3:
          l.blend_mode = static_cast<uint8_t>(rand(0, 1) ? 0 : rand(0, 18));
          break;
        case 4: {
          // Only images[1] and images[2] have matching masks. The other images skip this kind.
          int which = n == images[1] ? 0 : (n == images[2] ? 1 : -1);
          if (which < 0) break;
          // An empty name (one time in three) removes the mask.
          l.mask_name = rand(0, 2) ? "m" + std::to_string(which) : "";
          l.mask_level = static_cast<int16_t>(rand(0, 256));
          l.mask_softness = static_cast<int16_t>(rand(0, 1) ? 256 : rand(0, 255));
          break;
        }
        case 5:
          l.tone = rand(0, 1) ? 0x808080 : rand(0, 0xFFFFFF);
          break;
        case 6:
          l.saturation = rand(0, 1) ? 128 : rand(0, 256);
          break;
        case 7:
          l.has_alpha = static_cast<uint8_t>(rand(0, 1));
          break;
        case 8:
          random_picture(l);
          break;
        default:
          // Kind 9 frees the effect buffer, which forces a recompute on the next frame.
          free_effect_buffer(l);
          break;
      }
    });
  }

  // The frame is saved, poisoned with 0xCD, fully damaged and composed, and the result is
  // captured. Then the saved bytes go back, so the next incremental frame builds on its own
  // output. At 48x32 that is 6144 bytes.
  std::vector<uint8_t> full_repaint() {
    PixelBuffer& f = frame();
    std::vector<uint8_t> kept(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height * 4);
    std::memset(f.pixels, 0xCD, static_cast<size_t>(f.width) * f.height * 4);
    // The corners are inclusive: {0, 0, 47, 31} for the default frame.
    Rect all{0, 0, f.width - 1LL, f.height - 1LL};
    add_damage(w0(), all);
    EXPECT_EQ(compose_windows(), 0);
    // The per-frame reset runs, as frame_step does, so the repaint's damage does not carry into
    // the next frame.
    end_of_frame_reset();
    std::vector<uint8_t> full(f.pixels, f.pixels + kept.size());
    std::memcpy(f.pixels, kept.data(), kept.size());
    return full;
  }
};

// 12 seeds of 50 frames each. Up to three edits per frame, including none, so unchanged frames are
// compared too.
TEST_F(Differential, IncrementalFramesEqualFullRepaints) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    start(kW, kH);
    rng.seed(seed);
    build();
    for (int step = 0; step < 50; ++step) {
      // Each step gets its own frame number, starting at 1.
      engine().frame_count = static_cast<uint64_t>(step) + 1;
      int edits = rand(0, 3);
      for (int e = 0; e < edits; ++e) random_edit();
      ASSERT_EQ(frame_step(), 0);
      PixelBuffer& f = frame();
      std::vector<uint8_t> incremental(f.pixels,
                                       f.pixels + static_cast<size_t>(f.width) * f.height * 4);
      // SCOPED_TRACE names the seed and the message names the step of the first mismatch.
      ASSERT_EQ(full_repaint(), incremental) << "frame " << step;
    }
  }
}

// The same edits with every drawing pass cut into strips of three rows and split over two
// workers: each incremental frame still equals a full repaint drawn in one piece.
TEST_F(Differential, BandedPassesOverTwoWorkersEqualOnePiece) {
  // Seeds are offset by 100, so these trees differ from the previous test's.
  ASSERT_EQ(create_worker_pool(2), 0);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    start(kW, kH);
    rng.seed(seed + 100);
    build();
    for (int step = 0; step < 30; ++step) {
      engine().frame_count = static_cast<uint64_t>(step) + 1;
      int edits = rand(0, 3);
      for (int e = 0; e < edits; ++e) random_edit();
      // Banding is on only for the incremental frame. The result is kept in r, and the tuning is
      // reset before the ASSERT, so a failure cannot leave it on. The reference repaint is then
      // drawn in one piece.
      set_pass_tuning(3, 1);
      const int r = frame_step();
      set_pass_tuning(0, 0);
      ASSERT_EQ(r, 0);
      PixelBuffer& f = frame();
      std::vector<uint8_t> banded(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height * 4);
      ASSERT_EQ(full_repaint(), banded) << "frame " << step;
    }
  }
  stop_worker_pool();
}

}  // namespace
}  // namespace zv::test
