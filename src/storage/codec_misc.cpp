// Snappy and WebP components, the placeholders for touch and ZVOHC, and the component table.
#include <snappy-c.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "storage/codecs.h"

namespace zv {

// Fill the zlib and PNG entries; load_components calls them before setting the others.
void fill_zlib_component(ZlibComponent& c);
void fill_png_component(PngComponent& c);

namespace {

size_t snappy_bound(size_t n) {
  return snappy_max_compressed_length(n);
}
// Each snappy wrapper maps SNAPPY_OK to 0 and any other status to 1. out_len carries the output
// capacity in and the bytes written back out.
int snappy_pack(const uint8_t* in, size_t in_len, uint8_t* out, size_t* out_len) {
  return snappy_compress(reinterpret_cast<const char*>(in), in_len, reinterpret_cast<char*>(out),
                         out_len) == SNAPPY_OK
             ? 0
             : 1;
}
// Reads only the length stored at the head of the stream, so the caller can size the output before
// unpacking.
int snappy_length(const uint8_t* in, size_t in_len, size_t* result) {
  return snappy_uncompressed_length(reinterpret_cast<const char*>(in), in_len, result) == SNAPPY_OK
             ? 0
             : 1;
}
int snappy_unpack(const uint8_t* in, size_t in_len, uint8_t* out, size_t* out_len) {
  return snappy_uncompress(reinterpret_cast<const char*>(in), in_len, reinterpret_cast<char*>(out),
                           out_len) == SNAPPY_OK
             ? 0
             : 1;
}

bool webp_info(const uint8_t* data, size_t size, int* width, int* height) {
  return WebPGetInfo(data, size, width, height) != 0;
}
// The header's size must match the given one, because the output is written as height rows of
// width*4 bytes of BGRA.
bool webp_decode(const uint8_t* data, uint8_t* pixels, size_t size, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  int w = 0, h = 0;
  if (!WebPGetInfo(data, size, &w, &h) || w != width || h != height) return false;
  size_t stride = static_cast<size_t>(width) * 4;
  return WebPDecodeBGRAInto(data, size, pixels, stride * static_cast<size_t>(height),
                            static_cast<int>(stride)) != nullptr;
}

size_t webp_encode(const uint8_t* pixels, uint8_t* out, size_t out_capacity, int width, int height,
                   int method, int quality) {
  WebPConfig config;
  WebPPicture pic;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) return 0;
  // The method is clamped to 0..6. A negative quality selects lossless at quality 100, and other
  // qualities are capped at 100.
  config.method = method < 0 ? 0 : (method > 6 ? 6 : method);
  if (quality < 0) {
    config.lossless = 1;
    config.quality = 100;
  } else {
    config.quality = static_cast<float>(quality > 100 ? 100 : quality);
  }
  // The picture format follows the config: ARGB input for lossless, the default otherwise.
  pic.use_argb = config.lossless;
  pic.width = width;
  pic.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  size_t result = 0;
  // The result is copied only when it fits out_capacity; otherwise 0 is returned, the same as a
  // failure.
  if (WebPPictureImportBGRA(&pic, pixels, width * 4) && WebPEncode(&config, &pic) &&
      writer.size <= out_capacity) {
    std::memcpy(out, writer.mem, writer.size);
    result = writer.size;
  }
  // The picture and the writer are freed on success and on failure alike.
  WebPPictureFree(&pic);
  WebPMemoryWriterClear(&writer);
  return result;
}

// Placeholders that do nothing; their table entries are marked not loaded.
void touch_register(void*) {}
void touch_info(uintptr_t, intptr_t, void*, void*) {}
void ohc_op2(int32_t, int32_t) {}
void ohc_op3() {}

Components g_components;

}  // namespace

Components& components() {
  return g_components;
}

void load_components() {
  Components& c = g_components;
  fill_zlib_component(c.zlib);
  fill_png_component(c.png);
  c.snappy = {true, snappy_bound, snappy_pack, snappy_length, snappy_unpack};
  c.webp = {true, webp_info, webp_decode, webp_encode};
  c.touch = {false, touch_register, touch_register, touch_info};
  c.ohc = {false, ohc_op2, ohc_op3};
}

// Only clears the loaded flags; the function pointers stay as they were.
void unload_components() {
  Components& c = g_components;
  c.zlib.loaded = c.png.loaded = c.snappy.loaded = c.webp.loaded = false;
  c.touch.loaded = c.ohc.loaded = false;
}

}  // namespace zv
