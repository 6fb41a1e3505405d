// The codec components: zlib, PNG, Snappy, WebP, touch and the optional ZVOHC component. Each is
// a table of routines with a "loaded" flag; a caller that finds the flag clear behaves as it
// would with the component missing. All are linked in; load_components() marks them loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zv {

// Status values of the zlib one-shot functions.
enum ZStatus : int { kZOk = 0, kZDataError = -3, kZMemError = -4, kZBufError = -5 };

// The most that n compressed bytes can give, for checking a declared size before allocating it.
// Deflate codes a 258-byte match in two bits at best (1032 bytes a byte); a Snappy element gives
// at most 64 bytes for three.
inline uint64_t zlib_max_output(uint64_t n) {
  return n * 1032;
}
inline uint64_t snappy_max_output(uint64_t n) {
  return n * 22;
}

struct ZlibComponent {
  bool loaded = false;
  // *dst_len: capacity in, length produced out. 0, kZDataError, kZBufError or another failure.
  int (*decompress)(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len) = nullptr;
  // Level 0-9; the stream is zlib-format. 0 on success, kZMemError, kZBufError.
  int (*compress)(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len,
                  int level) = nullptr;
  // The largest compressed length of src_len bytes.
  size_t (*bound)(size_t src_len) = nullptr;
};

struct SnappyComponent {
  bool loaded = false;
  size_t (*compressed_length)(size_t src_len) = nullptr;
  int (*compress)(const uint8_t* in, size_t in_len, uint8_t* out, size_t* out_len) = nullptr;
  int (*uncompressed_length)(const uint8_t* in, size_t in_len, size_t* result) = nullptr;
  // *out_len: capacity in, result out.
  int (*uncompress)(const uint8_t* in, size_t in_len, uint8_t* out, size_t* out_len) = nullptr;
};

// State of one PNG decode between begin and end.
struct PngImage {
  void* impl = nullptr;
};

struct PngComponent {
  bool loaded = false;
  // 0 on success; *opaque is 1 when the image has no alpha (no alpha channel and no tRNS).
  int (*begin)(PngImage& img, const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
               int* opaque) = nullptr;
  // Writes BGRA rows top-down (stride bytes apart); 0 on success.
  int (*decode)(PngImage& img, uint8_t* pixels, uint32_t height, size_t stride) = nullptr;
  // Releases the image's state; always called after a successful begin.
  void (*end)(PngImage& img) = nullptr;
  // Writes a PNG of BGRA pixels to an open stream; alpha 0 writes RGB. Level 0-9.
  bool (*save)(FILE* out, const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
               int level) = nullptr;
};

struct WebpComponent {
  bool loaded = false;
  bool (*info)(const uint8_t* data, size_t size, int* width, int* height) = nullptr;
  // Writes width x height BGRA pixels (stride width x 4); true on success.
  bool (*decode)(const uint8_t* data, uint8_t* pixels, size_t size, int width,
                 int height) = nullptr;
  // Quality -1 is lossless. Returns the encoded length, 0 on failure (or when out is too small).
  size_t (*encode)(const uint8_t* pixels, uint8_t* out, size_t out_capacity, int width, int height,
                   int method, int quality) = nullptr;
};

// Touch arrives through the platform's finger events once input lands; until then the component
// stays unloaded and its routines do nothing.
struct TouchComponent {
  bool loaded = false;
  void (*register_window)(void* window) = nullptr;
  void (*unregister_window)(void* window) = nullptr;
  void (*touch_info)(uintptr_t wparam, intptr_t lparam, void* window, void* buffer) = nullptr;
};

// Not available on this platform: never loaded, its two operations do nothing.
struct OhcComponent {
  bool loaded = false;
  void (*op2)(int32_t a, int32_t b) = nullptr;
  void (*op3)() = nullptr;
};

struct Components {
  ZlibComponent zlib;
  SnappyComponent snappy;
  PngComponent png;
  WebpComponent webp;
  TouchComponent touch;
  OhcComponent ohc;
};

Components& components();
// Fills every table and marks the available components loaded (touch and ZVOHC stay unloaded).
void load_components();
// Clears every loaded flag (shutdown).
void unload_components();

// Writes width x height BGRA pixels (rows width x 4 bytes apart, top-down) to an open stream as
// a PNG: RGBA when `alpha`, else RGB with the alpha bytes dropped. Level 0-9. The program's one
// PNG writer: the PNG component's save routine and the screenshots both use it.
bool write_png(FILE* out, const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
               int level);
// The same into memory.
bool encode_png(std::vector<uint8_t>& out, const uint8_t* pixels, uint32_t width, uint32_t height,
                bool alpha, int level);

// The two inflate routines, for the benchmark that chose between them.
int zlib_decompress_zlib(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len);
int zlib_decompress_libdeflate(uint8_t* dst, size_t* dst_len, const uint8_t* src, size_t src_len);

}  // namespace zv
