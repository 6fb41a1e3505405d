// The layer command's GPU arguments and IMAGE_PROCESS's renderer operations through compiled
// scripts, with GPU mode on the software renderer: a texture layer reaches the canvas on a
// refresh, gpu_draw draws a layer into a smaller one (the overlap only) and gpu_capture copies
// the frame into a larger one. With GPU mode off the same script leaves every picture alone.
#include <filesystem>
#include <string>

#include "commands/layer_commands.h"
#include "commands/text_commands.h"
#include "core/object_tree.h"
#include "display/renderer_frame.h"
#include "display/windows.h"
#include "graphics/decode/layer_image_folder.h"
#include "graphics/layers/layer.h"
#include "script/program.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 8, kScreenH = 6;

void register_layer_and_image_commands() {
  register_layer_commands();
  register_image_process_command();
}

const char kScript[] = R"(label SYSTEM_START
LAYER_IMAGE path="canvas" number=0 file="" width=8 height=6 gpu_canvas=1
LAYER_IMAGE path="small" number=2 file="" width=3 height=2
LAYER_IMAGE path="big" number=3 file="" width=10 height=7
LAYER_IMAGE path="t" number=1 file="a4" texture_mode=1 refresh=1
IMAGE_PROCESS a="small" a_number=2 b="t" b_number=1 gpu_draw
IMAGE_PROCESS a="big" a_number=3 gpu_capture
END_PROGRAM
)";

class ImageOpsRenderer : public test::SourceRunTest {
 protected:
  static void SetUpTestSuite() { dir = test::open_layer_image_folder("zv_image_ops_renderer"); }
  static void TearDownTestSuite() { test::close_layer_image_folder(dir); }
  void SetUp() override {
    install_layer_payloads();
    test::set_extra_commands(register_layer_and_image_commands);
    reset_windows();
    create_window_records();
  }
  void TearDown() override {
    stop_gpu_mode();
    select_renderer(null_renderer());
    window_record(0).display = nullptr;
    test::SourceRunTest::TearDown();
    reset_windows();
  }
  // Starts the script with window 0 showing W0, GPU mode on or off, and runs it.
  void run_script(bool gpu) {
    ASSERT_EQ(test::start_source(program_, kScript), 0);
    window_record(0).display =
        find_node(object_tree(TreeKind::Layers).root, "W0", FindMode::Exact, true);
    if (gpu) {
      select_renderer(software_renderer());
      ASSERT_EQ(start_gpu_mode(kScreenW, kScreenH), 0);
    }
    test::run_frames(1);
    expect_ok();
  }
  static Layer* layer(const char* path) {
    return node_layer(find_node(object_tree(TreeKind::Layers).root, path));
  }
  // Blue of a layer's pixel.
  static int blue(const char* path, int x, int y) {
    const Layer* l = layer(path);
    return l->image.pixels[(static_cast<size_t>(y) * l->image.width + x) * 4];
  }
  // Blue of a4's pixel at (x, y): i * 10 for pixel i; 0 outside its 4 x 4.
  static int a4(int x, int y) { return x < 4 && y < 4 ? (y * 4 + x) * 10 : 0; }
  static inline fs::path dir;
};

TEST_F(ImageOpsRenderer, TextureLayersCanvasDrawAndCaptureWithGpuMode) {
  run_script(true);
  ASSERT_TRUE(layer("W0/t.1") && layer("W0/canvas.0") && layer("W0/small.2") && layer("W0/big.3"));
  EXPECT_EQ(layer("W0/t.1")->tex_mode, 1);
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x)
      EXPECT_EQ(blue("W0/canvas.0", x, y), a4(x, y)) << x << "," << y;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(blue("W0/small.2", x, y), a4(x, y)) << x << "," << y;
  // The capture fills the frame's 8 x 6 of big's 10 x 7; the rest keeps its opaque black.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(blue("W0/big.3", x, y), a4(x, y)) << x << "," << y;
  EXPECT_EQ(layer("W0/big.3")->image.pixels[(6 * 10 + 9) * 4 + 3], 0xFF);
  EXPECT_EQ(layer("W0/big.3")->image.pixels[(5 * 10 + 7) * 4 + 3], 0);
}

TEST_F(ImageOpsRenderer, WithoutGpuModeNothingIsDrawn) {
  run_script(false);
  ASSERT_TRUE(layer("W0/t.1") && layer("W0/small.2"));
  EXPECT_EQ(layer("W0/t.1")->tex_mode, 0);
  EXPECT_EQ(blue("W0/small.2", 1, 1), 0);
  EXPECT_EQ(layer("W0/small.2")->image.pixels[(1 * 3 + 1) * 4 + 3], 0xFF)
      << "the black canvas is untouched";
}

}  // namespace
}  // namespace zv
