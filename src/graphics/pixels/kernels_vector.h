// The vectorised kernels, written once over a vector width and compiled once per instruction set
// (kernels_sse2.cpp with 16-byte vectors, kernels_avx2.cpp with 32, kernels_avx512.cpp with 64).
// Every formula is the reference's, rearranged only where the rearrangement is exact:
// d + ⌊(t − d)·k / 256⌋ is computed as ⌊(d·(256 − k) + t·k) / 256⌋, which stays within 16
// unsigned bits. The ends of a row go through the same code as a block whose lanes beyond the
// row hold 0 (masked loads, or a zero-padded copy), so they match the full vectors.
//
// Include this file in exactly one source file per level, after defining ZV_VECTOR_BYTES and
// ZV_VECTOR_BUILDER. Everything here has internal linkage, and nothing calls an inline function
// of another header, so code built for one instruction set never serves another level.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "graphics/pixels/blend_tables.h"
#include "graphics/pixels/kernel_assemble.h"
#include "graphics/pixels/kernels_levels.h"

#ifndef ZV_VECTOR_BYTES
#error "define ZV_VECTOR_BYTES before including kernels_vector.h"
#endif

namespace zv {
namespace {

using assemble::kMasked;
using assemble::kMaskedAlpha;
using assemble::kOpaque;
using assemble::kSrcAlpha;

constexpr size_t W = ZV_VECTOR_BYTES;
typedef uint8_t v8 __attribute__((vector_size(ZV_VECTOR_BYTES)));
typedef uint16_t h16 __attribute__((vector_size(ZV_VECTOR_BYTES)));
typedef uint32_t h32 __attribute__((vector_size(ZV_VECTOR_BYTES)));

#if ZV_VECTOR_BYTES == 16
typedef __m128i hw;
#define ZV_I(name) _mm_##name
#elif ZV_VECTOR_BYTES == 32
typedef __m256i hw;
#define ZV_I(name) _mm256_##name
#else
typedef __m512i hw;
#define ZV_I(name) _mm512_##name
#endif

inline int opacity_in_range(int a) {
  return a < 0 ? 0 : (a > 256 ? 256 : a);
}
inline size_t whole_pixels(size_t n) {
  return n & ~static_cast<size_t>(3);
}

inline v8 ld(const uint8_t* p) {
  v8 v;
  __builtin_memcpy(&v, p, W);
  return v;
}
inline void st(uint8_t* p, v8 v) {
  __builtin_memcpy(p, &v, W);
}
inline h16 bcast16(int v) {
  return h16{} + static_cast<uint16_t>(v);
}

// Widening keeps pixels together: each half holds whole pixels, and pack() undoes lo()/hi().
inline h16 lo(v8 v) {
  return (h16)ZV_I(unpacklo_epi8)((hw)v, hw{});
}
inline h16 hi(v8 v) {
  return (h16)ZV_I(unpackhi_epi8)((hw)v, hw{});
}
// The same halves with each byte in the high byte of its lane (the byte times 256).
inline h16 lo_high(v8 v) {
  return (h16)ZV_I(unpacklo_epi8)(hw{}, (hw)v);
}
inline h16 hi_high(v8 v) {
  return (h16)ZV_I(unpackhi_epi8)(hw{}, (hw)v);
}
// ⌊a·b / 65536⌋ of unsigned 16-bit lanes.
inline h16 mul_high(h16 a, h16 b) {
  return (h16)ZV_I(mulhi_epu16)((hw)a, (hw)b);
}
inline v8 pack(h16 a, h16 b) {  // signed 16-bit lanes saturated to 0..255
  return (v8)ZV_I(packus_epi16)((hw)a, (hw)b);
}
inline h32 lo32(h16 v) {
  return (h32)ZV_I(unpacklo_epi16)((hw)v, hw{});
}
inline h32 hi32(h16 v) {
  return (h32)ZV_I(unpackhi_epi16)((hw)v, hw{});
}
inline h16 pack32(h32 a, h32 b) {  // lanes known to be at most 255
  return (h16)ZV_I(packs_epi32)((hw)a, (hw)b);
}
inline v8 adds(v8 a, v8 b) {
  return (v8)ZV_I(adds_epu8)((hw)a, (hw)b);
}
inline v8 subs(v8 a, v8 b) {
  return (v8)ZV_I(subs_epu8)((hw)a, (hw)b);
}
inline v8 vmax(v8 a, v8 b) {
  return (v8)ZV_I(max_epu8)((hw)a, (hw)b);
}
inline v8 vmin(v8 a, v8 b) {
  return (v8)ZV_I(min_epu8)((hw)a, (hw)b);
}
// x / 255 for any 16-bit x, exactly.
inline h16 div255(h16 x) {
  return (h16)ZV_I(mulhi_epu16)((hw)x, (hw)bcast16(0x8081)) >> 7;
}

// d + ⌊(t − d)·k / 256⌋ with k in 0..256: (t − d)·2^7 and k·2 fit signed 16 bits, and the high
// half of their product is exactly ⌊(t − d)·k / 256⌋ (an arithmetic shift of the full product).
inline h16 mix16(h16 d, h16 t, h16 k) {
  return d + (h16)ZV_I(mulhi_epi16)((hw)((t - d) << 7), (hw)(k << 1));
}
inline v8 mix(v8 d, v8 t, h16 klo, h16 khi) {
  return pack(mix16(lo(d), lo(t), klo), mix16(hi(d), hi(t), khi));
}
// d + ⌊(t − d)·k / 65536⌋ with k up to 65536.
inline h32 mix32(h32 d, h32 t, h32 k) {
  return ((d << 16) + (t - d) * k) >> 16;
}
inline h16 mix_wide16(h16 d, h16 t, h32 klo, h32 khi) {
  return pack32(mix32(lo32(d), lo32(t), klo), mix32(hi32(d), hi32(t), khi));
}

// Each pixel's alpha in its three colour bytes, 0 in the alpha byte.
inline v8 alpha_in_colour(v8 s) {
  const h32 a = (h32)s >> 24;
  return (v8)(a | (a << 8) | (a << 16));
}
// The same, widened in lo()/hi() order.
__attribute__((always_inline)) inline void alpha_lanes(v8 s, h16& alo, h16& ahi) {
#if ZV_VECTOR_BYTES > 16
  // One byte shuffle per half, the same in every 16-byte lane.
  typedef int8_t i8 __attribute__((vector_size(ZV_VECTOR_BYTES)));
  i8 lo_index, hi_index;
  for (size_t j = 0; j < W; ++j) {
    const int in_pixel = j % 8 < 6 && j % 2 == 0;
    lo_index[j] = static_cast<int8_t>(in_pixel ? 3 + 4 * (j % 16 / 8) : -1);
    hi_index[j] = static_cast<int8_t>(in_pixel ? 11 + 4 * (j % 16 / 8) : -1);
  }
  alo = (h16)ZV_I(shuffle_epi8)((hw)s, (hw)lo_index);
  ahi = (h16)ZV_I(shuffle_epi8)((hw)s, (hw)hi_index);
#else
  const v8 a = alpha_in_colour(s);
  alo = lo(a);
  ahi = hi(a);
#endif
}
// True when every lane of a comparison result is true (reads the top bit of each byte).
inline bool all_set(v8 m) {
#if ZV_VECTOR_BYTES == 16
  return _mm_movemask_epi8((hw)m) == 0xFFFF;
#elif ZV_VECTOR_BYTES == 32
  return _mm256_movemask_epi8((hw)m) == -1;
#else
  return _mm512_movepi8_mask((hw)m) == ~0ull;
#endif
}
// True when x has no bit set where mask has one (one test instruction from AVX2 on).
inline bool none_of(v8 x, v8 mask) {
#if ZV_VECTOR_BYTES == 16
  return all_set((v8)((x & mask) == v8{}));
#elif ZV_VECTOR_BYTES == 32
  return _mm256_testz_si256((hw)x, (hw)mask) != 0;
#else
  return _mm512_test_epi64_mask((hw)x, (hw)mask) == 0;
#endif
}
// True when x has every bit set that mask has.
inline bool all_of(v8 x, v8 mask) {
#if ZV_VECTOR_BYTES == 32
  return _mm256_testc_si256((hw)x, (hw)mask) != 0;
#else
  return none_of(~x, mask);
#endif
}
inline v8 colour_ones() {
  return (v8)(h32{} + 0x00010101u);
}
inline v8 alpha_bytes_mask() {
  return (v8)(h32{} + 0xFF000000u);
}

typedef int32_t s32 __attribute__((vector_size(ZV_VECTOR_BYTES)));

// The work on one block is inlined into every loop that runs it: each kernel has several such
// loops (the row's ends, one block and two blocks a step), more than GCC inlines on its own.
#define ZV_BLOCK __attribute__((always_inline))

// Clamped rule mask weight of every pixel (0 = leave the pixel, 256 = take the source), one
// 32-bit lane per pixel, read straight from the table.
__attribute__((always_inline)) inline s32 mask_weights(const uint8_t* m, const int32_t* w) {
#if ZV_VECTOR_BYTES == 16
  const h32 k = {static_cast<uint32_t>(w[m[0]]), static_cast<uint32_t>(w[m[4]]),
                 static_cast<uint32_t>(w[m[8]]), static_cast<uint32_t>(w[m[12]])};
#elif ZV_VECTOR_BYTES == 32
  const h32 k = {static_cast<uint32_t>(w[m[0]]),  static_cast<uint32_t>(w[m[4]]),
                 static_cast<uint32_t>(w[m[8]]),  static_cast<uint32_t>(w[m[12]]),
                 static_cast<uint32_t>(w[m[16]]), static_cast<uint32_t>(w[m[20]]),
                 static_cast<uint32_t>(w[m[24]]), static_cast<uint32_t>(w[m[28]])};
#else
  const h32 k = {static_cast<uint32_t>(w[m[0]]),  static_cast<uint32_t>(w[m[4]]),
                 static_cast<uint32_t>(w[m[8]]),  static_cast<uint32_t>(w[m[12]]),
                 static_cast<uint32_t>(w[m[16]]), static_cast<uint32_t>(w[m[20]]),
                 static_cast<uint32_t>(w[m[24]]), static_cast<uint32_t>(w[m[28]]),
                 static_cast<uint32_t>(w[m[32]]), static_cast<uint32_t>(w[m[36]]),
                 static_cast<uint32_t>(w[m[40]]), static_cast<uint32_t>(w[m[44]]),
                 static_cast<uint32_t>(w[m[48]]), static_cast<uint32_t>(w[m[52]]),
                 static_cast<uint32_t>(w[m[56]]), static_cast<uint32_t>(w[m[60]])};
#endif
  const s32 ks = (s32)k;
  return ks <= 1 ? s32{} : (ks > 256 ? s32{} + 256 : ks);
}

// The weights spread over each pixel's colour lanes in the lo()/hi() order.
__attribute__((always_inline)) inline void spread_weights(s32 clamped, h16& klo, h16& khi) {
  const h32 both = (h32)clamped | ((h32)clamped << 16);  // the weight in both 16-bit halves
  typedef uint64_t h64 __attribute__((vector_size(ZV_VECTOR_BYTES)));
  const h16 keep = (h16)(h64{} + 0x0000FFFFFFFFFFFFull);  // colour lanes of each pixel
  // Each pixel's lanes twice over, in the order of unpacklo/unpackhi within each 16-byte lane
  // (written as a shuffle: GCC 12's 64-byte unpack reads an undefined value it warns about).
  typedef int32_t idx __attribute__((vector_size(ZV_VECTOR_BYTES)));
  idx lo_index, hi_index;
  for (int j = 0; j < static_cast<int>(W / 4); ++j) {
    lo_index[j] = j / 4 * 4 + j % 4 / 2;
    hi_index[j] = j / 4 * 4 + 2 + j % 4 / 2;
  }
  klo = (h16)__builtin_shuffle(both, (h32)lo_index) & keep;
  khi = (h16)__builtin_shuffle(both, (h32)hi_index) & keep;
}

inline void mask_lanes(const uint8_t* m, const int32_t* w, h16& klo, h16& khi) {
  spread_weights(mask_weights(m, w), klo, khi);
}

// The source's colour bytes under the destination's alpha bytes.
inline v8 take_colour(v8 d, v8 s) {
  return (s & ~alpha_bytes_mask()) | (d & alpha_bytes_mask());
}

// Applies f to the r < W bytes at d (with s and m alongside) as to a whole block whose lanes
// beyond r hold 0, leaving the bytes beyond r alone.
template <class F>
inline void run_part(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t r, F f) {
#if ZV_VECTOR_BYTES == 32
  // Whole pixels (every row that composition draws) go through masked loads and stores of
  // whole pixels: the lanes beyond them read as 0.
  if ((r & 3) == 0) {
    const hw keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(r / 4)),
                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto load = [&](const uint8_t* p) {
      return (v8)_mm256_maskload_epi32(reinterpret_cast<const int*>(p), keep);
    };
    alignas(32) uint8_t bm[W];
    if (m) st(bm, load(m));
    const v8 out = f(load(d), load(s), m ? bm : nullptr);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), keep, (hw)out);
    return;
  }
#elif ZV_VECTOR_BYTES == 64
  const __mmask64 keep = (1ull << r) - 1;  // r < 64
  alignas(64) uint8_t bm[W];
  if (m) st(bm, (v8)_mm512_maskz_loadu_epi8(keep, m));
  const v8 out = f((v8)_mm512_maskz_loadu_epi8(keep, d), (v8)_mm512_maskz_loadu_epi8(keep, s),
                   m ? bm : nullptr);
  _mm512_mask_storeu_epi8(d, keep, (hw)out);
#endif
  if constexpr (W < 64) {
    alignas(32) uint8_t bd[W] = {}, bs[W] = {}, bm[W] = {};
    __builtin_memcpy(bd, d, r);
    __builtin_memcpy(bs, s, r);
    if (m) __builtin_memcpy(bm, m, r);
    st(bd, f(ld(bd), ld(bs), m ? bm : nullptr));
    __builtin_memcpy(d, bd, r);
  }
}

// How many bytes of a long row to take as a part first, so that the whole blocks after them
// are aligned: a block that straddles two cache lines costs two accesses, which the widest
// vectors pay on every block of a misaligned row. Only whole pixels move the start (the
// kernels find each pixel's alpha at its place in the block), and the 16-byte level, whose
// part is a padded copy, does not move it.
inline size_t aligning_head(const uint8_t* d, size_t n) {
  if (W == 16 || n < 8 * W) return 0;
  const size_t head = (0 - reinterpret_cast<uintptr_t>(d)) & (W - 1);
  return (head & 3) == 0 ? head : 0;
}

// Applies f to every W-byte block of d (with s and m alongside), two blocks a step through
// pair(d, s, m); the ends of the row are parts.
template <class F, class P>
inline void run_pairs(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n, F f, P pair) {
  size_t i = aligning_head(d, n);
  if (i != 0) run_part(d, s, m, i, f);
  for (; i + 2 * W <= n; i += 2 * W) pair(d + i, s + i, m ? m + i : nullptr);
  for (; i + W <= n; i += W) st(d + i, f(ld(d + i), ld(s + i), m ? m + i : nullptr));
  if (i != n) run_part(d + i, s + i, m ? m + i : nullptr, n - i, f);
}

template <class F>
inline void run(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n, F f) {
  run_pairs(d, s, m, n, f, [f](uint8_t* dp, const uint8_t* sp, const uint8_t* mp) ZV_BLOCK {
    st(dp, f(ld(dp), ld(sp), mp));
    st(dp + W, f(ld(dp + W), ld(sp + W), mp ? mp + W : nullptr));
  });
}

// The blend modes that have an exact vector form; the rest are looked up byte by byte.
inline h16 overlay16(h16 s, h16 d) {
  const h16 low = div255(s * (d * 2));
  const h16 high = d * 2 - 257 + div255(s * (512 - d * 2));
  const h16 r = d < 128 ? low : high;
  return d == 128 ? s : r;
}

template <int M>
inline uint8_t lookup(const BlendTables& t, int s, int d) {
  if constexpr (M == 0) {
    return static_cast<uint8_t>(s);
  } else if constexpr (M == 1) {
    return t.add[s + d];
  } else if constexpr (M == 2) {
    return t.sub[s - d + 255];
  } else {
    return t.mode[M - 3][s * 256 + d];
  }
}

template <int M>
inline v8 target(const BlendTables& t, v8 s, v8 d) {
  if constexpr (M == 0) {
    return s;
  } else if constexpr (M == 1) {
    return adds(s, d);
  } else if constexpr (M == 2) {
    return subs(s, d);
  } else if constexpr (M == 3) {
    return pack(div255(lo(s) * lo(d)), div255(hi(s) * hi(d)));
  } else if constexpr (M == 5) {
    return pack(lo(s) + lo(d) - div255(lo(s) * lo(d)), hi(s) + hi(d) - div255(hi(s) * hi(d)));
  } else if constexpr (M == 6) {
    return vmax(s, d);
  } else if constexpr (M == 7) {
    return vmin(s, d);
  } else if constexpr (M == 8) {
    return subs(s, d) | subs(d, s);
  } else if constexpr (M == 10) {
    return pack(overlay16(lo(s), lo(d)), overlay16(hi(s), hi(d)));
  } else if constexpr (M == 13) {
    return subs(s, ~d);
  } else if constexpr (M == 14) {
    return pack(overlay16(lo(d), lo(s)), overlay16(hi(d), hi(s)));
  } else if constexpr (M == 17) {
    // d + 2s − 256 wraps below zero in 16 bits, which the signed pack clamps to 0.
    return pack(lo(d) + lo(s) * 2 - 256, hi(d) + hi(s) * 2 - 256);
  } else {
    alignas(32) uint8_t sb[W], db[W], out[W];
    st(sb, s);
    st(db, d);
    for (size_t j = 0; j < W; ++j) out[j] = lookup<M>(t, sb[j], db[j]);
    return ld(out);
  }
}

struct Vec {
  static void zero_fill(uint8_t* d, size_t n) { __builtin_memset(d, 0, n); }
  static void fill_bytes(uint8_t* d, uint8_t v, size_t n) { __builtin_memset(d, v, n); }
  static void fill_pixels(uint8_t* d, uint32_t v, size_t n) {
    n = whole_pixels(n);
    const v8 p = (v8)(h32{} + v);
    size_t i = 0;
    for (; i + W <= n; i += W) st(d + i, p);
    for (; i < n; i += 4) __builtin_memcpy(d + i, &v, 4);
  }
  static void copy_bytes(uint8_t* d, const uint8_t* s, size_t n) { __builtin_memmove(d, s, n); }
#if ZV_VECTOR_BYTES == 16
  static void blend_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    const h16 k = bcast16(opacity_in_range(a));
    run(d, s, nullptr, n, [k](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK { return mix(dv, sv, k, k); });
  }
#else
  // From SSSE3 on, one multiply-add gives w·(y − x) of a byte pair (x, y) with the weights
  // (−w, w), for w up to 127; its floor over 2^Shift lies in −128..127, and the result
  // x + that, as a byte sum, is exact. An opacity a up to 127 takes x = d, y = s, w = a; above
  // 128 the roles swap, s + ⌊(d − s)·(256 − a) / 256⌋ being the same value; 128 is 64 over 2^7.
  template <int Shift, bool Swap>
  static void blend_const_as(uint8_t* d, const uint8_t* s, int w, size_t n) {
    const hw weights = (hw)(h16{} + static_cast<uint16_t>((w << 8) | (-w & 0xFF)));
    run(d, s, nullptr, n, [weights](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      const v8 x = Swap ? sv : dv, y = Swap ? dv : sv;
      typedef int16_t i16 __attribute__((vector_size(ZV_VECTOR_BYTES)));
      const i16 lo_part = (i16)ZV_I(maddubs_epi16)(ZV_I(unpacklo_epi8)((hw)x, (hw)y), weights);
      const i16 hi_part = (i16)ZV_I(maddubs_epi16)(ZV_I(unpackhi_epi8)((hw)x, (hw)y), weights);
      return x + (v8)ZV_I(packs_epi16)((hw)(lo_part >> Shift), (hw)(hi_part >> Shift));
    });
  }
  static void blend_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = opacity_in_range(a);
    if (a < 128)
      blend_const_as<8, false>(d, s, a, n);
    else if (a == 128)
      blend_const_as<7, false>(d, s, 64, n);
    else
      blend_const_as<8, true>(d, s, 256 - a, n);
  }
#endif
  // Pictures are mostly wholly opaque or wholly transparent: a block of either kind takes a
  // short form of the same formula. Opaque (k = 256) gives the source; transparent (k = 1)
  // gives d + ⌊(s − d) / 256⌋, which is d − 1 where s < d and d elsewhere. Each test is one
  // instruction from AVX2 on.
  static void blend_src_alpha(uint8_t* d, const uint8_t* s, size_t n) {
    const h16 one = lo(colour_ones());
    run(d, s, nullptr, whole_pixels(n), [one](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      if (all_of(sv, alpha_bytes_mask())) return take_colour(dv, sv);
      if (none_of(sv, alpha_bytes_mask())) return dv + ((v8)(dv > sv) & ~alpha_bytes_mask());
      h16 alo, ahi;
      alpha_lanes(sv, alo, ahi);
      return mix(dv, sv, alo + one, ahi + one);
    });
  }
  static void blend_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = opacity_in_range(a);
    const h16 av = bcast16(a);
    run(d, s, nullptr, whole_pixels(n), [av](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      h16 alo, ahi;
      alpha_lanes(sv, alo, ahi);
      // ⌊x·w / 256⌋ is the high half of (x·256)·w, and x·256 is x unpacked into the high byte.
      auto half = [&](h16 d_high, h16 s_high, h16 sa16) {
        const h16 k = (sa16 * av) >> 8;
        return mul_high(d_high, 256 - k) + mul_high(s_high, k + 1);
      };
      return pack(half(lo_high(dv), lo_high(sv), alo), half(hi_high(dv), hi_high(sv), ahi));
    });
  }
  static void blend_masked(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w,
                           size_t n) {
    run(d, s, m, whole_pixels(n), [w](v8 dv, v8 sv, const uint8_t* mb) ZV_BLOCK {
      // Rules leave most pixels either untouched (k = 0) or wholly replaced (k = 256).
      const s32 k = mask_weights(mb, w);
      if (all_set((v8)(k == s32{}))) return dv;
      if (all_set((v8)(k == s32{} + 256))) return take_colour(dv, sv);
      h16 klo, khi;
      spread_weights(k, klo, khi);
      // d − ⌊k·(d − s) / 256⌋ rounds the other way from mix(): ⌈(d·(256 − k) + s·k) / 256⌉.
      auto half = [](h16 d16, h16 s16, h16 k) { return (d16 * (256 - k) + s16 * k + 255) >> 8; };
      return pack(half(lo(dv), lo(sv), klo), half(hi(dv), hi(sv), khi));
    });
  }
  static void blend_two_into(uint8_t* out, const uint8_t* s1, const uint8_t* s2, int a, size_t n) {
    const h16 k = bcast16(opacity_in_range(a));
    size_t i = 0;
    for (; i + W <= n; i += W) st(out + i, mix(ld(s1 + i), ld(s2 + i), k, k));
    if (i == n) return;
    alignas(32) uint8_t b1[W] = {}, b2[W] = {};
    __builtin_memcpy(b1, s1 + i, n - i);
    __builtin_memcpy(b2, s2 + i, n - i);
    st(b1, mix(ld(b1), ld(b2), k, k));
    __builtin_memcpy(out + i, b1, n - i);
  }
  static void add_sat(uint8_t* d, const uint8_t* s, size_t n) {
    run(d, s, nullptr, n, [](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK { return adds(dv, sv); });
  }
  static void add_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    const h16 kv = bcast16(opacity_in_range(a));
    run(d, s, nullptr, n, [kv](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      return adds(dv, pack((lo(sv) * kv) >> 8, (hi(sv) * kv) >> 8));
    });
  }
  // k = ⌊a·(sa + 1) / 256⌋, towards the saturated sum.
  static void add_weighted(uint8_t* d, const uint8_t* s, int a, size_t n) {
    const h16 one = lo(colour_ones());
    run(d, s, nullptr, whole_pixels(n), [one, a](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      h16 alo, ahi;
      alpha_lanes(sv, alo, ahi);
      h16 klo = alo + one, khi = ahi + one;
      if (a < 256) {
        klo = (klo * bcast16(a)) >> 8;
        khi = (khi * bcast16(a)) >> 8;
      }
      return mix(dv, adds(dv, sv), klo, khi);
    });
  }
  static void add_src_alpha(uint8_t* d, const uint8_t* s, size_t n) {
    add_weighted(d, s, 256, n);
  }
  static void add_src_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    add_weighted(d, s, opacity_in_range(a), n);
  }
  static void sub_sat(uint8_t* d, const uint8_t* s, size_t n) {
    run(d, s, nullptr, n, [](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK { return subs(sv, dv); });
  }
  template <int M>
  static void by_mode(uint8_t* d, const uint8_t* s, size_t n) {
    const BlendTables& t = blend_tables_for_mode(M);
    run(d, s, nullptr, n,
        [&t](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK { return target<M>(t, sv, dv); });
  }
  static void multiply(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<3>(d, s, n);
  }
  static void screen(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<5>(d, s, n);
  }
  static void screen_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    const h16 k = bcast16(opacity_in_range(a));
    const BlendTables& t = blend_tables_for_mode(5);
    run(d, s, nullptr, n, [&t, k](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      return mix(dv, target<5>(t, sv, dv), k, k);
    });
  }
  static void lighten(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<6>(d, s, n);
  }
  static void darken(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<7>(d, s, n);
  }
  static void linear_burn(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<13>(d, s, n);
  }
  static void linear_light(uint8_t* d, const uint8_t* s, size_t n) {
    by_mode<17>(d, s, n);
  }

  // Source over a destination with its own alpha. The per-pixel weights need a division (read
  // from the reciprocal table); the colour bytes then move in vectors.
  template <int Kind>  // 0 over_alpha, 1 over_alpha_const, 2 over_alpha_fade
  static void over(uint8_t* d, const uint8_t* s, int a, size_t n) {
    const BlendTables& t = alpha_tables();
    a = opacity_in_range(a);
    run(d, s, nullptr, whole_pixels(n), [&t, a](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
      alignas(32) uint8_t db[W], sb[W], w0[W] = {}, w1[W] = {}, w2[W] = {}, al[W] = {};
      st(db, dv);
      st(sb, sv);
      for (size_t j = 0; j < W; j += 4) {
        const int sa = sb[j + 3];
        int da = db[j + 3];
        int dap, w;
        if constexpr (Kind == 1) {
          dap = da + ((a * (sa - t.product[da][sa])) >> 8);
          const int r = dap == 0 ? 0 : t.reciprocal[dap][sa];
          w = a * r < 65536 ? a * r : 65536;
        } else {
          if constexpr (Kind == 2) da = (a * da) >> 8;
          dap = da + sa - t.product[da][sa];
          w = (dap == 0 ? 0 : t.reciprocal[dap][sa]) << 8;
        }
        for (int c = 0; c < 3; ++c) {
          w0[j + c] = static_cast<uint8_t>(w);
          w1[j + c] = static_cast<uint8_t>(w >> 8);
          w2[j + c] = static_cast<uint8_t>(w >> 16);
        }
        al[j + 3] = static_cast<uint8_t>(dap);
      }
      const v8 b0 = ld(w0), b1 = ld(w1), b2 = ld(w2);
      const h16 l16 = lo(b0) | (lo(b1) << 8), h16v = hi(b0) | (hi(b1) << 8);
      const h16 l2 = lo(b2), h2 = hi(b2);
      const h32 k0 = lo32(l16) | (lo32(l2) << 16), k1 = hi32(l16) | (hi32(l2) << 16);
      const h32 k2 = lo32(h16v) | (lo32(h2) << 16), k3 = hi32(h16v) | (hi32(h2) << 16);
      const h16 dl = lo(dv), dh = hi(dv), sl = lo(sv), sh = hi(sv);
      const v8 colour = pack(mix_wide16(dl, sl, k0, k1), mix_wide16(dh, sh, k2, k3));
      return (colour & ~alpha_bytes_mask()) | ld(al);
    });
  }
  static void over_alpha(uint8_t* d, const uint8_t* s, size_t n) {
    over<0>(d, s, 256, n);
  }
  static void over_alpha_const(uint8_t* d, const uint8_t* s, int a, size_t n) {
    over<1>(d, s, a, n);
  }
  static void over_alpha_fade(uint8_t* d, const uint8_t* s, int a, size_t n) {
    over<2>(d, s, a, n);
  }
  // Image processing only; a per-byte division with no vector form worth having.
  static void over_alpha_fade2(uint8_t* d, const uint8_t* s, int a, int b, size_t n) {
    kernel_set(KernelLevel::scalar).ops.over_alpha_fade2(d, s, a, b, n);
  }
  // No caller in the engine; the reference serves.
  static void half_shrink(uint8_t* out, const uint8_t* r0, const uint8_t* r1, size_t n) {
    kernel_set(KernelLevel::scalar).ops.half_shrink(out, r0, r1, n);
  }

  template <int V, int M, int F>
  static void table(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* w, int a,
                    size_t n) {
    const BlendTables& t = blend_tables_for_mode(M);
    if constexpr (V == kOpaque) {
      const h16 k = bcast16(a);
      run(d, s, nullptr, n, [&t, k](v8 dv, v8 sv, const uint8_t*) ZV_BLOCK {
        const v8 tv = target<M>(t, sv, dv);
        if constexpr (F == 1) {
          return tv;
        } else if constexpr (M == 8) {
          // Rounds towards zero: ⌈⌉ where the target lies below d.
          const v8 up = (v8)(tv < dv);
          auto half = [&](h16 d16, h16 t16, h16 u16) {
            return (d16 * (256 - k) + t16 * k + u16) >> 8;
          };
          return pack(half(lo(dv), lo(tv), lo(up)), half(hi(dv), hi(tv), hi(up)));
        } else {
          return mix(dv, tv, k, k);
        }
      });
      return;
    }
    const h16 one = lo(colour_ones());
    run(d, s, m, whole_pixels(n), [&t, one, w, a](v8 dv, v8 sv, const uint8_t* mb) ZV_BLOCK {
      const v8 tv = target<M>(t, sv, dv);
      if constexpr (V == kSrcAlpha) {
        h16 alo, ahi;
        alpha_lanes(sv, alo, ahi);
        h16 klo = alo + one, khi = ahi + one;
        if constexpr (F == 0) {
          klo = (klo * bcast16(a)) >> 8;
          khi = (khi * bcast16(a)) >> 8;
        }
        return mix(dv, tv, klo, khi);
      } else if constexpr (V == kMasked) {
        h16 klo, khi;
        mask_lanes(mb, w, klo, khi);
        return mix(dv, tv, klo, khi);
      } else {
        h16 mlo, mhi;
        mask_lanes(mb, w, mlo, mhi);
        const v8 sa = alpha_in_colour(sv);
        h16 qlo = lo(sa), qhi = hi(sa);
        if constexpr (M != 0) {
          qlo += one;
          qhi += one;
        }
        const h32 k0 = lo32(mlo) * lo32(qlo), k1 = hi32(mlo) * hi32(qlo);
        const h32 k2 = lo32(mhi) * lo32(qhi), k3 = hi32(mhi) * hi32(qhi);
        return pack(mix_wide16(lo(dv), lo(tv), k0, k1), mix_wide16(hi(dv), hi(tv), k2, k3));
      }
    });
  }
};

}  // namespace

KernelSet ZV_VECTOR_BUILDER() {
  return assemble::build<Vec>();
}

}  // namespace zv
