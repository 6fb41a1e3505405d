// GIF reader: the first frame of the file on the logical screen, with its colour table and
// transparent colour. Later frames are stepped over by their sub-blocks to reach the trailer.
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "core/errors.h"
#include "graphics/decode/picture.h"

namespace zv {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

struct Palette {
  uint32_t colour[256] = {};  // BGR, alpha 0
};

bool read_table(ByteReader& r, int flags, Palette& pal) {
  int count = 1 << ((flags & 7) + 1);
  const uint8_t* p = r.bytes(static_cast<uint64_t>(count) * 3);
  if (!p) return false;
  std::memset(pal.colour, 0, sizeof pal.colour);
  for (int i = 0; i < count; ++i)
    pal.colour[i] = p[3 * i + 2] | (p[3 * i + 1] << 8) | (static_cast<uint32_t>(p[3 * i]) << 16);
  return true;
}

// Gathers the sub-blocks that follow into out (when given); false when they run off the data.
bool read_sub_blocks(ByteReader& r, std::vector<uint8_t>* out) {
  for (;;) {
    uint8_t n = r.u8();
    if (!r.ok()) return false;
    if (n == 0) return true;
    const uint8_t* p = r.bytes(n);
    if (!p) return false;
    if (out) out->insert(out->end(), p, p + n);
  }
}

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
  bool interlaced = false;
  bool transparent = false;
  uint8_t transparent_index = 0;
  Palette palette;
};

// Places decoded indexes on the picture: rows in file order or in the four interlace passes,
// clipped to the screen; counts every index so that output stops at width x height.
struct FrameWriter {
  const Frame& f;
  Picture& pic;
  uint64_t total;
  uint64_t written = 0;
  int col = 0, row = 0, pass = 0;

  bool full() const { return written >= total; }

  void put(uint8_t index) {
    int sx = f.x + col, sy = f.y + row;
    if (sx < pic.width && sy < pic.height) {
      uint8_t* p = pic.pixels + (static_cast<size_t>(sy) * pic.width + sx) * 4;
      uint32_t c = f.palette.colour[index];
      bool clear = f.transparent && index == f.transparent_index;
      store_u32(p, c | (clear ? 0u : 0xFF000000u));
    }
    ++written;
    if (++col < f.width) return;
    col = 0;
    if (!f.interlaced) {
      ++row;
      return;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    row += kStep[pass];
    while (row >= f.height && pass < 3) row = kStart[++pass];
  }
};

// LZW with variable code widths up to 12 bits. False on a bad minimum size or a code that
// names an entry not yet defined.
bool decode_lzw(const std::vector<uint8_t>& data, int min_size, FrameWriter& out) {
  if (min_size < 2 || min_size > 8) return false;
  const int clear = 1 << min_size, end = clear + 1;
  std::vector<uint16_t> prefix(kTableSize);
  std::vector<uint8_t> suffix(kTableSize), stack(kTableSize + 1);
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<uint8_t>(i);
  int bits = min_size + 1, next = end + 1, prev = -1;
  uint8_t first = 0;
  uint32_t acc = 0;
  int have = 0;
  size_t pos = 0;
  while (!out.full()) {
    while (have < bits) {
      if (pos >= data.size()) return true;  // data ran out: keep what was decoded
      acc |= static_cast<uint32_t>(data[pos++]) << have;
      have += 8;
    }
    int code = static_cast<int>(acc & ((1u << bits) - 1));
    acc >>= bits;
    have -= bits;
    if (code == clear) {
      bits = min_size + 1;
      next = end + 1;
      prev = -1;
      continue;
    }
    if (code == end) return true;
    if (code > next || (code == next && prev < 0)) return false;
    int sp = 0, c = code;
    if (code == next) {
      stack[sp++] = first;
      c = prev;
    }
    while (c >= clear) {
      stack[sp++] = suffix[c];
      c = prefix[c];
    }
    first = static_cast<uint8_t>(c);
    stack[sp++] = first;
    while (sp > 0 && !out.full()) out.put(stack[--sp]);
    if (prev >= 0 && next < kTableSize) {
      prefix[next] = static_cast<uint16_t>(prev);
      suffix[next] = first;
      ++next;
      if (next == (1 << bits) && bits < kMaxCodeBits) ++bits;
    }
    prev = code;
  }
  return true;
}

struct GifState {
  Palette table;
  bool transparent = false;
  uint8_t transparent_index = 0;
  int frames = 0;
  bool trailer = false;
};

bool read_extension(ByteReader& r, GifState& st) {
  uint8_t label = r.u8();
  if (label != 0xF9) return read_sub_blocks(r, nullptr);
  std::vector<uint8_t> body;
  if (!read_sub_blocks(r, &body)) return false;
  if (body.size() >= 4) {
    st.transparent = (body[0] & 1) != 0;
    st.transparent_index = body[3];
  }
  return true;
}

bool read_frame(ByteReader& r, GifState& st, Picture& pic) {
  Frame f;
  f.x = r.u16();
  f.y = r.u16();
  f.width = r.u16();
  f.height = r.u16();
  uint8_t flags = r.u8();
  if (!r.ok()) return false;
  if ((flags & 0x80) && !read_table(r, flags, st.table)) return false;
  f.interlaced = (flags & 0x40) != 0;
  int min_size = r.u8();
  if (!r.ok()) return false;
  if (st.frames++ > 0) return read_sub_blocks(r, nullptr);
  std::vector<uint8_t> lzw;
  if (!read_sub_blocks(r, &lzw)) return false;
  f.transparent = st.transparent;
  f.transparent_index = st.transparent_index;
  f.palette = st.table;
  bool covers = f.x == 0 && f.y == 0 && f.width >= pic.width && f.height >= pic.height;
  pic.has_alpha = (f.transparent || !covers) ? 1 : 0;
  FrameWriter out{f, pic, static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height)};
  return decode_lzw(lzw, min_size, out);
}

}  // namespace

DecodeResult decode_gif(const uint8_t* data, size_t size, Picture& pic) {
  const DecodeResult damaged{DecodeFailure::kDamaged};
  ByteReader r(data, size);
  const uint8_t* sig = r.bytes(6);
  if (!sig || std::memcmp(sig, "GIF", 3) != 0) return damaged;
  int width = r.u16(), height = r.u16();
  uint8_t flags = r.u8();
  r.skip(2);
  if (!r.ok() || width < 1 || height < 1) return damaged;
  if (width > kMaxPictureSide || height > kMaxPictureSide) return {DecodeFailure::kTooLarge};
  GifState st;
  if ((flags & 0x80) && !read_table(r, flags, st.table)) return damaged;
  // Frame 0 is drawn straight onto the screen-sized picture as it is read.
  if (DecodeResult a = picture_alloc(pic, width, height); !a.ok()) return a;
  for (;;) {
    uint8_t block = r.u8();
    bool ok = r.ok();
    if (ok && block == 0x3B) {
      st.trailer = true;
      break;
    }
    if (ok && block == 0x2C)
      ok = read_frame(r, st, pic);
    else if (ok && block == 0x21)
      ok = read_extension(r, st);
    else
      ok = false;
    if (!ok) break;
  }
  if (!r.ok() || st.frames == 0 || !st.trailer) {
    picture_free(pic);
    return damaged;
  }
  return {};
}

}  // namespace zv
