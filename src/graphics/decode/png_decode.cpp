// PNG without the PNG library: the chunk reader, one whole-buffer inflate of the image data and
// the row work of png_rows. The pixels are what the engine has always made of a PNG: palette and
// low depths expanded, tRNS turned into alpha, 16-bit samples cut to their high byte, grey
// widened, no gamma change; the same files are refused, and a damaged ancillary chunk is skipped.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "graphics/decode/picture.h"
#include "graphics/decode/png_rows.h"
#include "platform/memory.h"

namespace zv {
namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// The PNG library's default limit on each side; wider files are damaged, not too large.
constexpr uint32_t kLibraryMaxSide = 1000000;

constexpr uint32_t tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
constexpr uint32_t kIHDR = tag("IHDR"), kPLTE = tag("PLTE"), kIDAT = tag("IDAT"),
                   kIEND = tag("IEND"), kTRNS = tag("tRNS");

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

enum Colour : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

struct Chunk {
  uint32_t type = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;  // the type bytes follow the length; data follows the type
  bool crc_ok() const {
    const uint32_t crc = libdeflate_crc32(0, data - 4, static_cast<size_t>(length) + 4);
    return crc == be32(data + length);
  }
  bool critical() const { return (type & 0x20000000u) == 0; }
};

// Walks the chunks of the file; every length is checked against what is left.
struct ChunkReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 8;
  // False at the end of the file, or at a chunk that is cut short or malformed.
  bool next(Chunk& c) {
    if (size - pos < 12) return false;
    const uint8_t* p = data + pos;
    c.length = be32(p);
    if (c.length > 0x7FFFFFFFu || c.length > size - pos - 12) return false;
    for (int i = 4; i < 8; ++i) {
      const uint8_t b = static_cast<uint8_t>(p[i] | 0x20);
      if (b < 'a' || b > 'z') return false;
    }
    c.type = be32(p + 4);
    c.data = p + 8;
    pos += static_cast<size_t>(c.length) + 12;
    return true;
  }
};

struct PngInfo {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colour = 0, interlace = 0;
  bool have_palette_chunk = false;
  int palette_count = 0;
  uint8_t palette[256][3] = {};  // entries beyond the chunk's stay black
  bool trns_valid = false;       // a tRNS was taken: the picture has alpha
  int trns_count = 0;            // palette alphas, or 1 for a grey or RGB key
  uint8_t palette_alpha[256] = {};
  uint16_t key[3] = {};  // grey, or red green blue

  int channels() const {
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[colour];
  }
  int bits_per_pixel() const { return channels() * depth; }
  bool has_alpha() const { return (colour & 4) != 0 || trns_valid; }
};

bool read_header(const Chunk& c, PngInfo& info) {
  if (c.length != 13 || !c.crc_ok()) return false;
  const uint8_t* d = c.data;
  info.width = be32(d);
  info.height = be32(d + 4);
  info.depth = d[8];
  info.colour = d[9];
  info.interlace = d[12];
  if (info.width < 1 || info.width > kLibraryMaxSide || info.height < 1 ||
      info.height > kLibraryMaxSide)
    return false;
  if (d[10] != 0 || d[11] != 0 || info.interlace > 1) return false;
  const uint8_t depth = info.depth;
  const bool depth_ok = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  switch (info.colour) {
    case kGrey:
      return depth_ok;
    case kPalette:
      return depth_ok && depth <= 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// A palette is critical by name: a damaged one refuses the file whatever the colour type. Grey
// pictures ignore it; for a colour one it is a suggestion, read only for its effect on an
// earlier tRNS.
bool read_palette(const Chunk& c, PngInfo& info) {
  if (info.have_palette_chunk || !c.crc_ok()) return false;
  info.have_palette_chunk = true;
  if ((info.colour & 2) == 0) return true;
  const bool needed = info.colour == kPalette;
  if (c.length > 768 || c.length % 3 != 0) return !needed;
  int count = static_cast<int>(c.length / 3);
  if (count == 0) return false;
  if (needed && count > (1 << info.depth)) count = 1 << info.depth;
  info.palette_count = count;
  std::memcpy(info.palette, c.data, static_cast<size_t>(count) * 3);
  // A transparency chunk must follow the palette: one before it no longer counts (the picture
  // is still said to have alpha).
  info.trns_count = 0;
  return true;
}

// tRNS chunks that do not fit the picture are skipped, as a damaged ancillary chunk is.
void read_transparency(const Chunk& c, PngInfo& info) {
  if (info.trns_valid) return;
  switch (info.colour) {
    case kGrey:
      if (c.length != 2) return;
      info.key[0] = be16(c.data);
      break;
    case kRgb:
      if (c.length != 6) return;
      for (int i = 0; i < 3; ++i) info.key[i] = be16(c.data + 2 * i);
      break;
    case kPalette:
      if (!info.have_palette_chunk || c.length == 0 ||
          c.length > static_cast<uint32_t>(info.palette_count))
        return;
      break;
    default:
      return;
  }
  if (!c.crc_ok()) return;
  if (info.colour == kPalette) {
    info.trns_count = static_cast<int>(c.length);
    std::memcpy(info.palette_alpha, c.data, c.length);
  } else {
    info.trns_count = 1;
  }
  info.trns_valid = true;
}

// Reads the chunks up to the first IDAT. False for a file the PNG library refuses.
bool read_info(const uint8_t* data, size_t size, ChunkReader& reader, PngInfo& info) {
  if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  Chunk c;
  if (!reader.next(c) || c.type != kIHDR || !read_header(c, info)) return false;
  for (;;) {
    // The first IDAT ends the header part; only its length and name are read here.
    if (size - reader.pos >= 8 && be32(data + reader.pos + 4) == kIDAT) {
      if (be32(data + reader.pos) > 0x7FFFFFFFu) return false;
      return info.colour != kPalette || info.have_palette_chunk;
    }
    if (!reader.next(c)) return false;
    if (c.type == kIHDR || c.type == kIEND) return false;
    if (c.type == kPLTE) {
      if (!read_palette(c, info)) return false;
    } else if (c.type == kTRNS) {
      read_transparency(c, info);
    } else if (c.critical()) {
      return false;
    }
  }
}

// --- Image data -----------------------------------------------------------------------------

struct Pass {
  uint8_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole = {0, 0, 1, 1};

uint32_t pass_size(uint32_t full, uint8_t start, uint8_t step) {
  return full > start ? (full - start + step - 1) / step : 0;
}

size_t row_bytes(const PngInfo& info, uint32_t pixels) {
  return (static_cast<size_t>(pixels) * static_cast<size_t>(info.bits_per_pixel()) + 7) / 8;
}

// The filtered image's size: each row of each pass with its filter byte.
size_t image_bytes(const PngInfo& info) {
  const int passes = info.interlace ? 7 : 1;
  size_t total = 0;
  for (int p = 0; p < passes; ++p) {
    const Pass& s = info.interlace ? kAdam7[p] : kWhole;
    const uint32_t w = pass_size(info.width, s.x0, s.dx), h = pass_size(info.height, s.y0, s.dy);
    if (w && h) total += static_cast<size_t>(h) * (row_bytes(info, w) + 1);
  }
  return total;
}

// The block for the filtered rows, kept by each decoding thread for its next picture: a
// frame-sized picture's rows (a huge-page block, platform/memory.h) fault in once per thread
// rather than on every load. A block above kKeptScratch is given back after its picture.
constexpr size_t kKeptScratch = size_t{32} << 20;
struct Scratch {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ~Scratch() { platform::block_free(bytes, size); }
  uint8_t* take(size_t n) {
    if (n <= size) return bytes;
    platform::block_free(bytes, size);
    bytes = static_cast<uint8_t*>(platform::block_alloc(n, false));
    size = bytes ? n : 0;
    return bytes;
  }
  void done() {
    if (size <= kKeptScratch) return;
    platform::block_free(bytes, size);
    bytes = nullptr;
    size = 0;
  }
};
thread_local Scratch t_scratch;

// Hands the IDAT chunks to zlib the way the PNG library reads them: up to 8192 bytes at a time,
// checking each chunk's CRC once it is used up.
struct IdatFeed {
  ChunkReader reader;
  Chunk chunk;
  size_t left = 0;  // bytes of the chunk not handed out yet
  bool started = false;
  // False when the next chunk is not an IDAT, or the one used up is damaged.
  bool refill(z_stream& z) {
    while (left == 0) {
      if ((started && !chunk.crc_ok()) || !reader.next(chunk) || chunk.type != kIDAT) return false;
      started = true;
      left = chunk.length;
    }
    const size_t n = left < 8192 ? left : 8192;
    z.next_in = const_cast<uint8_t*>(chunk.data + (chunk.length - left));
    z.avail_in = static_cast<uInt>(n);
    left -= n;
    return true;
  }
  // The rest of the last chunk is skipped; its CRC still counts.
  bool finish() const { return started && chunk.crc_ok(); }
};

// Reads on after the image is filled, as the library does: to the stream's end or to a fault,
// which no longer matters; a first step that gives nothing more ends it too.
bool read_past_image(z_stream& z, IdatFeed& feed) {
  uint8_t rest[1024];
  size_t extra = 0;
  do {
    if (z.avail_in == 0 && !feed.refill(z)) return false;
    z.next_out = rest;
    z.avail_out = sizeof rest;
    const int r = inflate(&z, Z_NO_FLUSH);
    extra += sizeof rest - z.avail_out;
    if (r != Z_OK) break;
  } while (extra > 0);
  return true;
}

// The PNG library's inflate, for streams the whole-buffer path does not take as they are (extra
// data, a wrong check value, damage): a fault met while the image is being filled refuses the
// file; after that it does not.
bool inflate_like_library(ChunkReader idat, uint8_t* out, size_t out_size) {
  z_stream z{};
  if (out_size > UINT32_MAX || inflateInit(&z) != Z_OK) return false;
  IdatFeed feed{idat, {}, 0, false};
  z.next_out = out;
  z.avail_out = static_cast<uInt>(out_size);
  bool ok = true, ended = false;
  while (ok && z.avail_out > 0) {
    if (z.avail_in == 0 && !feed.refill(z)) {
      ok = false;
      break;
    }
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      ended = true;
      ok = z.avail_out == 0;  // a stream that ends early leaves the image short
    } else if (r != Z_OK) {
      ok = false;
    }
    if (r != Z_OK) break;
  }
  if (ok && !ended) ok = read_past_image(z, feed);
  inflateEnd(&z);
  return ok && feed.finish();
}

// The image data of consecutive IDAT chunks: a pointer into the file for one chunk, else
// joined into a buffer.
struct ImageData {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t chunks = 0;
};

// Sizes the IDAT run that starts at the reader. Only complete chunks count; their CRCs are
// checked later for the part the inflate read.
ImageData measure_idat(ChunkReader reader) {
  ImageData out;
  Chunk c;
  while (reader.next(c) && c.type == kIDAT) {
    if (out.chunks++ == 0) out.bytes = c.data;
    out.size += c.length;
  }
  return out;
}

void join_idat(ChunkReader reader, ImageData& in, uint8_t* buf) {
  Chunk c;
  size_t at = 0;
  while (reader.next(c) && c.type == kIDAT) {
    std::memcpy(buf + at, c.data, c.length);
    at += c.length;
  }
  in.bytes = buf;
}

// The CRCs of the IDAT chunks that hold the first `used` bytes of the joined data.
bool idat_crcs_ok(ChunkReader reader, size_t used) {
  Chunk c;
  size_t seen = 0;
  while (seen < used || seen == 0) {
    if (!reader.next(c) || c.type != kIDAT || !c.crc_ok()) return false;
    seen += c.length;
  }
  return true;
}

struct Decompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Decompressor() { libdeflate_free_decompressor(d); }
};

// Inflates the image data into out (exactly out_size bytes). False when the data does not fill
// the image or is damaged before it is filled.
bool inflate_image(const ImageData& in, uint8_t* out, size_t out_size, ChunkReader idat) {
  thread_local Decompressor decompressor;
  size_t used = 0;
  bool done = false;
  if (decompressor.d) {
    size_t got = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(decompressor.d, in.bytes, in.size,
                                                              out, out_size, &used, &got);
    if (r == LIBDEFLATE_SUCCESS && got != out_size) return false;
    done = r == LIBDEFLATE_SUCCESS;
  }
  if (!done) return inflate_like_library(idat, out, out_size);
  return idat_crcs_ok(idat, used);
}

// --- Pixels ---------------------------------------------------------------------------------

// Writes one pass row as BGRA, `step` pixels apart, for any colour type and depth.
void expand_row(const PngInfo& info, const uint8_t* src, uint32_t n, uint8_t* dst, size_t step) {
  const int depth = info.depth;
  const bool key = info.trns_valid && info.trns_count > 0;
  for (uint32_t i = 0; i < n; ++i, dst += step * 4) {
    uint8_t r, g, b, a = 0xFF;
    if (depth < 8) {
      const uint32_t bit = i * static_cast<uint32_t>(depth);
      const int v = (src[bit >> 3] >> (8 - depth - static_cast<int>(bit & 7))) & ((1 << depth) - 1);
      if (info.colour == kPalette) {
        r = info.palette[v][0];
        g = info.palette[v][1];
        b = info.palette[v][2];
        if (v < info.trns_count) a = info.palette_alpha[v];
      } else {
        r = g = b = static_cast<uint8_t>(v * (255 / ((1 << depth) - 1)));
        if (key && v == (info.key[0] & ((1 << depth) - 1))) a = 0;
      }
    } else {
      const int bytes = depth / 8;
      const uint8_t* s =
          src + static_cast<size_t>(i) * static_cast<size_t>(info.channels() * bytes);
      auto sample = [&](int ch) {
        return bytes == 2 ? be16(s + 2 * ch) : static_cast<uint16_t>(s[ch]);
      };
      const uint16_t mask = bytes == 2 ? 0xFFFF : 0xFF;
      switch (info.colour) {
        case kPalette:
          r = info.palette[s[0]][0];
          g = info.palette[s[0]][1];
          b = info.palette[s[0]][2];
          if (s[0] < info.trns_count) a = info.palette_alpha[s[0]];
          break;
        case kGrey:
          r = g = b = s[0];
          if (key && sample(0) == (info.key[0] & mask)) a = 0;
          break;
        case kGreyAlpha:
          r = g = b = s[0];
          a = s[bytes];
          break;
        case kRgb:
          r = s[0];
          g = s[bytes];
          b = s[2 * bytes];
          if (key && sample(0) == (info.key[0] & mask) && sample(1) == (info.key[1] & mask) &&
              sample(2) == (info.key[2] & mask))
            a = 0;
          break;
        default:
          r = s[0];
          g = s[bytes];
          b = s[2 * bytes];
          a = s[3 * bytes];
          break;
      }
    }
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
    dst[3] = a;
  }
}

// Undoes the filters of every row and writes the pixels. False at an unknown filter type.
bool write_pixels(const PngInfo& info, uint8_t* rows, Picture& pic) {
  const PngRowOps& ops = png_row_ops();
  const size_t bpp = static_cast<size_t>((info.bits_per_pixel() + 7) / 8);
  const bool fast = !info.interlace && info.depth == 8 &&
                    (info.colour == kRgba || (info.colour == kRgb && !info.trns_valid));
  const size_t out_stride = static_cast<size_t>(info.width) * 4;
  const int passes = info.interlace ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const Pass& s = info.interlace ? kAdam7[p] : kWhole;
    const uint32_t w = pass_size(info.width, s.x0, s.dx), h = pass_size(info.height, s.y0, s.dy);
    if (!w || !h) continue;
    const size_t n = row_bytes(info, w);
    const uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < h; ++y, rows += n + 1) {
      if (rows[0] > kPngPaeth) return false;
      uint8_t* row = rows + 1;
      ops.unfilter(rows[0], row, prev, n, bpp);
      prev = row;
      uint8_t* dst = pic.pixels +
                     (static_cast<size_t>(s.y0) + static_cast<size_t>(y) * s.dy) * out_stride +
                     static_cast<size_t>(s.x0) * 4;
      if (fast && info.colour == kRgb)
        ops.rgb_to_bgra(row, dst, w);
      else if (fast)
        ops.rgba_to_bgra(row, dst, w);
      else
        expand_row(info, row, w, dst, s.dx);
    }
  }
  return true;
}

}  // namespace

DecodeResult decode_png(const uint8_t* data, size_t size, Picture& pic) {
  const DecodeResult failed{DecodeFailure::kPngFailed};
  ChunkReader reader{data, size};
  PngInfo info;
  if (!read_info(data, size, reader, info)) return failed;
  // A colour picture whose palette came after its tRNS: the library finds no room for alpha.
  if (info.trns_valid && info.trns_count == 0) return failed;
  const int32_t width = static_cast<int32_t>(info.width);
  const int32_t height = static_cast<int32_t>(info.height);
  if (width > kMaxPictureSide || height > kMaxPictureSide) return {DecodeFailure::kTooLarge};
  const size_t filtered = image_bytes(info);
  ImageData in = measure_idat(reader);
  // One block for the filtered rows (with spare bytes for vector reads) and, when the data
  // comes in several chunks, their joined bytes.
  const size_t joined = in.chunks > 1 ? in.size : 0;
  uint8_t* rows = t_scratch.take(filtered + 32 + joined);
  if (!rows) return {DecodeFailure::kNoMemory, 0, width, height};
  struct Release {
    ~Release() { t_scratch.done(); }
  } release;
  if (joined) join_idat(reader, in, rows + filtered + 32);
  if (!inflate_image(in, rows, filtered, reader)) return failed;
  DecodeResult r = picture_alloc_unfilled(pic, width, height);
  if (!r.ok()) return r;
  pic.has_alpha = info.has_alpha() ? 1 : 0;
  pic.opaque = info.has_alpha() ? 0 : 1;
  if (!write_pixels(info, rows, pic)) {
    picture_free(pic);
    return failed;
  }
  return r;
}

}  // namespace zv
