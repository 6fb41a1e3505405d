// Windows bitmap reader: 1, 4 and 8 bits through a colour table, 24 bits opaque, 32 bits with
// their alpha bytes. Every size, count and offset is checked against the file before use.
#include <cstring>

#include "common/byte_reader.h"
#include "core/errors.h"
#include "graphics/decode/picture.h"

namespace zv {
namespace {

// The fixed file header; the info header starts right after it and the colour table after that.
constexpr size_t kFileHeader = 14;
constexpr uint32_t kInfoHeaderMin = 40;

DecodeResult fail(DecodeFailure f) {
  return {f};
}

struct BmpHeader {
  uint32_t data_offset;
  uint32_t info_size;
  int32_t width;
  int32_t height;
  uint16_t bpp;
  uint32_t compression;
  uint32_t colours_used;
};

// Bytes in one stored row: padded to 4 bytes (32-bit rows are a multiple of 4 already).
uint64_t row_stride(int32_t width, int bpp) {
  // Width 3 at 24 bits: 72 bits, plus 31 is 103, divided by 32 is 3 words, so 12 bytes.
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) + 31) / 32) * 4;
}

bool read_header(const uint8_t* data, size_t size, BmpHeader& h) {
  ByteReader r(data, size);
  // Skips the 'BM' signature, file size and reserved words to the data offset at byte 10; the info
  // header size follows at 14.
  r.skip(10);
  h.data_offset = r.u32();
  h.info_size = r.u32();
  h.width = r.i32();
  h.height = r.i32();
  r.skip(2);  // planes
  h.bpp = r.u16();
  h.compression = r.u32();
  r.skip(12);  // image size, resolution
  h.colours_used = r.u32();
  // All reads are checked once here rather than after each field.
  return r.ok();
}

void fill_palette(const uint8_t* data, const BmpHeader& h, uint32_t palette[256]) {
  // colours_used of 0 means the full 2^bpp entries; a larger count is capped, so 4 bits with 300
  // colours reads 16. Entries past the count stay zero.
  uint32_t max_entries = 1u << h.bpp;
  uint32_t count = h.colours_used == 0 ? max_entries : h.colours_used;
  if (count > max_entries) count = max_entries;
  std::memset(palette, 0, 256 * sizeof(uint32_t));
  const uint8_t* p = data + kFileHeader + h.info_size;
  // The fourth stored byte of each entry is replaced by opaque alpha.
  for (uint32_t i = 0; i < count; ++i) palette[i] = load_u32(p + 4 * i) | 0xFF000000u;
}

void put(uint8_t* out, uint32_t bgra) {
  store_u32(out, bgra);
}

void convert_row(const uint8_t* src, uint8_t* out, int32_t width, int bpp,
                 const uint32_t palette[256]) {
  switch (bpp) {
    case 1:
      for (int32_t x = 0; x < width; ++x)
        put(out + 4 * x, palette[(src[x >> 3] >> (7 - (x & 7))) & 1]);
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x)
        put(out + 4 * x, palette[(x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4)]);
      break;
    case 8:
      for (int32_t x = 0; x < width; ++x) put(out + 4 * x, palette[src[x]]);
      break;
    case 24:
      for (int32_t x = 0; x < width; ++x) {
        out[4 * x] = src[3 * x];
        out[4 * x + 1] = src[3 * x + 1];
        out[4 * x + 2] = src[3 * x + 2];
        out[4 * x + 3] = 255;
      }
      break;
    default:  // 32
      // Bytes are copied as stored, alpha included.
      std::memcpy(out, src, static_cast<size_t>(width) * 4);
  }
}

}  // namespace

DecodeResult decode_bmp(const uint8_t* data, size_t size, Picture& pic) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return fail(DecodeFailure::kNotBmp);
  BmpHeader h{};
  if (!read_header(data, size, h)) return fail(DecodeFailure::kDamaged);
  // An info header shorter than 40 bytes is treated as not a bitmap at all.
  if (h.info_size < kInfoHeaderMin) return fail(DecodeFailure::kNotBmp);
  if (h.data_offset < 11) return fail(DecodeFailure::kBmpOffset);
  // Checked before the sign test, so a large positive size reports too large and a negative height
  // reports top-down.
  if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
    return fail(DecodeFailure::kTooLarge);
  if (h.height < 0) return fail(DecodeFailure::kBmpTopDown);
  if (h.width < 1 || h.height < 1) return fail(DecodeFailure::kDamaged);
  int bpp = h.bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    DecodeResult r{DecodeFailure::kBmpDepth};
    // The refused depth goes with the failure for the report.
    r.depth = bpp;
    return r;
  }
  // Compressed data is refused; 32-bit files may name their (standard) channel masks.
  if (bpp == 8 && h.compression != 0) return fail(DecodeFailure::kBmpCompressed8);
  // Compression 3 passes only for 32 bits; the masks are not read, the bytes are copied as stored.
  if (h.compression != 0 && !(bpp == 32 && h.compression == 3))
    return fail(DecodeFailure::kBmpCompression);

  uint32_t palette[256];
  if (bpp <= 8) {
    uint64_t count = h.colours_used == 0 ? (1u << bpp) : h.colours_used;
    // The same cap as fill_palette, so this bound covers exactly the entries it reads.
    if (count > (1u << bpp)) count = 1u << bpp;
    if (kFileHeader + static_cast<uint64_t>(h.info_size) + count * 4 > size)
      return fail(DecodeFailure::kDamaged);
    fill_palette(data, h, palette);
  } else if (kFileHeader + static_cast<uint64_t>(h.info_size) > size) {
    return fail(DecodeFailure::kDamaged);
  }
  // Pixel data that starts past the end is misplaced; rows that run past it are cut short.
  if (h.data_offset > size) return fail(DecodeFailure::kBmpOffset);
  uint64_t stride = row_stride(h.width, bpp);
  // For width 3, height 2 at 24 bits the 12-byte stride needs 24 bytes after the offset; the
  // product is 64-bit.
  if (stride * static_cast<uint64_t>(h.height) > size - h.data_offset)
    return fail(DecodeFailure::kDamaged);

  if (DecodeResult r = picture_alloc(pic, h.width, h.height); !r.ok()) return r;
  pic.has_alpha = bpp == 32 ? 1 : 0;
  const uint8_t* rows = data + h.data_offset;
  for (int32_t y = 0; y < h.height; ++y) {
    // Stored rows run bottom-up: with height 2, output row 0 reads stored row 1.
    const uint8_t* src = rows + stride * static_cast<uint64_t>(h.height - 1 - y);
    uint8_t* out = pic.pixels + static_cast<size_t>(y) * static_cast<size_t>(h.width) * 4;
    convert_row(src, out, h.width, bpp, palette);
  }
  return {};
}

}  // namespace zv
