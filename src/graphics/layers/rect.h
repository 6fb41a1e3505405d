// Inclusive rectangles of signed 64-bit pixel positions. Positions come from scripts, so every
// shift and union saturates instead of overflowing.
#pragma once

#include <cstdint>
#include <limits>

namespace zv {

struct Rect {
  int64_t x1, y1, x2, y2;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect kEmptyRect{999999999, 999999999, -999999999, -999999999};
// What clipping a region that lies wholly outside a layer leaves behind.
inline constexpr Rect kInvalidRect{-999999999, -999999999, -999999999, -999999999};

inline int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
inline int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline bool rect_empty(const Rect& r) {
  return r.x2 < r.x1 || r.y2 < r.y1;
}
inline Rect rect_shift(const Rect& r, int64_t dx, int64_t dy) {
  return {sat_add(r.x1, dx), sat_add(r.y1, dy), sat_add(r.x2, dx), sat_add(r.y2, dy)};
}
// The rectangle a picture of w x h covers when its top-left pixel is at (x, y).
inline Rect rect_at(int64_t x, int64_t y, int64_t w, int64_t h) {
  return {x, y, sat_add(x, sat_sub(w, 1)), sat_add(y, sat_sub(h, 1))};
}
inline Rect rect_intersect(const Rect& a, const Rect& b) {
  return {a.x1 > b.x1 ? a.x1 : b.x1, a.y1 > b.y1 ? a.y1 : b.y1, a.x2 < b.x2 ? a.x2 : b.x2,
          a.y2 < b.y2 ? a.y2 : b.y2};
}
inline Rect rect_union(const Rect& a, const Rect& b) {
  return {a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1, a.x2 > b.x2 ? a.x2 : b.x2,
          a.y2 > b.y2 ? a.y2 : b.y2};
}
inline bool rect_overlaps(const Rect& a, const Rect& b) {
  return !rect_empty(rect_intersect(a, b));
}
// True when `outer` holds every pixel of the non-empty `inner`.
inline bool rect_contains(const Rect& outer, const Rect& inner) {
  return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 &&
         outer.y2 >= inner.y2;
}

}  // namespace zv
