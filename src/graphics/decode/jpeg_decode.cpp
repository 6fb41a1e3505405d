// JPEG through the system's JPEG library, reading from memory straight into the picture in
// blue, green, red, alpha order (grey files come out with the value in all three colours).
// The library reports fatal errors by calling error_exit, which must not return: ours jumps back
// into run_jpeg, a function that holds only plain data, so no C++ object is ever jumped over.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/errors.h"
#include "graphics/decode/picture.h"

namespace zv {
namespace {

struct JpegError {
  jpeg_error_mgr mgr;  // first, so the library's pointer is also ours
  jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  longjmp(err->back, 1);
}

void jpeg_quiet(j_common_ptr) {}

enum JpegOutcome { kJpegOk = 0, kJpegLibraryError = -2, kJpegTooLarge = -3, kJpegNoMemory = -4 };

struct JpegJob {
  const uint8_t* data;
  size_t size;
  Picture* pic;
  int32_t width, height;
};

// Plain data only between setjmp and the library calls that may jump back.
int run_jpeg(JpegJob* job, JpegError* err) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpeg_fail;
  err->mgr.output_message = jpeg_quiet;
  err->text[0] = 0;
  if (setjmp(err->back)) {
    jpeg_destroy_decompress(&cinfo);
    return kJpegLibraryError;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > static_cast<JDIMENSION>(kMaxPictureSide) ||
      cinfo.image_height > static_cast<JDIMENSION>(kMaxPictureSide)) {
    job->width = static_cast<int32_t>(cinfo.image_width);
    job->height = static_cast<int32_t>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return kJpegTooLarge;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  job->width = static_cast<int32_t>(cinfo.output_width);
  job->height = static_cast<int32_t>(cinfo.output_height);
  if (!picture_alloc_unfilled(*job->pic, job->width, job->height).ok()) {
    jpeg_destroy_decompress(&cinfo);
    return kJpegNoMemory;
  }
  const size_t stride = static_cast<size_t>(job->width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = job->pic->pixels + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return kJpegOk;
}

}  // namespace

DecodeResult decode_jpeg(const uint8_t* data, size_t size, Picture& pic) {
  JpegJob job{data, size, &pic, 0, 0};
  JpegError err;
  DecodeResult r;
  switch (run_jpeg(&job, &err)) {
    case kJpegOk:
      pic.has_alpha = 0;
      pic.opaque = 1;
      break;
    case kJpegTooLarge:
      r.failure = DecodeFailure::kTooLarge;
      break;
    case kJpegLibraryError:
      // The picture may be half filled; a failed decode leaves the target without one.
      picture_free(pic);
      r.failure = DecodeFailure::kLibrary;
      r.text = err.text;
      break;
    default:
      r.failure = DecodeFailure::kNoMemory;
      r.width = job.width;
      r.height = job.height;
  }
  return r;
}

}  // namespace zv
