// Image sheets: one file holding many JPEG pictures, each with an optional one-component JPEG
// alpha plane right after it. Little-endian signed 32-bit words: 2 the entry count n, 3 the
// alpha flag (1: every entry has a plane), 4..6 three values for the script, then from byte 32
// three tables of n words: each entry's offset, its colour part's byte count and its alpha
// part's byte count. Both parts are stored scrambled with a 16-byte pattern counted from the
// start of each part.
//
// The reader trusts nothing: the whole table is checked before any entry is used, and an entry
// is unscrambled into a copy of its own, so entries that share bytes never see them changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/decode/picture.h"

namespace zv {

inline constexpr size_t kSheetHeaderBytes = 32;

struct SheetInfo {
  int32_t count = 0;
  bool alpha = false;  // word 3 is 1
  int32_t values[3] = {0, 0, 0};
};

struct SheetEntry {
  int64_t offset = 0, colour_bytes = 0, alpha_bytes = 0;
};

enum class SheetFault : uint8_t {
  kNone,
  kTooShort,      // shorter than the header
  kBadCount,      // a negative count, or tables that do not fit in the file
  kEntryOutside,  // an entry with a negative field or bytes beyond the file
};

// Checks the header, the tables and every entry (in 64-bit arithmetic).
SheetFault check_image_sheet(const uint8_t* data, size_t size, SheetInfo& info);

// Entry i of a sheet that passed the check (0 <= i < count). Without the alpha flag the alpha
// byte count is 0.
SheetEntry sheet_entry(const uint8_t* data, const SheetInfo& info, int32_t i);

// Scrambling and unscrambling are the same exclusive-or: part bytes in, a fresh copy out.
void sheet_unscramble(const uint8_t* part, size_t n, std::vector<uint8_t>& out);

enum class SheetDecode : uint8_t {
  kOk,
  kColourFailed,   // the colour JPEG did not decode
  kAlphaFailed,    // the alpha JPEG did not decode
  kAlphaMismatch,  // the alpha plane's size differs from the picture's
};

// Decodes entry i of a checked sheet into pic: colour from the colour part with alpha 255; with
// an alpha plane, its grey values become the alpha bytes and pic.has_alpha is 1. Transparent
// pixels are normalised. On failure pic is left empty; what the JPEG library said is in text.
SheetDecode decode_sheet_entry(const uint8_t* data, size_t size, const SheetInfo& info,
                               int32_t index, Picture& pic, DecodeResult* detail = nullptr);

// One entry for the writer: plain (unscrambled) JPEG bytes; alpha empty for none.
struct SheetPart {
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
};
// Writes a sheet the reader accepts (the tool side of the format, and tests).
std::vector<uint8_t> write_image_sheet(const std::vector<SheetPart>& entries, bool alpha,
                                       const int32_t values[3]);

}  // namespace zv
