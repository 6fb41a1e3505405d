// Every vectorised kernel against the plain reference: over structured rows that hold every
// (source, destination) byte pair with the per-pixel alpha, the mask weight and the opacity
// stepping through their ranges, and over random rows of odd widths at odd addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernels.h"
#include "pixel_test_util.h"

namespace zv {
namespace {

using test::Rng;

// Runs one kernel: dst in place; s and m are the second and third inputs (source and mask, or
// the second source of blend_two_into and the second row of half_shrink).
using Runner = void (*)(const KernelSet& ks, uint8_t* d, const uint8_t* s, const uint8_t* m,
                        const int32_t* w, int a, size_t n);

struct Kernel {
  std::string name;
  Runner run;
  bool uses_opacity;
};

#define ZV_OP(op, call)                                                                           \
  Kernel {                                                                                        \
#op, [](const KernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w, \
            int a, size_t n) { call; }, false                                                     \
  }
#define ZV_OPA(op, call)                                                                          \
  Kernel {                                                                                        \
#op, [](const KernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w, \
            int a, size_t n) { call; }, true                                                      \
  }

std::vector<Kernel> row_kernels() {
  return {
      ZV_OP(zero_fill, k.ops.zero_fill(d, n)),
      ZV_OPA(fill_bytes, k.ops.fill_bytes(d, static_cast<uint8_t>(a), n)),
      ZV_OPA(fill_pixels, k.ops.fill_pixels(d, 0x01020304u * static_cast<uint32_t>(a), n)),
      ZV_OP(copy_bytes, k.ops.copy_bytes(d, s, n)),
      ZV_OPA(blend_const, k.ops.blend_const(d, s, a, n)),
      ZV_OP(blend_src_alpha, k.ops.blend_src_alpha(d, s, n)),
      ZV_OPA(blend_src_alpha_const, k.ops.blend_src_alpha_const(d, s, a, n)),
      ZV_OP(blend_masked, k.ops.blend_masked(d, s, m, w, n)),
      ZV_OPA(blend_two_into, k.ops.blend_two_into(d, s, m, a, n)),
      ZV_OP(add_sat, k.ops.add_sat(d, s, n)),
      ZV_OPA(add_const, k.ops.add_const(d, s, a, n)),
      ZV_OP(add_src_alpha, k.ops.add_src_alpha(d, s, n)),
      ZV_OPA(add_src_alpha_const, k.ops.add_src_alpha_const(d, s, a, n)),
      ZV_OP(sub_sat, k.ops.sub_sat(d, s, n)),
      ZV_OP(multiply, k.ops.multiply(d, s, n)),
      ZV_OP(screen, k.ops.screen(d, s, n)),
      ZV_OPA(screen_const, k.ops.screen_const(d, s, a, n)),
      ZV_OP(lighten, k.ops.lighten(d, s, n)),
      ZV_OP(darken, k.ops.darken(d, s, n)),
      ZV_OP(linear_burn, k.ops.linear_burn(d, s, n)),
      ZV_OP(linear_light, k.ops.linear_light(d, s, n)),
      ZV_OP(half_shrink, k.ops.half_shrink(d, s, m, n)),
      ZV_OP(over_alpha, k.ops.over_alpha(d, s, n)),
      ZV_OPA(over_alpha_const, k.ops.over_alpha_const(d, s, a, n)),
      ZV_OPA(over_alpha_fade, k.ops.over_alpha_fade(d, s, a, n)),
      ZV_OPA(over_alpha_fade2, k.ops.over_alpha_fade2(d, s, a, 256 - a / 3, n)),
  };
}

// The drawing kernels are reached through the table itself, so the test follows the same
// variant x mode x column routing as composition does.
template <int V, int M, int F>
void run_draw(const KernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w,
              int a, size_t n) {
  k.draw[V][M][F](d, s, m, w, F == 1 ? 256 : a, n);
}

template <int V, int M>
void add_draw_kernels(std::vector<Kernel>& out) {
  const std::string base = "draw[" + std::to_string(V) + "][" + std::to_string(M) + "]";
  out.push_back({base + "[0]", &run_draw<V, M, 0>, true});
  out.push_back({base + "[1]", &run_draw<V, M, 1>, false});
  if constexpr (M + 1 < kBlendModeCount) add_draw_kernels<V, M + 1>(out);
}

std::vector<Kernel> draw_kernels() {
  std::vector<Kernel> out;
  add_draw_kernels<0, 0>(out);
  add_draw_kernels<1, 0>(out);
  add_draw_kernels<2, 0>(out);
  add_draw_kernels<3, 0>(out);
  return out;
}

// Rows whose colour bytes hold all 65536 (s, d) pairs; the alpha bytes, the mask bytes and the
// opacity move with the call number, so that over all calls each pair meets each value.
constexpr size_t kPairPixels = (65536 + 2) / 3;

struct Rows {
  std::vector<uint8_t> d, s, m;
  std::vector<int32_t> w;
};

void fill_rows(Rows& r, int call, int step) {
  const size_t n = kPairPixels * 4;
  r.d.assign(n, 0);
  r.s.assign(n * 2, 0);
  r.m.assign(n * 2, 0);
  size_t pair = 0;
  for (size_t j = 0; j < kPairPixels; ++j) {
    for (int c = 0; c < 3; ++c, ++pair) {
      r.s[j * 4 + c] = static_cast<uint8_t>(pair & 255);
      r.d[j * 4 + c] = static_cast<uint8_t>((pair >> 8) & 255);
    }
    r.s[j * 4 + 3] = static_cast<uint8_t>(j + static_cast<size_t>(call) * step);
    r.d[j * 4 + 3] = static_cast<uint8_t>(j * 41 + static_cast<size_t>(call) * 3);
    r.m[j * 4] = static_cast<uint8_t>(j * 3 + static_cast<size_t>(call) * step);
    r.m[j * 4 + 1] = static_cast<uint8_t>(j);
  }
  // The second half of s and m feeds half_shrink's two input rows.
  for (size_t i = n; i < 2 * n; ++i) {
    r.s[i] = static_cast<uint8_t>(i * 7);
    r.m[i] = static_cast<uint8_t>(i * 13);
  }
  r.w.resize(256);
  for (int v = 0; v < 256; ++v) r.w[v] = v + 1;
  r.w[0] = -3;
  r.w[1] = 0;
  r.w[2] = 1;
  r.w[3] = 2;
  r.w[254] = 256;
  r.w[255] = 300;  // beyond one: treated as one
}

void expect_same(const Kernel& k, KernelLevel level, const std::vector<uint8_t>& want,
                 const std::vector<uint8_t>& got, const std::string& where) {
  const long at = test::first_difference(want, got);
  ASSERT_EQ(at, -1) << k.name << " at " << test::level_name(level) << " " << where << ": byte "
                    << at << " want " << int(want[at]) << " got " << int(got[at]);
}

// How many calls a kernel gets: one where nothing but the bytes matter, every alpha value where
// the row operation is cheap and central, a stride through alpha, mask and opacity otherwise.
int calls_for(const std::string& name) {
  static const char* kBytesOnly[] = {"zero_fill",   "copy_bytes",   "add_sat",    "sub_sat",
                                     "multiply",    "screen",       "lighten",    "darken",
                                     "linear_burn", "linear_light", "half_shrink"};
  for (const char* n : kBytesOnly) {
    if (name == n) return 1;
  }
  // Their opacity alone has its own exhaustive test below.
  static const char* kOpacityOnly[] = {"fill_bytes", "fill_pixels",  "blend_const",
                                       "add_const",  "screen_const", "blend_two_into"};
  for (const char* n : kOpacityOnly) {
    if (name == n) return 13;
  }
  if (name.rfind("draw[0]", 0) == 0) return name.back() == '1' ? 1 : 13;
  if (name.rfind("draw", 0) == 0) return 13;
  if (name.rfind("over_alpha", 0) == 0) return 37;
  return 257;
}

// Each call shifts every pixel's alpha and mask byte by a step, so that over all calls each
// (s, d) pair meets every alpha value (or every step-th one); the opacity walks 0..256.
void sweep(const std::vector<Kernel>& kernels) {
  const KernelSet& ref = kernel_set(KernelLevel::scalar);
  const std::vector<KernelLevel> levels = test::vector_levels();
  Rows rows;
  std::vector<uint8_t> want, got;
  for (const Kernel& k : kernels) {
    const int calls = calls_for(k.name);
    const int step = std::max(1, 256 / calls);
    for (int call = 0; call < calls; ++call) {
      fill_rows(rows, call, step);
      const int a = k.uses_opacity ? (call * 257 / calls + call % 3) % 257 : 256;
      want = rows.d;
      k.run(ref, want.data(), rows.s.data(), rows.m.data(), rows.w.data(), a, want.size());
      for (KernelLevel level : levels) {
        got = rows.d;
        k.run(kernel_set(level), got.data(), rows.s.data(), rows.m.data(), rows.w.data(), a,
              got.size());
        expect_same(k, level, want, got,
                    "call " + std::to_string(call) + " a " + std::to_string(a));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Every (s, d) pair with every per-pixel alpha value and the opacity walking through 0..256.
TEST(KernelEquivalence, RowOperationsOverAllPairsAndAlphas) {
  sweep(row_kernels());
}

// The opacity-weighted byte operations over every (s, d, a) triple.
TEST(KernelEquivalence, ConstantOpacityOverAllTriples) {
  const KernelSet& ref = kernel_set(KernelLevel::scalar);
  std::vector<uint8_t> d(65536), s(65536), s2(65536);
  for (size_t i = 0; i < d.size(); ++i) {
    s[i] = static_cast<uint8_t>(i);
    d[i] = static_cast<uint8_t>(i >> 8);
    s2[i] = static_cast<uint8_t>(i >> 8);
  }
  std::vector<Kernel> kernels;
  for (const Kernel& k : row_kernels()) {
    if (k.name == "blend_const" || k.name == "add_const" || k.name == "screen_const" ||
        k.name == "blend_two_into") {
      kernels.push_back(k);
    }
  }
  for (KernelLevel level : test::vector_levels()) {
    for (const Kernel& k : kernels) {
      for (int a = -1; a <= 257; ++a) {
        std::vector<uint8_t> want = d, got = d;
        k.run(ref, want.data(), s.data(), s2.data(), nullptr, a, want.size());
        k.run(kernel_set(level), got.data(), s.data(), s2.data(), nullptr, a, got.size());
        expect_same(k, level, want, got, "a " + std::to_string(a));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Each drawing kernel: all (s, d) pairs, with alpha, mask weight and opacity in strides.
TEST(KernelEquivalence, DrawKernelsOverAllPairs) {
  sweep(draw_kernels());
}

// Random content, odd widths, odd start addresses, guard bytes around the run.
TEST(KernelEquivalence, RandomRowsOfOddWidthsAndAlignments) {
  std::vector<Kernel> kernels = row_kernels();
  for (Kernel& k : draw_kernels()) kernels.push_back(k);
  const KernelSet& ref = kernel_set(KernelLevel::scalar);
  Rng rng;
  const size_t widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 100, 257};
  std::vector<int32_t> w(256);
  for (KernelLevel level : test::vector_levels()) {
    for (const Kernel& k : kernels) {
      for (size_t width : widths) {
        const size_t n = width * 4 + (k.name.rfind("draw[0]", 0) == 0 ? rng.next() % 4 : 0);
        const size_t off_d = rng.next() % 37, off_s = rng.next() % 37, off_m = rng.next() % 37;
        std::vector<uint8_t> d(n + 80), s(2 * n + 80), m(2 * n + 80);
        for (auto& b : d) b = rng.byte();
        for (auto& b : s) b = rng.byte();
        for (auto& b : m) b = rng.byte();
        for (auto& v : w) v = static_cast<int32_t>(rng.next() % 300) - 20;
        const int a = static_cast<int>(rng.next() % 259) - 1;
        std::vector<uint8_t> want = d, got = d;
        k.run(ref, want.data() + off_d, s.data() + off_s, m.data() + off_m, w.data(), a, n);
        k.run(kernel_set(level), got.data() + off_d, s.data() + off_s, m.data() + off_m, w.data(),
              a, n);
        expect_same(k, level, want, got, "width " + std::to_string(width));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Long rows start their whole blocks at an aligned address after a part; every start of a
// pixel within the widest block, with the source and mask at other offsets.
TEST(KernelEquivalence, LongRowsAtEveryPixelAlignment) {
  std::vector<Kernel> kernels = row_kernels();
  for (Kernel& k : draw_kernels()) kernels.push_back(k);
  const KernelSet& ref = kernel_set(KernelLevel::scalar);
  Rng rng;
  constexpr size_t kBytes = 700 * 4, kSpace = kBytes + 128;
  alignas(64) static uint8_t dst[kSpace];
  std::vector<uint8_t> d(kSpace), s(2 * kSpace), m(2 * kSpace), want, got;
  std::vector<int32_t> w(256);
  for (size_t off_d = 0; off_d < 64; off_d += 4) {
    for (auto& b : d) b = rng.byte();
    for (auto& b : s) b = rng.byte();
    for (auto& b : m) b = rng.byte();
    // Stretches of wholly opaque or transparent source pixels, all of one kind or mixed, so
    // that some blocks are flat.
    for (size_t p = 0; p < kBytes / 4; ++p) {
      const size_t kind = p / 16 % 3;
      if (kind == 1) s[p * 4 + 3] = p / 48 % 2 ? 255 : 0;
      if (kind == 2) s[p * 4 + 3] = rng.next() % 2 ? 255 : 0;
    }
    for (auto& v : w) v = static_cast<int32_t>(rng.next() % 300) - 20;
    const size_t off_s = 4 * (rng.next() % 16), off_m = rng.next() % 64;
    for (KernelLevel level : test::vector_levels()) {
      for (const Kernel& k : kernels) {
        const int a = static_cast<int>(rng.next() % 257);
        want = d;
        k.run(ref, want.data() + off_d, s.data() + off_s, m.data() + off_m, w.data(), a, kBytes);
        std::copy(d.begin(), d.end(), dst);
        k.run(kernel_set(level), dst + off_d, s.data() + off_s, m.data() + off_m, w.data(), a,
              kBytes);
        got.assign(dst, dst + kSpace);
        expect_same(k, level, want, got, "offset " + std::to_string(off_d));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Pictures and rules have long runs of wholly opaque or transparent pixels and of mask bytes
// whose weight is none or full; such runs fill whole vectors (and take short forms there), next
// to runs of ordinary values. The runs are as long as one block or two at each vector width.
TEST(KernelEquivalence, FlatRunsOfAlphaAndMask) {
  std::vector<Kernel> kernels = row_kernels();
  for (Kernel& k : draw_kernels()) kernels.push_back(k);
  const KernelSet& ref = kernel_set(KernelLevel::scalar);
  Rng rng;
  std::vector<int32_t> w(256);
  for (int v = 0; v < 256; ++v) w[v] = v < 100 ? v % 3 - 1 : (v > 150 ? 256 + v % 3 : v + 60);
  constexpr size_t kPixels = 512;
  std::vector<uint8_t> d(kPixels * 4), s(kPixels * 8), m(kPixels * 8);
  for (int trial = 0; trial < 8; ++trial) {
    const size_t kRun = size_t{4} << (trial % 4);
    for (auto& b : d) b = rng.byte();
    for (auto& b : s) b = rng.byte();
    for (auto& b : m) b = rng.byte();
    for (size_t run = 0; run < kPixels / kRun; ++run) {
      const unsigned alpha_kind = rng.next() % 3, mask_kind = rng.next() % 3;
      for (size_t p = run * kRun; p < (run + 1) * kRun; ++p) {
        if (alpha_kind < 2) s[p * 4 + 3] = alpha_kind == 0 ? 0 : 255;
        if (mask_kind < 2)
          m[p * 4] =
              static_cast<uint8_t>(mask_kind == 0 ? rng.next() % 100 : 151 + rng.next() % 105);
      }
    }
    for (KernelLevel level : test::vector_levels()) {
      for (const Kernel& k : kernels) {
        const int a = static_cast<int>(rng.next() % 257);
        std::vector<uint8_t> want = d, got = d;
        k.run(ref, want.data(), s.data(), m.data(), w.data(), a, want.size());
        k.run(kernel_set(level), got.data(), s.data(), m.data(), w.data(), a, got.size());
        expect_same(k, level, want, got, "trial " + std::to_string(trial));
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace zv
