// IMAGE_PROCESS: the record one call works on, and the table of operations by selector. The
// frame (image_process.cpp) finds the objects, reads the values and the region, and runs the
// first selector present; each family of operations binds its selectors from its own file.
#pragma once

#include <cstdint>

#include "graphics/layers/layer.h"
#include "graphics/pixels/pixel_buffer.h"

namespace zv {

struct ObjectNode;

// Argument indexes of the command.
enum ImageArg {
  kImgObjectA = 0,
  kImgNumberA = 4,
  kImgValueV = 9,
  kImgValueW = 10,
  kImgText = 11,
  kImgX1 = 12,
  kImgY1 = 13,
  kImgX2 = 14,
  kImgY2 = 15,
  kImgNewWidth = 16,
  kImgNewHeight = 17,
  kImgX1Hundredths = 18,
  kImgY1Hundredths = 19,
  kImgX2Hundredths = 20,
  kImgY2Hundredths = 21,
  kImgWidthHundredths = 22,
  kImgHeightHundredths = 23,
  kImgFirstSelector = 24,
  kImgLastSelector = 70,
};

struct ImageOperand {
  ObjectNode* node = nullptr;  // nullptr: not given
  Layer* layer = nullptr;
  explicit operator bool() const { return layer != nullptr; }
};

// How an operation reads arguments 12..15.
enum class RegionRule : uint8_t {
  kClamped,   // a region clamped to A's picture; an inverted region is refused
  kFree,      // a region that may lie outside A's picture (resize); inverted is refused
  kPosition,  // 12 and 13 are a position (drawing, text, margins): read as given, never refused
  kNone,      // the operation takes no region: any of 12..15 given is refused with its error
};

struct ImageCall {
  int selector = 0;
  ImageOperand a, b, c, d;
  int64_t v = 0, w = 0;  // 0 when absent
  // Arguments 12..15 as the operation's rule reads them; defaults 0, 0, width - 1, height - 1.
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool region_given = false;  // any of 12..15 given
  int64_t text_x = 0;         // x after the text operation (64), else argument 12
};

using ImageOpFn = int8_t (*)(ImageCall& call);  // 0 done, -1 after a report

struct ImageOp {
  ImageOpFn run = nullptr;
  RegionRule region = RegionRule::kClamped;
  int32_t no_region_error = 0;  // for RegionRule::kNone
};

// Binds an operation to its selector (24..70); the last binding wins.
void bind_image_op(int selector, ImageOp op);

// Each family binds its selectors; register_image_process_command calls them all.
void register_image_ops_geometry();  // resize, rotation, blurs
void register_image_ops_filters();   // colour filters, flips, mosaic, distortions, fills, fades
void register_image_ops_objects();   // drawing onto B, stamps, crop, margins, copies, exchanges
void register_image_ops_renderer();  // the renderer's draw and capture

// Shared checks, each reporting with the command's name and returning false on failure.
// v outside lo..hi: error 101000 naming argument arg.
bool image_value_in_range(int arg, int64_t value, int64_t lo, int64_t hi);
// The operation needs B: the given error code with the selector's name.
bool image_require_b(const ImageCall& call, int32_t error_code);

// The operand that receives a filter's result: B when given, else A.
inline ImageOperand& image_output(ImageCall& call) {
  return call.b ? call.b : call.a;
}

// Makes pic the picture of out (the old picture and effect buffer freed; width, height,
// image_width and image_height set to pic's size), sets has_alpha and marks the object changed.
void replace_layer_picture(ImageOperand& out, PixelBuffer& pic, uint8_t has_alpha);

// Allocates a width x height picture for a result; reports size and memory failures as picture
// allocations do and returns false.
bool alloc_result_picture(PixelBuffer& pic, int64_t width, int64_t height);

}  // namespace zv
