// IMAGE_PROCESS resize (24..28), rotations (29, 30) and blurs (47..52): the arguments and the
// output's picture here, the pixels in graphics/image_ops.
#include <algorithm>

#include "commands/image_process.h"
#include "core/error_codes.h"
#include "graphics/image_ops/blur_ops.h"
#include "graphics/image_ops/resize_filters.h"
#include "graphics/image_ops/resize_scalers.h"
#include "graphics/image_ops/rotate_ops.h"
#include "graphics/pixels/pixel_report.h"
#include "script/arguments.h"

namespace zv {

namespace {

// The filters of selectors 24 to 28, in the order they are bound below.
enum class Resize : uint8_t { kNearest, kBilinear, kBicubic, kPooledBilinear, kWindowed };

// The largest new width or height accepted, in whole pixels.
constexpr int64_t kMaxSide = 8192;
// Region values far beyond any picture: clamped before they are scaled to 1/100 pixel.
constexpr int64_t kRegionLimit = int64_t{1} << 40;

// A's picture as the operations read it: its shown size within its buffer.
ScaleSource picture_of(const Layer& l) {
  // The size is the smaller of the layer's shown size and the buffer's, so a shown size larger
  // than the buffer cannot make a read past it. The stride stays the buffer's full row of 4 bytes
  // per pixel.
  const PixelBuffer& p = l.image;
  return ScaleSource{p.pixels, std::min(l.image_width, p.width), std::min(l.image_height, p.height),
                     static_cast<ptrdiff_t>(p.width) * 4};
}

ScaleTarget target_of(PixelBuffer& p) {
  // Covers the whole buffer. resize narrows width and height to write a smaller result into a
  // larger buffer while keeping the full row stride.
  return ScaleTarget{p.pixels, p.width, p.height, static_cast<ptrdiff_t>(p.width) * 4};
}

// The selector's own value must lie in lo..hi (a bare selector gives 1).
bool selector_value_ok(const ImageCall& call, int64_t lo, int64_t hi) {
  return image_value_in_range(call.selector, arg_int(call.selector), lo, hi);
}

// Argument `hundredths` when given, else 100 times the fallback.
int64_t hundredths_or(int hundredths, int64_t fallback) {
  if (is_given(hundredths)) return arg_int(hundredths);
  // Clamping before multiplying keeps the product within int64, since 2^40 times 100 fits. A
  // fallback of 10 gives 1000.
  return std::clamp(fallback, -kRegionLimit, kRegionLimit) * 100;
}

// The new size in whole pixels (arguments 22, 23 / 100, else 16, 17) and in 1/100 pixel.
bool read_new_size(ScaleSpan& span, int64_t& width, int64_t& height) {
  // The hundredths argument wins over the whole-pixel one, truncating: 1050 gives 10 pixels, while
  // width100 keeps 1050.
  width =
      is_given(kImgWidthHundredths) ? arg_int(kImgWidthHundredths) / 100 : arg_int(kImgNewWidth);
  height =
      is_given(kImgHeightHundredths) ? arg_int(kImgHeightHundredths) / 100 : arg_int(kImgNewHeight);
  // Range errors name the whole-pixel argument even when the value came from hundredths; 50
  // hundredths gives 0 and is rejected.
  if (!image_value_in_range(kImgNewWidth, width, 1, kMaxSide)) return false;
  if (!image_value_in_range(kImgNewHeight, height, 1, kMaxSide)) return false;
  span.width100 = is_given(kImgWidthHundredths) ? arg_int(kImgWidthHundredths) : width * 100;
  span.height100 = is_given(kImgHeightHundredths) ? arg_int(kImgHeightHundredths) : height * 100;
  return true;
}

// The source rectangle in 1/100 pixel (arguments 18..21, else 100 times 12..15).
bool read_source_rect(const ImageCall& call, ScaleSpan& span) {
  span.x1 = hundredths_or(kImgX1Hundredths, call.x1);
  span.y1 = hundredths_or(kImgY1Hundredths, call.y1);
  span.x2 = hundredths_or(kImgX2Hundredths, call.x2);
  span.y2 = hundredths_or(kImgY2Hundredths, call.y2);
  // A reversed rectangle is rejected by reporting x2 as outside x1..INT64_MAX; an equal or larger
  // x2 skips the check.
  if (span.x2 < span.x1 && !image_value_in_range(kImgX2Hundredths, span.x2, span.x1, INT64_MAX))
    return false;
  if (span.y2 < span.y1 && !image_value_in_range(kImgY2Hundredths, span.y2, span.y1, INT64_MAX))
    return false;
  return true;
}

// False after reporting that the filter's working memory was not there.
bool run_scaler(Resize filter, const ScaleTarget& dst, const ScaleSource& src,
                const ScaleSpan& span) {
  // Only the windowed filter can fail here. The other filters' results are not checked.
  switch (filter) {
    case Resize::kNearest:
      scale_nearest_span(dst, src, span);
      break;
    case Resize::kBilinear:
      scale_bilinear_span(dst, src, span, BilinearOptions{});
      break;
    case Resize::kBicubic:
      scale_bicubic_span(dst, src, span);
      break;
    case Resize::kPooledBilinear:
      scale_bilinear_span(dst, src, span, BilinearOptions{false, false, kJobResizeBilinear, 0});
      break;
    case Resize::kWindowed:
      if (scale_lanczos_span(dst, src, span)) break;
      report_pixel_alloc(PixelStatus::kNoMemory, {}, dst.width, dst.height);
      return false;
  }
  return true;
}

// The output keeps its picture and takes the new size inside it.
void written_in_place(ImageOperand& out, int64_t width, int64_t height, uint8_t has_alpha) {
  // The layer's size and shown size both become the new size. The buffer keeps its own dimensions,
  // so the result sits in its top-left corner.
  Layer& o = *out.layer;
  o.width = o.image_width = static_cast<int32_t>(width);
  o.height = o.image_height = static_cast<int32_t>(height);
  o.has_alpha = has_alpha;
  layer_picture_changed(o);
  mark_layer_changed(out.node);
}

int8_t resize(ImageCall& call, Resize filter) {
  // Selectors 25 to 28 need the selector's own value to be exactly 1; nearest takes any value.
  if (filter != Resize::kNearest && !selector_value_ok(call, 1, 1)) return -1;
  ScaleSpan span;
  int64_t width = 0, height = 0;
  if (!read_new_size(span, width, height) || !read_source_rect(call, span)) return -1;
  const Layer& a = *call.a.layer;
  const ScaleSource src = picture_of(a);
  const uint8_t has_alpha = a.has_alpha;
  ImageOperand& out = image_output(call);
  // The output is marked changed before A's pixels are checked, so it is marked even when nothing
  // is drawn.
  mark_layer_changed(out.node);
  if (!src.pixels) return 0;
  PixelBuffer& own = out.layer->image;
  // B's picture takes the result when it has the new size, or when it may be reused and is larger
  // both ways; never when B shows A's own picture.
  if (call.b && own.pixels && own.pixels != a.image.pixels &&
      ((own.width == width && own.height == height) ||
       (out.layer->reuse_buffer == 1 && width < own.width && height < own.height))) {
    // For example, a reusable 200x100 buffer takes a 150x80 result, written with the 200-pixel
    // stride. A 200x80 result does not qualify, because both sides must be strictly smaller, so it
    // gets a new picture.
    ScaleTarget t = target_of(own);
    t.width = static_cast<int>(width);
    t.height = static_cast<int>(height);
    if (!run_scaler(filter, t, src, span)) return -1;
    written_in_place(out, width, height, has_alpha);
    return 0;
  }
  PixelBuffer pic;
  if (!alloc_result_picture(pic, width, height)) return -1;
  // On failure the new buffer is freed, so the output keeps its old picture.
  if (!run_scaler(filter, target_of(pic), src, span)) {
    free_pixels(pic);
    return -1;
  }
  replace_layer_picture(out, pic, has_alpha);
  return 0;
}

int8_t rotate(ImageCall& call, bool fixed_point) {
  // Smooth rotation needs the selector's value to be 1 or 2; draw picks bicubic for 2 and bilinear
  // for 1.
  if (!fixed_point && !selector_value_ok(call, 1, 2)) return -1;
  const Layer& a = *call.a.layer;
  const ScaleSource src = picture_of(a);
  if (!src.pixels) return 0;
  // An angle that is not a multiple of 180 forces the alpha flag to 1: 90 gives 1, while 360 keeps
  // A's flag.
  const uint8_t has_alpha = call.v % 180 != 0 ? 1 : a.has_alpha;
  ImageOperand& out = image_output(call);
  auto draw = [&](const ScaleTarget& t) {
    if (fixed_point)
      rotate_nearest(t, src, call.v);
    else
      rotate_smooth(
          t, src, call.v,
          arg_int(call.selector) == 2 ? RotateSampler::kBicubic : RotateSampler::kBilinear);
  };
  PixelBuffer& own = out.layer->image;
  // B's buffer is reused only at exactly the source's size, and never when it is A's buffer, since
  // draw reads src while writing the target.
  if (call.b && own.pixels && own.pixels != a.image.pixels && own.width == src.width &&
      own.height == src.height) {
    draw(target_of(own));
    written_in_place(out, src.width, src.height, has_alpha);
    return 0;
  }
  PixelBuffer pic;
  // The rotated picture always has the source's shown size.
  if (!alloc_result_picture(pic, src.width, src.height)) return -1;
  draw(target_of(pic));
  replace_layer_picture(out, pic, has_alpha);
  return 0;
}

int8_t blur(ImageCall& call, BlurKind kind) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 256)) return -1;
  const Layer& a = *call.a.layer;
  const ScaleSource whole = picture_of(a);
  if (!whole.pixels) return 0;
  // The corners are cut to the last column and row. For a picture 100 wide, x1 10 and x2 500 give
  // a width of 91 starting at column 10.
  const int64_t x1 = std::min<int64_t>(call.x1, whole.width - 1);
  const int64_t y1 = std::min<int64_t>(call.y1, whole.height - 1);
  const int64_t x2 = std::min<int64_t>(call.x2, whole.width - 1);
  const int64_t y2 = std::min<int64_t>(call.y2, whole.height - 1);
  // The source starts at the region's top-left inside A's buffer and keeps A's stride, so no copy
  // is made.
  const ScaleSource src{whole.pixels + y1 * whole.stride + x1 * 4, static_cast<int>(x2 - x1 + 1),
                        static_cast<int>(y2 - y1 + 1), whole.stride};
  const uint8_t has_alpha = a.has_alpha;
  PixelBuffer pic, scratch;
  if (!alloc_result_picture(pic, src.width, src.height)) return -1;
  // Scratch is allocated only for kinds with more than one pass; otherwise it is passed
  // unallocated.
  if (blur_pass_count(kind) > 1 && !alloc_result_picture(scratch, src.width, src.height)) {
    free_pixels(pic);
    return -1;
  }
  BlurParams p;
  p.kind = kind;
  // v is 0..256; 0 still blurs with radius 1.
  p.radius = call.v == 0 ? 1 : static_cast<int>(call.v);
  p.blur_alpha = has_alpha != 0;
  // Only the low 24 bits of w are kept: 0x12345678 gives 0x345678.
  p.colour = static_cast<uint32_t>(call.w) & 0xFFFFFFu;
  blur_picture(target_of(pic), src, target_of(scratch), p);
  free_pixels(scratch);
  replace_layer_picture(image_output(call), pic, has_alpha);
  return 0;
}

// These wrappers turn each filter or kind into a plain function that ImageOp can hold.
template <Resize F>
int8_t resize_op(ImageCall& call) {
  return resize(call, F);
}
template <BlurKind K>
int8_t blur_op(ImageCall& call) {
  return blur(call, K);
}

}  // namespace

// Resizes take the kFree region rule and blurs kClamped. Rotations take no region and report
// kErrRegionRotate when one is given.
void register_image_ops_geometry() {
  bind_image_op(24, ImageOp{resize_op<Resize::kNearest>, RegionRule::kFree, 0});
  bind_image_op(25, ImageOp{resize_op<Resize::kBilinear>, RegionRule::kFree, 0});
  bind_image_op(26, ImageOp{resize_op<Resize::kBicubic>, RegionRule::kFree, 0});
  bind_image_op(27, ImageOp{resize_op<Resize::kPooledBilinear>, RegionRule::kFree, 0});
  bind_image_op(28, ImageOp{resize_op<Resize::kWindowed>, RegionRule::kFree, 0});
  bind_image_op(29, ImageOp{[](ImageCall& c) { return rotate(c, false); }, RegionRule::kNone,
                            kErrRegionRotate});
  bind_image_op(30, ImageOp{[](ImageCall& c) { return rotate(c, true); }, RegionRule::kNone,
                            kErrRegionRotate});
  bind_image_op(47, ImageOp{blur_op<BlurKind::kGaussian>, RegionRule::kClamped, 0});
  bind_image_op(48, ImageOp{blur_op<BlurKind::kBoxRows>, RegionRule::kClamped, 0});
  bind_image_op(49, ImageOp{blur_op<BlurKind::kBoxColumns>, RegionRule::kClamped, 0});
  bind_image_op(50, ImageOp{blur_op<BlurKind::kBox>, RegionRule::kClamped, 0});
  bind_image_op(51, ImageOp{blur_op<BlurKind::kColoured>, RegionRule::kClamped, 0});
  bind_image_op(52, ImageOp{blur_op<BlurKind::kTent>, RegionRule::kClamped, 0});
}

}  // namespace zv
