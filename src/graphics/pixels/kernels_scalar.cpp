// The plain reference of every row operation and drawing variant: one element at a time, exactly
// as the formulas read. The vectorised levels must produce the same bytes.
#include <algorithm>

#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernel_assemble.h"
#include "graphics/pixels/kernels_levels.h"

namespace zv {
namespace {

using assemble::kMasked;
using assemble::kMaskedAlpha;
using assemble::kOpaque;
using assemble::kSrcAlpha;

// Rounds a byte count down to whole pixels, so per-pixel loops never touch a trailing partial
// pixel: n = 10 gives 8.
size_t whole_pixels(size_t n) {
  return n & ~static_cast<size_t>(3);
}

// d + floor((t - d) * k / 256)
uint8_t mix(int d, int t, int k) {
  // The shift of a negative product floors, so a move downwards goes one further: mix(200, 199, 1)
  // is 200 + (−1 >> 8) = 199, while mix(200, 100, 128) is exactly 150.
  return static_cast<uint8_t>(d + (((t - d) * k) >> 8));
}

// Clamped rule mask weight; 0 when the pixel is to be left alone.
int mask_weight(const int32_t* weights, uint8_t m) {
  // Weights of 0 and 1 both leave the pixel alone; a weight of 300 is capped to 256, which takes
  // the whole source colour.
  const int32_t k = weights[m];
  return k <= 1 ? 0 : std::min<int32_t>(k, 256);
}

// The reference level handed to assemble::build. Each static function fills the RowOps slot of the
// same name, and table serves every draw combination that has no dedicated row operation.
struct Scalar {
  static void zero_fill(uint8_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = 0;
  }
  static void fill_bytes(uint8_t* d, uint8_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = v;
  }
  static void fill_pixels(uint8_t* d, uint32_t v, size_t n) {
    // Byte c of each pixel is bits 8c..8c+7 of v, lowest first.
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      for (int c = 0; c < 4; ++c) d[i + c] = static_cast<uint8_t>(v >> (8 * c));
    }
  }
  static void copy_bytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
  static void blend_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    for (size_t i = 0; i < n; ++i) d[i] = mix(d[i], s[i], a);
  }
  static void blend_src_alpha(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      // k = alpha + 1 spans 1..256. Alpha 255 gives 256 and copies the source colour; alpha 0
      // gives 1, which still lowers d by one where s < d. The alpha byte is left unchanged.
      const int k = s[i + 3] + 1;
      for (int c = 0; c < 3; ++c) d[i + c] = mix(d[i + c], s[i + c], k);
    }
  }
  static void blend_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      // The two terms are floored separately. With a = 256 and alpha 255, k = 255, so d·1 >> 8 is
      // 0 and 256·s >> 8 is s. With a = 0, k = 0 and the result is d + (s >> 8) = d.
      const int k = (a * s[i + 3]) >> 8;
      for (int c = 0; c < 3; ++c) {
        d[i + c] =
            static_cast<uint8_t>(((d[i + c] * (256 - k)) >> 8) + (((k + 1) * s[i + c]) >> 8));
      }
    }
  }
  static void blend_masked(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w,
                           size_t n) {
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      const int k = mask_weight(w, m[i]);
      if (k == 0) continue;
      for (int c = 0; c < 3; ++c) {
        // This floors k·(d − s) rather than k·(s − d), so a fraction rounds towards the source: d
        // = 0, s = 1, k = 128 gives 1, where mix gives 0.
        d[i + c] = static_cast<uint8_t>(d[i + c] - ((k * (d[i + c] - s[i + c])) >> 8));
      }
    }
  }
  static void blend_two_into(uint8_t* out, const uint8_t* s1, const uint8_t* s2, int a, size_t n) {
    a = clamp_opacity(a);
    // Mixes s1 towards s2 into a separate output: a = 0 copies s1 and a = 256 copies s2.
    for (size_t i = 0; i < n; ++i) out[i] = mix(s1[i], s2[i], a);
  }
  static void add_sat(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
  }
  static void add_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    for (size_t i = 0; i < n; ++i)
      d[i] = static_cast<uint8_t>(std::min(255, d[i] + ((a * s[i]) >> 8)));
  }
  static void add_weighted(uint8_t* d, const uint8_t* s, int a, size_t n) {
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      // k = ⌊a·(alpha + 1) / 256⌋, so a = 256 with alpha 255 gives 256 and moves fully to the
      // saturated sum. Only the colour bytes change.
      const int k = (a * s[i + 3] + a) >> 8;
      for (int c = 0; c < 3; ++c) d[i + c] = mix(d[i + c], std::min(255, d[i + c] + s[i + c]), k);
    }
  }
  static void add_src_alpha(uint8_t* d, const uint8_t* s, size_t n) { add_weighted(d, s, 256, n); }
  static void add_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    add_weighted(d, s, clamp_opacity(a), n);
  }
  static void sub_sat(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, s[i] - d[i]));
  }
  static void multiply(uint8_t* d, const uint8_t* s, size_t n) {
    // Integer division truncates: 128·128 / 255 gives 64.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] * d[i] / 255);
  }
  static void screen(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] + d[i] - s[i] * d[i] / 255);
  }
  static void screen_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    for (size_t i = 0; i < n; ++i) d[i] = mix(d[i], s[i] + d[i] - s[i] * d[i] / 255, a);
  }
  static void lighten(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::max(d[i], s[i]);
  }
  static void darken(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::min(d[i], s[i]);
  }
  static void linear_burn(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, s[i] + d[i] - 255));
  }
  static void linear_light(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // 2s − 256 centres s on 128. s = 128 leaves d, s = 255 adds 254 and s = 0 subtracts 256, and
      // the sum is then clamped to 0..255.
      d[i] = static_cast<uint8_t>(std::clamp(d[i] + 2 * s[i] - 256, 0, 255));
    }
  }
  static void half_shrink(uint8_t* out, const uint8_t* r0, const uint8_t* r1, size_t n) {
    for (size_t i = 0; i < whole_pixels(n); ++i) {
      // Output byte i is channel i % 4 of output pixel i / 4. It averages input pixels 2(i / 4)
      // and the one after, on both rows, so i = 5 reads bytes 9 and 13. The + 2 rounds the average
      // to nearest.
      const size_t j = (i & ~static_cast<size_t>(3)) * 2 + (i & 3);
      out[i] = static_cast<uint8_t>((r0[j] + r0[j + 4] + r1[j] + r1[j + 4] + 2) >> 2);
    }
  }
  static void over_pixel(uint8_t* d, const uint8_t* s, int da) {
    // da is a parameter so that fade can scale it first. The new alpha is da + sa −
    // product[da][sa], and reciprocal[dap][sa] is the colour weight passed to mix. A zero dap
    // skips the table lookup and leaves the colour as it is.
    const BlendTables& t = alpha_tables();
    const int sa = s[3];
    const int dap = da + sa - t.product[da][sa];
    const int r = dap == 0 ? 0 : t.reciprocal[dap][sa];
    for (int c = 0; c < 3; ++c) d[c] = mix(d[c], s[c], r);
    d[3] = static_cast<uint8_t>(dap);
  }
  static void over_alpha(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < whole_pixels(n); i += 4) over_pixel(d + i, s + i, d[i + 3]);
  }
  static void over_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    const BlendTables& t = alpha_tables();
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      const int sa = s[i + 3], da = d[i + 3];
      // Only the alpha the source adds is scaled by a, so a = 256 gives the same alpha as
      // over_pixel.
      const int dap = da + ((a * (sa - t.product[da][sa])) >> 8);
      const int r = dap == 0 ? 0 : t.reciprocal[dap][sa];
      // a * r can pass 65536 when da' is small; capping it keeps the result between d and s.
      const int w = std::min(a * r, 65536);
      for (int c = 0; c < 3; ++c) {
        // w is on a 2^16 scale, so a = 256 gives w = 256·r, the same step as mix with weight r.
        const int v = d[i + c] + (((s[i + c] - d[i + c]) * w) >> 16);
        d[i + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
      d[i + 3] = static_cast<uint8_t>(dap);
    }
  }
  static void over_alpha_fade(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = clamp_opacity(a);
    // The destination alpha is scaled by a before compositing: a = 128 halves it.
    for (size_t i = 0; i < whole_pixels(n); i += 4) over_pixel(d + i, s + i, (a * d[i + 3]) >> 8);
  }
  static void over_alpha_fade2(uint8_t* d, const uint8_t* s, int a, int b, size_t n) {
    a = clamp_opacity(a);
    b = clamp_opacity(b);
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      const int sa = s[i + 3];
      const int da = (a * d[i + 3]) >> 8;
      // The destination alpha is first scaled by a. The source's added share uses ⌊da·(sa + 1) /
      // 256⌋ instead of the product table, and that share is scaled by b.
      const int dap = da + ((b * (sa - ((da * (sa + 1)) >> 8))) >> 8);
      for (int c = 0; c < 3; ++c) {
        const int q = ((s[i + c] - d[i + c]) * b) >> 8;
        const int num = q * sa, den = dap + 1;
        // C++ division truncates towards zero, so negative quotients are rounded down by hand: num
        // = −5 with den = 2 gives −3, not −2.
        const int step = num >= 0 ? num / den : -((-num + den - 1) / den);  // floor
        d[i + c] = static_cast<uint8_t>(std::clamp(d[i + c] + step, 0, 255));
      }
      d[i + 3] = static_cast<uint8_t>(dap);
    }
  }

  template <int V, int M, int F>
  static void table(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w, int a,
                    size_t n) {
    // The opaque variant runs over all n bytes, alpha included. The full column stores the target
    // itself.
    const BlendTables& t = blend_tables_for_mode(M);
    if constexpr (V == kOpaque) {
      for (size_t i = 0; i < n; ++i) {
        const int tv = blend_value_of<M>(t, s[i], d[i]);
        if constexpr (F == 1) {
          d[i] = static_cast<uint8_t>(tv);
        } else if constexpr (M == 8) {
          // Difference moves towards its target rounding towards zero.
          d[i] = static_cast<uint8_t>(d[i] + t.diff256[a][tv - d[i] + 255]);
        } else {
          d[i] = mix(d[i], tv, a);
        }
      }
      return;
    }
    // The other variants work on whole pixels and change only colour bytes, so the destination's
    // alpha byte is kept.
    for (size_t i = 0; i < whole_pixels(n); i += 4) {
      const int sa = s[i + 3];
      int k;
      int shift = 8;
      if constexpr (V == kSrcAlpha) {
        // In the partial column, a = 128 with alpha 255 gives k = 128.
        k = F == 1 ? sa + 1 : (a * (sa + 1)) >> 8;
      } else if constexpr (V == kMasked) {
        k = mask_weight(w, m[i]);
        if (k == 0) continue;
      } else {
        const int mk = mask_weight(w, m[i]);
        if (mk == 0) continue;
        // The weight is on a 2^16 scale: mk = 256 with alpha 255 gives 65280 in mode 0 and 65536
        // in the other modes.
        k = mk * (M == 0 ? sa : sa + 1);
        shift = 16;
      }
      for (int c = 0; c < 3; ++c) {
        const int dv = d[i + c];
        const int tv = blend_value_of<M>(t, s[i + c], dv);
        d[i + c] = static_cast<uint8_t>(dv + (((tv - dv) * k) >> shift));
      }
    }
  }
};

}  // namespace

KernelSet build_scalar_kernels() {
  // Called only through kernel_set, which keeps the result.
  return assemble::build<Scalar>();
}

}  // namespace zv
