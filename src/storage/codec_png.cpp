// PNG through libpng's classic interface: palette and low bit depths expanded, tRNS turned into
// alpha, 16-bit samples cut to 8, grey widened to RGB, BGRA out. No gamma change is applied.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "storage/codecs.h"

namespace zv {
namespace {

// State of one decode from png_begin to png_end: the libpng handles, the memory being read with
// its read position, and the image size after png_begin's transforms.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Feeds libpng from memory. A read past the end raises png_error, which jumps to the setjmp in
// png_begin or png_decode. The test is written as n > size - pos so it cannot overflow.
void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// Frees both libpng structs and the state. A null pointer does nothing, so png_end on an image
// that was never begun returns quietly.
void destroy(PngRead* r) {
  if (!r) return;
  png_destroy_read_struct(&r->png, &r->info, nullptr);
  delete r;
}

int png_begin(PngImage& img, const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
              int* opaque) {
  img.impl = nullptr;
  // png_begin returns 1 for data without the 8-byte PNG signature, 2 when libpng cannot create its
  // structs, 3 for an error while reading the header, and 4 when an output row is not 4 bytes per
  // pixel.
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return 1;
  auto* r = new PngRead;
  r->data = data;
  r->size = size;
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (r->png) r->info = png_create_info_struct(r->png);
  if (!r->png || !r->info) {
    destroy(r);
    return 2;
  }
  // A png_error raised while the header is read lands here, and everything is freed.
  if (setjmp(png_jmpbuf(r->png))) {
    destroy(r);
    return 3;
  }
  png_set_read_fn(r->png, r, read_from_memory);
  png_read_info(r->png, r->info);
  int color = png_get_color_type(r->png, r->info);
  // Taken before the transforms, which give every image a fourth byte.
  bool has_alpha =
      (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
  png_set_expand(r->png);
  png_set_strip_16(r->png);
  png_set_gray_to_rgb(r->png);
  png_set_bgr(r->png);
  // An image with no alpha channel and no tRNS gets an opaque 0xFF fourth byte, so every output
  // pixel is 4 bytes.
  if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r->png, r->info, PNG_INFO_tRNS))
    png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image in png_decode run all the passes of an interlaced file.
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  r->width = png_get_image_width(r->png, r->info);
  r->height = png_get_image_height(r->png, r->info);
  // Checks that the transforms produced 4-byte pixels, which png_decode's stride check relies on.
  if (png_get_rowbytes(r->png, r->info) != static_cast<size_t>(r->width) * 4) {
    destroy(r);
    return 4;
  }
  *width = r->width;
  *height = r->height;
  *opaque = has_alpha ? 0 : 1;
  img.impl = r;
  return 0;
}

int png_decode(PngImage& img, uint8_t* pixels, uint32_t height, size_t stride) {
  auto* r = static_cast<PngRead*>(img.impl);
  // The caller's buffer must hold at least the image's rows at 4 bytes per pixel; the stride may
  // be wider.
  if (!r || height < r->height || stride < static_cast<size_t>(r->width) * 4) return 1;
  std::vector<png_bytep> rows(r->height);
  for (uint32_t y = 0; y < r->height; ++y) rows[y] = pixels + y * stride;
  // A decode error returns 2 here; the image must still be ended with png_end to free it.
  if (setjmp(png_jmpbuf(r->png))) return 2;
  png_read_image(r->png, rows.data());
  return 0;
}

void png_end(PngImage& img) {
  destroy(static_cast<PngRead*>(img.impl));
  img.impl = nullptr;
}

// A short write raises png_error, which makes write_png_through return false.
void write_to_file(png_structp png, png_bytep data, png_size_t n) {
  if (std::fwrite(data, 1, n, static_cast<FILE*>(png_get_io_ptr(png))) != n)
    png_error(png, "write");
}
void flush_file(png_structp png) {
  std::fflush(static_cast<FILE*>(png_get_io_ptr(png)));
}
void write_to_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flush_nothing(png_structp) {}

bool write_png_through(void* io, png_rw_ptr write, png_flush_ptr flush, const uint8_t* pixels,
                       uint32_t width, uint32_t height, bool alpha, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(height);
  // Later libpng errors jump here; the write struct is destroyed and false is returned.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, io, write, flush);
  // The level is clamped to zlib's 0..9.
  png_set_compression_level(png, level < 0 ? 0 : (level > 9 ? 9 : level));
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Input pixels are BGRA. png_set_bgr swaps them into RGB order, and without alpha the filler
  // drops each pixel's fourth byte, so input rows are always width*4 bytes.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * 4);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(FILE* out, const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
               int level) {
  return write_png_through(out, write_to_file, flush_file, pixels, width, height, alpha, level);
}

// The vector is cleared first and then grows through write_to_bytes.
bool encode_png(std::vector<uint8_t>& out, const uint8_t* pixels, uint32_t width, uint32_t height,
                bool alpha, int level) {
  out.clear();
  return write_png_through(&out, write_to_bytes, flush_nothing, pixels, width, height, alpha,
                           level);
}

// Fills the decode and file-save entries; the table gets write_png, not encode_png.
void fill_png_component(PngComponent& c) {
  c.begin = png_begin;
  c.decode = png_decode;
  c.end = png_end;
  c.save = write_png;
  c.loaded = true;
}

}  // namespace zv
