// IMAGE_PROCESS colour filters, flips, mosaic, distortions, fills and the alpha fade. Most
// filters read A's region and make a picture of the region's size, which becomes B's picture or
// replaces A's (so a smaller region crops A). The threshold, the fills and the alpha fade change
// A where it stands; with B they work on a copy that becomes B's picture.
#include <algorithm>

#include "commands/image_process.h"
#include "core/error_codes.h"
#include "graphics/image_ops/distort_pixels.h"
#include "graphics/image_ops/fill_region.h"
#include "graphics/image_ops/filter_colour.h"
#include "graphics/image_ops/filter_layout.h"
#include "graphics/image_ops/filter_view.h"
#include "platform/platform.h"
#include "script/arguments.h"

namespace zv {
namespace {

// The scatter's own generator, seeded from the clock at start-up like the rest of the engine's
// randomness; the headless clock is virtual, so headless runs shuffle the same way each time.
ScatterRandom g_scatter_random;

// has_alpha of a result that takes A's.
constexpr int kKeepAlphaFlag = -1;

PixelRect region_of(const ImageCall& call) {
  return PixelRect{call.x1, call.y1, call.x2, call.y2};
}

PixelRect whole_of(const Layer& l) {
  return PixelRect{0, 0, int64_t{l.image.width} - 1, int64_t{l.image.height} - 1};
}

bool covers_picture(const ImageCall& call) {
  const Layer& l = *call.a.layer;
  return call.x1 <= 0 && call.y1 <= 0 && call.x2 >= l.image.width - 1 &&
         call.y2 >= l.image.height - 1;
}

bool has_picture(const Layer& l) {
  return l.image.pixels != nullptr && l.image.width > 0 && l.image.height > 0;
}

void picture_changed_in_place(ImageOperand& o) {
  layer_picture_changed(*o.layer);
  mark_layer_changed(o.node);
}

// A result of the region's size from A's region; it becomes B's picture or replaces A's.
using RegionFn = void (*)(const PixelView& dst, const PixelView& src, const ImageCall& call);

int8_t run_into_new(ImageCall& call, const PixelRect& region, RegionFn fn) {
  Layer& a = *call.a.layer;
  if (!has_picture(a)) return 0;
  const PixelView src = view_of(a.image, region);
  if (src.width <= 0 || src.height <= 0) return 0;
  PixelBuffer pic;
  if (!alloc_result_picture(pic, src.width, src.height)) return -1;
  fn(view_of(pic), src, call);
  replace_layer_picture(image_output(call), pic, a.has_alpha);
  return 0;
}

// An operation that changes pixels where they stand. Without B it works on A's region; with B,
// on a copy of A's whole picture (whole_into_b) or of the region, which becomes B's picture.
// has_alpha: the result's flag, or kKeepAlphaFlag (B takes A's; A keeps its own).
using InPlaceFn = void (*)(const PixelView& view, int64_t first_column, const ImageCall& call);

int8_t run_in_place(ImageCall& call, const PixelRect& region, bool whole_into_b, int has_alpha,
                    InPlaceFn fn) {
  Layer& a = *call.a.layer;
  if (!has_picture(a)) return 0;
  const PixelView at = view_of(a.image, region);
  if (at.width <= 0 || at.height <= 0) return 0;
  const int64_t first_column = std::max<int64_t>(region.left, 0);
  if (!call.b) {
    fn(at, first_column, call);
    if (has_alpha != kKeepAlphaFlag) a.has_alpha = static_cast<uint8_t>(has_alpha);
    picture_changed_in_place(call.a);
    return 0;
  }
  const PixelView from = whole_into_b ? view_of(a.image) : at;
  PixelBuffer pic;
  if (!alloc_result_picture(pic, from.width, from.height)) return -1;
  copy_view(view_of(pic), from);
  fn(whole_into_b ? view_of(pic, region) : view_of(pic), first_column, call);
  const uint8_t flag = has_alpha == kKeepAlphaFlag ? a.has_alpha : static_cast<uint8_t>(has_alpha);
  replace_layer_picture(call.b, pic, flag);
  return 0;
}

// --- Colour filters -----------------------------------------------------------------------

template <ColourFilter kFilter, int64_t kMax>
int8_t colour_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, kMax)) return -1;
  Layer& a = *call.a.layer;
  // Over the whole picture with no B the result has A's size: change A's bytes directly.
  if (!call.b && covers_picture(call) && has_picture(a)) {
    const PixelView all = view_of(a.image);
    filter_colour(all, all, kFilter, call.v);
    picture_changed_in_place(call.a);
    return 0;
  }
  return run_into_new(call, region_of(call),
                      [](const PixelView& d, const PixelView& s, const ImageCall& c) {
                        filter_colour(d, s, kFilter, c.v);
                      });
}

int8_t threshold_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 256)) return -1;
  return run_in_place(call, region_of(call), true, kKeepAlphaFlag,
                      [](const PixelView& v, int64_t, const ImageCall& c) {
                        filter_colour(v, v, ColourFilter::kThreshold, c.v);
                      });
}

// --- Flips and mosaic -----------------------------------------------------------------------

int8_t flip_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 1)) return -1;
  return run_into_new(
      call, region_of(call),
      [](const PixelView& d, const PixelView& s, const ImageCall&) { filter_flip_rows(d, s); });
}

int8_t mirror_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 1)) return -1;
  return run_into_new(
      call, region_of(call),
      [](const PixelView& d, const PixelView& s, const ImageCall&) { filter_mirror_rows(d, s); });
}

int8_t mosaic_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 256)) return -1;
  // The mosaic takes no region: the blocks are centred on the whole picture.
  return run_into_new(call, whole_of(*call.a.layer),
                      [](const PixelView& d, const PixelView& s, const ImageCall& c) {
                        filter_mosaic(d, s, static_cast<int>(c.v), s.width / 2, s.height / 2);
                      });
}

// --- Distortions ----------------------------------------------------------------------------

int8_t scatter_op(ImageCall& call) {
  if (!image_value_in_range(kImgValueV, call.v, 0, 256)) return -1;
  return run_in_place(call, whole_of(*call.a.layer), true, kKeepAlphaFlag,
                      [](const PixelView& v, int64_t, const ImageCall& c) {
                        distort_scatter(v, static_cast<int>(c.v / 2), g_scatter_random);
                      });
}

template <WaveKind kKind>
int8_t wave_op(ImageCall& call) {
  return run_into_new(call, region_of(call),
                      [](const PixelView& d, const PixelView& s, const ImageCall& c) {
                        distort_waves(d, s, kKind, c.v, c.w, c.x1, c.y1);
                      });
}

int8_t swirl_op(ImageCall& call) {
  return run_into_new(
      call, region_of(call),
      [](const PixelView& d, const PixelView& s, const ImageCall& c) { distort_swirl(d, s, c.v); });
}

// --- Fills and the alpha fade ---------------------------------------------------------------

// The selector's own value above 1 also makes B's picture count as having alpha.
int fill_alpha_flag(const ImageCall& call, bool transparent) {
  if (transparent || (call.b && arg_int(call.selector) > 1)) return 1;
  return kKeepAlphaFlag;
}

int8_t fill_colour_op(ImageCall& call) {
  return run_in_place(call, region_of(call), true, fill_alpha_flag(call, false),
                      [](const PixelView& v, int64_t, const ImageCall& c) {
                        fill_pixels_view(v, 0xFF000000u | (static_cast<uint32_t>(c.v) & 0xFFFFFF));
                      });
}

int8_t fill_alpha_op(ImageCall& call) {
  // Only an opaque fill of the whole picture leaves the flag as it was.
  const bool transparent = (call.v & 0xFF) != 255 || !covers_picture(call);
  return run_in_place(call, region_of(call), true, fill_alpha_flag(call, transparent),
                      [](const PixelView& v, int64_t, const ImageCall& c) {
                        fill_alpha_view(v, static_cast<uint8_t>(c.v & 0xFF));
                      });
}

int8_t fill_value_op(ImageCall& call) {
  const bool transparent = static_cast<uint32_t>(call.v) <= 0xFEFFFFFFu || !covers_picture(call);
  return run_in_place(call, region_of(call), true, fill_alpha_flag(call, transparent),
                      [](const PixelView& v, int64_t, const ImageCall& c) {
                        fill_pixels_view(v, static_cast<uint32_t>(c.v));
                      });
}

int8_t alpha_fade_op(ImageCall& call) {
  return run_in_place(call, region_of(call), false, 1,
                      [](const PixelView& v, int64_t first_column, const ImageCall& c) {
                        fill_alpha_fade(v, first_column, c.v, c.w);
                      });
}

void bind(int selector, ImageOpFn fn) {
  bind_image_op(selector, ImageOp{fn, RegionRule::kClamped, 0});
}

}  // namespace

void register_image_ops_filters() {
  g_scatter_random.seed(platform::ticks());
  bind(31, colour_op<ColourFilter::kSaturation, 256>);
  bind(32, colour_op<ColourFilter::kTone, 0xFFFFFF>);
  bind(33, colour_op<ColourFilter::kSepia, 0xFFFFFF>);
  bind(42, colour_op<ColourFilter::kBrightness, 256>);
  bind(43, threshold_op);
  bind(44, flip_op);
  bind(45, mirror_op);
  bind_image_op(46, ImageOp{mosaic_op, RegionRule::kNone, kErrRegionMosaic});
  bind_image_op(53, ImageOp{scatter_op, RegionRule::kNone, kErrRegionScatter});
  bind(54, wave_op<WaveKind::kHorizontal>);
  bind(55, wave_op<WaveKind::kVertical>);
  bind(56, wave_op<WaveKind::kBoth>);
  bind(57, colour_op<ColourFilter::kNegative, 1>);
  bind(58, fill_colour_op);
  bind(59, fill_alpha_op);
  bind(60, fill_value_op);
  bind(61, alpha_fade_op);
  bind(62, swirl_op);
}

}  // namespace zv
