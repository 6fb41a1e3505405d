/*
 * Turns a failed PixelStatus from alloc_pixels into what the user and the error log see: a message
 * box filled from a fixed CP932 template, then a report carrying an error code. kOk matches
 * neither branch, so nothing is shown.
 */
#include "graphics/pixels/pixel_report.h"

#include <algorithm>

#include "common/format.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "platform/platform.h"

namespace zv {
namespace {

// "ＣＧサイズが大きすぎます。X=%d, Y=%d" and "メモリ確保エラーです。[%s](%d, %d)" in CP932.
constexpr std::string_view kTooLargeText =
    "\x82"
    "b"
    "\x82"
    "f"
    "\x83T\x83"
    "C"
    "\x83Y\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc"
    "\x82\xb7\x81"
    "BX=%d, Y=%d";
constexpr std::string_view kAllocFailedText =
    "\x83\x81\x83\x82\x83\x8a\x8am\x95\xdb\x83G\x83\x89\x81[\x82\xc5\x82\xb7\x81"
    "B[%s](%d, %d)";

}  // namespace

void report_pixel_alloc(PixelStatus status, std::string_view name, int64_t width, int64_t height) {
  // The clamp brings any 64-bit size into int range, so the cast is defined.
  const int w = static_cast<int>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
  const int h = static_cast<int>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
  if (status == PixelStatus::kTooLarge) {
    platform::message_box(format_text(kTooLargeText, {w, h}));
    // The too-large report carries only the name, while the memory report below also carries the
    // size.
    report(kErrPictureSize, true, {name});
  } else if (status == PixelStatus::kNoMemory) {
    platform::message_box(format_text(kAllocFailedText, {name, w, h}));
    report(kErrReadMemory, true, {name, w, h});
  }
}

}  // namespace zv
