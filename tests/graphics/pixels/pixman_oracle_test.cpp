// Where pixman computes the same function exactly (opaque operands at full opacity), it is an
// independent check of the blend modes over every byte pair, at every kernel level.
#include <gtest/gtest.h>
#include <pixman.h>

#include <vector>

#include "graphics/pixels/kernels.h"
#include "pixel_test_util.h"

namespace zv {
namespace {

struct OracleCase {
  int mode;
  pixman_op_t op;
};

TEST(PixmanOracle, OpaqueModesAtFullOpacityOverAllBytePairs) {
  const OracleCase cases[] = {
      {1, PIXMAN_OP_ADD}, {6, PIXMAN_OP_LIGHTEN}, {7, PIXMAN_OP_DARKEN}, {8, PIXMAN_OP_DIFFERENCE}};
  constexpr int kPixels = 65536;
  std::vector<uint32_t> src(kPixels), dst(kPixels);
  for (uint32_t i = 0; i < kPixels; ++i) {
    const uint32_t lo = i & 255, hi = i >> 8;
    src[i] = 0xFF000000u | (lo << 16) | (hi << 8) | lo;
    dst[i] = 0xFF000000u | (((i * 7) & 255) << 16) | (lo << 8) | hi;
  }
  std::vector<KernelLevel> levels = test::vector_levels();
  levels.push_back(KernelLevel::scalar);
  for (const OracleCase& c : cases) {
    std::vector<uint32_t> want = dst;
    // 256 x 256: pixman's regions hold 16-bit coordinates.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, src.data(), 256 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, want.data(), 256 * 4);
    pixman_image_composite32(c.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, 256, 256);
    pixman_image_unref(s);
    pixman_image_unref(d);
    for (KernelLevel level : levels) {
      std::vector<uint32_t> got = dst;
      kernel_set(level).draw[0][c.mode][1](reinterpret_cast<uint8_t*>(got.data()),
                                           reinterpret_cast<const uint8_t*>(src.data()), nullptr,
                                           nullptr, 256, kPixels * 4);
      for (int i = 0; i < kPixels; ++i) {
        ASSERT_EQ(got[i] & 0xFFFFFF, want[i] & 0xFFFFFF)
            << "mode " << c.mode << " " << test::level_name(level) << " pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zv
