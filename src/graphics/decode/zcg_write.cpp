// Writing the engine picture format (for the authoring tool and the tests).
#include "common/byte_writer.h"
#include "graphics/decode/zcg_format.h"
#include "storage/codecs.h"

namespace zv {
namespace {

bool zlib_part(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) return false;
  // The buffer is first sized to the component's bound for n input bytes, then shrunk to the
  // length compress reports through len. The result is false when zlib is not loaded or compress
  // fails.
  size_t len = z.bound(n);
  out.resize(len);
  if (z.compress(out.data(), &len, src, n, 9) != kZOk) return false;
  out.resize(len);
  return true;
}

bool snappy_part(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  const SnappyComponent& sn = components().snappy;
  if (!sn.loaded) return false;
  size_t len = sn.compressed_length(n);
  out.resize(len);
  if (sn.compress(src, n, out.data(), &len) != 0) return false;
  out.resize(len);
  return true;
}

bool webp_part(const uint8_t* src, int32_t width, int32_t rows, int quality,
               std::vector<uint8_t>& out) {
  const WebpComponent& wp = components().webp;
  if (!wp.loaded) return false;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows) * 4;
  // Room for the encoded part is n plus a fifth, but never under 1048576 bytes: 100 x 50 pixels
  // give n = 20000, so the floor wins. An encoded length of 0 empties the part and reports
  // failure.
  out.resize(n + n / 5 > 1048576 ? n + n / 5 : 1048576);
  size_t len = wp.encode(src, out.data(), out.size(), width, rows, 6, quality);
  out.resize(len);
  return len > 0;
}

bool encode_part(int32_t method, const uint8_t* src, int32_t width, int32_t rows, int quality,
                 std::vector<uint8_t>& out) {
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows) * 4;
  switch (method) {
    case kZcgStored:
      out.assign(src, src + n);
      return true;
    case kZcgZlib:
      return zlib_part(src, n, out);
    case kZcgSnappy:
      return snappy_part(src, n, out);
    case kZcgWebp:
      out.clear();
      // An empty part from a one-row picture is written as zero bytes, which decode_zcg_part
      // accepts when both its length and capacity are 0.
      return rows == 0 || webp_part(src, width, rows, quality, out);
    default:
      return false;
  }
}

}  // namespace

std::vector<uint8_t> write_zcg(const uint8_t* pixels, int32_t width, int32_t height, int32_t method,
                               int quality) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return {};
  // WebP needs whole rows in each part, so every method splits by rows.
  int32_t rows[2] = {height / 2 > 0 ? height / 2 : height, 0};
  // The second part takes the remaining rows: height 5 splits into 2 and 3, and height 1 into 1
  // and 0.
  rows[1] = height - rows[0];
  std::vector<uint8_t> parts[2];
  const uint8_t* src = pixels;
  uint32_t decoded[2];
  for (int p = 0; p < 2; ++p) {
    if (!encode_part(method, src, width, rows[p], quality, parts[p])) return {};
    decoded[p] = static_cast<uint32_t>(width) * static_cast<uint32_t>(rows[p]) * 4;
    src += decoded[p];
  }
  // The 56-byte header matches read_zcg_header: magic at 0, width at 4, height at 8, method at 16,
  // then the decoded and stored sizes of part 1 at 32 and 36 and of part 2 at 48 and 52, with
  // zeros between. The two parts follow in order.
  ByteWriter w;
  w.raw(kZcgMagic, 4);
  w.i32(width);
  w.i32(height);
  w.u32(0);
  w.i32(method);
  for (int i = 0; i < 3; ++i) w.u32(0);
  w.u32(decoded[0]);
  w.u32(static_cast<uint32_t>(parts[0].size()));
  w.u64(0);
  w.u32(decoded[1]);
  w.u32(static_cast<uint32_t>(parts[1].size()));
  w.raw(parts[0].data(), parts[0].size());
  w.raw(parts[1].data(), parts[1].size());
  return std::move(w.bytes());
}

}  // namespace zv
