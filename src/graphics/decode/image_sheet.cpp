/*
 * Reads and writes an image sheet: a header whose word 2 is the entry count, word 3 the alpha flag
 * and words 4 to 6 three values, then three tables of n words and the entries' scrambled parts.
 * check_image_sheet validates the count and every entry against the file; decode_sheet_entry
 * re-checks the chosen entry, unscrambles its colour part and decodes it as JPEG, then decodes an
 * optional alpha part the same way and moves it into the picture's alpha bytes. write_image_sheet
 * builds the same layout, scrambling with sheet_unscramble because the scrambling is its own
 * inverse.
 */
#include "graphics/decode/image_sheet.h"

#include <cstring>

#include "common/byte_reader.h"

namespace zv {
namespace {

// The scrambling pattern shared with every tool that writes sheets.
constexpr uint8_t kPattern[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x6B, 0xD0,
                                  0x3C, 0xA1, 0x74, 0x0F, 0xE8, 0x92, 0x4D, 0xB6};

int32_t word_at(const uint8_t* data, size_t index) {
  // Words are read signed, so a stored size of 2^31 or more comes out negative and the range
  // checks refuse it.
  return static_cast<int32_t>(load_u32(data + index * 4));
}

void put_word(std::vector<uint8_t>& out, size_t index, int64_t value) {
  // Values are cut to their low 32 bits.
  store_u32(out.data() + index * 4, static_cast<uint32_t>(value));
}

// The scrambled part of a checked entry into a fresh buffer; false for an empty part.
bool part_copy(const uint8_t* data, int64_t offset, int64_t bytes, std::vector<uint8_t>& out) {
  // A zero or negative size copies nothing; callers have already refused negative sizes.
  if (bytes <= 0) return false;
  sheet_unscramble(data + offset, static_cast<size_t>(bytes), out);
  return true;
}

}  // namespace

SheetFault check_image_sheet(const uint8_t* data, size_t size, SheetInfo& info) {
  // Reset first so a failed check leaves a count of 0.
  info = SheetInfo{};
  if (!data || size < kSheetHeaderBytes) return SheetFault::kTooShort;
  const int64_t n = word_at(data, 2);
  // Twelve bytes per entry are the three table words; the product is 64-bit so a large count
  // cannot wrap.
  if (n < 0 || kSheetHeaderBytes + 12 * static_cast<uint64_t>(n) > size)
    return SheetFault::kBadCount;
  info.count = static_cast<int32_t>(n);
  // Only a word of exactly 1 turns alpha on.
  info.alpha = word_at(data, 3) == 1;
  for (int k = 0; k < 3; ++k) info.values[k] = word_at(data, 4 + static_cast<size_t>(k));
  const int64_t file = static_cast<int64_t>(size);
  for (int32_t i = 0; i < info.count; ++i) {
    const SheetEntry e = sheet_entry(data, info, i);
    if (e.offset < 0 || e.colour_bytes < 0 || e.alpha_bytes < 0) return SheetFault::kEntryOutside;
    // Each field is below 2^31, so the sum cannot overflow 64 bits.
    if (e.offset + e.colour_bytes + e.alpha_bytes > file) return SheetFault::kEntryOutside;
  }
  return SheetFault::kNone;
}

SheetEntry sheet_entry(const uint8_t* data, const SheetInfo& info, int32_t i) {
  const size_t n = static_cast<size_t>(info.count);
  const size_t k = static_cast<size_t>(i);
  SheetEntry e;
  // Entry i's words are 8+i, 8+n+i and 8+2n+i: with n = 3 and i = 1, words 9, 12 and 15. Without
  // alpha the third table still takes its place but reads as 0.
  e.offset = word_at(data, 8 + k);
  e.colour_bytes = word_at(data, 8 + n + k);
  e.alpha_bytes = info.alpha ? word_at(data, 8 + 2 * n + k) : 0;
  return e;
}

void sheet_unscramble(const uint8_t* part, size_t n, std::vector<uint8_t>& out) {
  out.resize(n);
  // XOR with the pattern by position mod 16, so applying it twice restores the input.
  for (size_t j = 0; j < n; ++j) out[j] = part[j] ^ kPattern[j & 15];
}

SheetDecode decode_sheet_entry(const uint8_t* data, size_t size, const SheetInfo& info,
                               int32_t index, Picture& pic, DecodeResult* detail) {
  // Freed first so every failure below leaves the picture empty.
  picture_free(pic);
  DecodeResult scratch;
  // Without a detail pointer the result goes to a local.
  DecodeResult& r = detail ? *detail : scratch;
  // The table and entry are checked again against this buffer, so an info from check_image_sheet
  // on other data cannot lead to out-of-range reads.
  if (!data || index < 0 || index >= info.count ||
      kSheetHeaderBytes + 12 * static_cast<uint64_t>(info.count) > size) {
    r = DecodeResult(DecodeFailure::kDamaged);
    return SheetDecode::kColourFailed;
  }
  const SheetEntry e = sheet_entry(data, info, index);
  if (e.offset < 0 || e.colour_bytes < 0 || e.alpha_bytes < 0 ||
      e.offset + e.colour_bytes + e.alpha_bytes > static_cast<int64_t>(size)) {
    r = DecodeResult(DecodeFailure::kDamaged);
    return SheetDecode::kColourFailed;
  }
  std::vector<uint8_t> part;
  part_copy(data, e.offset, e.colour_bytes, part);
  r = decode_jpeg(part.data(), part.size(), pic);
  if (!r.ok()) {
    picture_free(pic);
    return SheetDecode::kColourFailed;
  }
  // The colour picture counts as opaque until an alpha part is applied.
  pic.has_alpha = 0;
  if (part_copy(data, e.offset + e.colour_bytes, e.alpha_bytes, part)) {
    Picture plane;
    r = decode_jpeg(part.data(), part.size(), plane);
    if (!r.ok() || plane.width != pic.width || plane.height != pic.height) {
      // An alpha part that decodes but differs in size is a mismatch; one that fails to decode is
      // an alpha failure.
      const bool mismatch = r.ok();
      picture_free(plane);
      picture_free(pic);
      return mismatch ? SheetDecode::kAlphaMismatch : SheetDecode::kAlphaFailed;
    }
    const size_t pixels = static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
    // Each pixel's alpha is the first byte of the same pixel in the alpha plane.
    for (size_t p = 0; p < pixels; ++p) pic.pixels[p * 4 + 3] = plane.pixels[p * 4];
    picture_free(plane);
    pic.has_alpha = 1;
    pic.opaque = 0;
    picture_normalize_transparent(pic);
  }
  return SheetDecode::kOk;
}

std::vector<uint8_t> write_image_sheet(const std::vector<SheetPart>& entries, bool alpha,
                                       const int32_t values[3]) {
  const size_t n = entries.size();
  size_t total = kSheetHeaderBytes + 12 * n;
  // Alpha parts count toward the size only when alpha is on.
  for (const SheetPart& p : entries) total += p.colour.size() + (alpha ? p.alpha.size() : 0);
  std::vector<uint8_t> out(total, 0);
  // Words 0, 1 and 7 stay zero.
  put_word(out, 2, static_cast<int64_t>(n));
  put_word(out, 3, alpha ? 1 : 0);
  for (int k = 0; k < 3; ++k) put_word(out, 4 + static_cast<size_t>(k), values[k]);
  size_t at = kSheetHeaderBytes + 12 * n;
  std::vector<uint8_t> scrambled;
  for (size_t i = 0; i < n; ++i) {
    const SheetPart& p = entries[i];
    // Offsets are absolute byte positions in the sheet.
    put_word(out, 8 + i, static_cast<int64_t>(at));
    put_word(out, 8 + n + i, static_cast<int64_t>(p.colour.size()));
    // Without alpha the sizes are 0, which sheet_entry also yields.
    put_word(out, 8 + 2 * n + i, alpha ? static_cast<int64_t>(p.alpha.size()) : 0);
    sheet_unscramble(p.colour.data(), p.colour.size(), scrambled);
    std::memcpy(out.data() + at, scrambled.data(), scrambled.size());
    at += scrambled.size();
    if (!alpha) continue;
    sheet_unscramble(p.alpha.data(), p.alpha.size(), scrambled);
    // An empty alpha part copies nothing and advances by zero.
    if (!scrambled.empty()) std::memcpy(out.data() + at, scrambled.data(), scrambled.size());
    at += scrambled.size();
  }
  return out;
}

}  // namespace zv
