// zlib-format compression. Inflate runs through libdeflate (faster on our pack entries, see
// bench/storage); compress stays with zlib's compress2 so levels mean what callers expect.
#include <libdeflate.h>
#include <zlib.h>

#include <memory>

#include "storage/codecs.h"

namespace zv {
namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A libdeflate decompressor is not shareable between threads: one per thread.
libdeflate_decompressor* thread_decompressor() {
  // Created on each thread's first call and freed by DecompressorFree when that thread exits. If
  // allocation fails, the null pointer stays stored, so every later call on that thread returns
  // kZMemError.
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
      libdeflate_alloc_decompressor());
  return d.get();
}

}  // namespace

int zlib_decompress_libdeflate(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len) {
  libdeflate_decompressor* d = thread_decompressor();
  if (!d) return kZMemError;
  size_t actual = 0;
  // One-shot inflate into the caller's capacity. *dst_len is only rewritten on success. Output
  // that does not fit gives kZBufError, and any other failure gives kZDataError.
  switch (libdeflate_zlib_decompress(d, src, src_len, dst, *dst_len, &actual)) {
    case LIBDEFLATE_SUCCESS:
      *dst_len = actual;
      return kZOk;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return kZBufError;
    default:
      return kZDataError;
  }
}

int zlib_decompress_zlib(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return kZMemError;
  s.next_in = const_cast<Bytef*>(src);
  s.next_out = dst;
  size_t in_left = src_len, out_left = *dst_len;
  int r = Z_OK;
  // avail_in/avail_out are 32-bit: feed in slices so lengths above 4 GiB stay correct.
  while (r == Z_OK) {
    // Slices are capped at 1 GiB (0x40000000), so each one fits uInt. The consumed amounts are
    // taken from the before/after difference.
    s.avail_in = static_cast<uInt>(in_left < 0x40000000u ? in_left : 0x40000000u);
    s.avail_out = static_cast<uInt>(out_left < 0x40000000u ? out_left : 0x40000000u);
    uInt in_before = s.avail_in, out_before = s.avail_out;
    r = inflate(&s, Z_FINISH);
    in_left -= in_before - s.avail_in;
    out_left -= out_before - s.avail_out;
    // A slice's input or output can run dry while bytes remain overall. That Z_BUF_ERROR only
    // means the slices must be refilled, so the loop continues.
    if (r == Z_BUF_ERROR && out_left > 0 && in_left > 0) r = Z_OK;
  }
  inflateEnd(&s);
  if (r == Z_STREAM_END) {
    *dst_len -= out_left;
    return kZOk;
  }
  // No room left means the output was too small. Room left means the input ended before the stream
  // did.
  if (r == Z_BUF_ERROR) return (out_left == 0) ? kZBufError : kZDataError;
  if (r == Z_MEM_ERROR) return kZMemError;
  return kZDataError;
}

namespace {

int zlib_compress(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len, int level) {
  // compress2 takes uLong lengths. Lengths above 32 bits are refused rather than truncated.
  if (src_len > 0xFFFFFFFFu || *dst_len > 0xFFFFFFFFu) return kZBufError;
  uLongf out = static_cast<uLongf>(*dst_len);
  int r = compress2(dst, &out, src, static_cast<uLong>(src_len), level);
  if (r == Z_OK) {
    *dst_len = out;
    return kZOk;
  }
  // Every failure other than memory, including a bad level, is reported as kZBufError.
  return r == Z_MEM_ERROR ? kZMemError : kZBufError;
}

size_t zlib_bound(size_t n) {
  return static_cast<size_t>(compressBound(static_cast<uLong>(n)));
}

}  // namespace

// Decompression uses the libdeflate routine; zlib_decompress_zlib is not installed here.
void fill_zlib_component(ZlibComponent& c) {
  c.decompress = zlib_decompress_libdeflate;
  c.compress = zlib_compress;
  c.bound = zlib_bound;
  c.loaded = true;
}

}  // namespace zv
