// Save files and records: a hand-built file read back, round trips at the edges of every record
// kind, the checks on every size and offset, merging into an existing file, and damaged files
// (cut short, bits flipped) refused without reading past their bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/byte_writer.h"
#include "core/error_codes.h"
#include "storage/codecs.h"
#include "storage/save_format.h"

namespace zv {
namespace {

using save::RecordHeader;

// Components are loaded before each test because snappy_of and zlib_of call them through
// components().
class SaveFormat : public ::testing::Test {
 protected:
  void SetUp() override { load_components(); }
};

// A record header and payload as raw bytes.
std::vector<uint8_t> record_of(uint8_t kind, uint16_t number, const std::vector<uint8_t>& payload,
                               uint32_t unpacked) {
  // A 12-byte record header, then the payload. S is taken from the payload, while U is passed in
  // separately so that tests can make the two disagree.
  std::vector<uint8_t> r;
  save::write_record_header(r, {kind, number, static_cast<uint32_t>(payload.size()), unpacked});
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

std::vector<uint8_t> snappy_of(const std::vector<uint8_t>& data) {
  const SnappyComponent& s = components().snappy;
  // The buffer is sized by the compressor's bound, then cut to the length it actually wrote.
  std::vector<uint8_t> out(s.compressed_length(data.size()));
  size_t n = out.size();
  EXPECT_EQ(s.compress(data.data(), data.size(), out.data(), &n), 0);
  out.resize(n);
  return out;
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& data) {
  const ZlibComponent& z = components().zlib;
  std::vector<uint8_t> out(z.bound(data.size()));
  size_t n = out.size();
  EXPECT_EQ(z.compress(out.data(), &n, data.data(), data.size(), 9), kZOk);
  out.resize(n);
  return out;
}

// A kind-0 record of hand-written variable data.
std::vector<uint8_t> variable_bytes_record(const std::vector<uint8_t>& data) {
  // A kind-0 record numbered 1000 whose U is the true expanded size, so any refusal comes from the
  // data itself.
  return record_of(save::kVariableRecord, 1000, snappy_of(data),
                   static_cast<uint32_t>(data.size()));
}

int decode_record(const std::vector<uint8_t>& rec, save::VariableData& out) {
  // The payload starts right after the 12-byte header.
  return save::decode_variable(save::read_record_header(rec.data()), rec.data() + 12, out);
}
int decode_layer_record(const std::vector<uint8_t>& rec, save::LayerData& out) {
  return save::decode_layer(save::read_record_header(rec.data()), rec.data() + 12, out);
}

// Everything a load does with the bytes of a file, for one DNO: 0 or the first failure.
int load_from(const std::vector<uint8_t>& file, int dno) {
  // Follows a load step by step: table, block offset, the 16-byte block head (DNO plus record
  // header), then a decoder chosen by DNO and kind. Any nonzero code ends it.
  save::SaveTable t;
  if (int r = save::read_table(file.data(), file.size(), t)) return r;
  uint64_t at = 0;
  if (int r = save::block_offset(t, dno, file.size(), at)) return r;
  RecordHeader h;
  // The last argument is the room after the block head, which S is checked against.
  if (int r = save::read_block_head(file.data() + at, dno, file.size() - at - 16, h)) return r;
  // The payload in its own allocation, so that ASan sees any read past it.
  std::vector<uint8_t> payload(file.begin() + at + 16, file.begin() + at + 16 + h.stored);
  // DNO 1024 holds the memory images whatever its kind. Other blocks are layers, groups of
  // variables, or single variables.
  if (dno == save::kImagesDno) {
    std::array<std::vector<uint8_t>, save::kMemoryImages> images;
    return save::decode_memory_images(h, payload.data(), images);
  }
  if (h.kind == save::kLayerRecord) {
    save::LayerData d;
    return save::decode_layer(h, payload.data(), d);
  }
  if (h.kind == save::kGroupRecord) {
    std::vector<save::InnerRecord> inner;
    if (int r = save::split_group(h, payload.data(), inner)) return r;
    for (const auto& i : inner) {
      save::VariableData d;
      if (int r = save::decode_variable(i.header, i.payload, d)) return r;
    }
    return 0;
  }
  save::VariableData d;
  return save::decode_variable(h, payload.data(), d);
}

std::vector<uint8_t> int_array_record(uint16_t number, std::vector<int64_t> values) {
  uint32_t dim = static_cast<uint32_t>(values.size());
  // The view's fields are type, dimension count, dimensions, element count, then the ints, reals
  // and texts pointers; only the one matching the type is set.
  save::VariableView v{1, 1, &dim, values.size(), values.data(), nullptr, nullptr};
  std::vector<uint8_t> rec;
  EXPECT_EQ(save::variable_record(number, v, rec), 0);
  return rec;
}

std::vector<uint8_t> text_record(std::vector<std::string> texts) {
  uint32_t dim = static_cast<uint32_t>(texts.size());
  save::VariableView v{3, 1, &dim, texts.size(), nullptr, nullptr, texts.data()};
  std::vector<uint8_t> rec;
  EXPECT_EQ(save::variable_record(1001, v, rec), 0);
  return rec;
}

std::vector<uint8_t> layer_rec(int32_t w, int32_t h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  // A position-dependent pattern whose byte sequence shifts every 512 bytes. The layer test
  // recomputes it to compare pixels.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  std::vector<uint8_t> rec;
  EXPECT_EQ(save::layer_record(w, h, px.data(), rec), 0);
  return rec;
}

std::vector<uint8_t> file_of(const std::vector<std::pair<int, std::vector<uint8_t>>>& blocks) {
  std::vector<save::SlotRef> slots;
  for (const auto& [d, rec] : blocks) slots.push_back({d, rec.data(), rec.size()});
  std::vector<uint8_t> out;
  EXPECT_EQ(save::build_save(slots, out), 0);
  return out;
}

// ---- The format itself ----------------------------------------------------------------------

// Written byte by byte: header, table, one block with an integer array [2] = {7, -1} whose
// Snappy stream is a single literal.
TEST_F(SaveFormat, HandBuiltFileReadsBack) {
  ByteWriter data;
  // The variable's data: type, dimension count, dimensions, then B, the byte length of the values
  // (2 × 8 = 16), then the values. That makes 4 × 4 + 16 = 32 bytes.
  data.u32(1);   // integer
  data.u32(1);   // one dimension
  data.u32(2);   // of 2
  data.u32(16);  // B
  data.i64(7);
  data.i64(-1);
  ASSERT_EQ(data.size(), 32u);
  // In Snappy a tag byte with low bits 00 is a literal whose upper six bits hold length - 1, here
  // 31 << 2.
  std::vector<uint8_t> snappy = {32, (32 - 1) << 2};  // length varint, literal of 32 bytes
  snappy.insert(snappy.end(), data.bytes().begin(), data.bytes().end());

  ByteWriter f;
  f.raw("ZVSD");
  f.u32(480);
  f.u32(1);
  f.u32(1024);
  // The header and a 1024-entry offset table fill 16 + 4096 = 4112 bytes, so DNO 5's block starts
  // at 4112. A zero offset marks an absent DNO.
  for (int d = 1; d <= 1024; ++d) f.u32(d == 5 ? 4112 : 0);
  // The block head is 16 bytes, so the payload starts at 4112 + 16 = 4128.
  f.u32(5);                        // DNO
  f.u8(0);                         // kind
  f.u8(1);                         //
  f.u16(1234);                     // variable number
  f.u32(uint32_t(snappy.size()));  // S
  f.u32(32);                       // U
  f.raw(snappy.data(), snappy.size());

  const std::vector<uint8_t>& file = f.bytes();
  save::SaveTable t;
  ASSERT_EQ(save::read_table(file.data(), file.size(), t), 0);
  EXPECT_EQ(t.count, 1u);
  uint64_t at = 0;
  ASSERT_EQ(save::block_offset(t, 5, file.size(), at), 0);
  EXPECT_EQ(at, 4112u);
  EXPECT_EQ(save::block_offset(t, 4, file.size(), at), kErrSaveNoBlock);
  RecordHeader h;
  ASSERT_EQ(save::read_block_head(file.data() + 4112, 5, file.size() - 4112 - 16, h), 0);
  EXPECT_EQ(h.var_number, 1234);
  save::VariableData d;
  ASSERT_EQ(save::decode_variable(h, file.data() + 4128, d), 0);
  EXPECT_EQ(d.type, 1u);
  EXPECT_EQ(d.dim_count, 1);
  EXPECT_EQ(d.dims[0], 2u);
  EXPECT_EQ(d.ints, (std::vector<int64_t>{7, -1}));

  // The writer lays out the same file from the same variable (only S and the Snappy bytes may
  // differ).
  std::vector<uint8_t> rec = int_array_record(1234, {7, -1});
  std::vector<uint8_t> mine = file_of({{5, rec}});
  // The first 4120 bytes cover the header, the table and the block head up to S. S sits at
  // 4120..4123 and may differ, U at 4124..4127 must match, and the Snappy bytes from 4128 on may
  // differ.
  EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + 4120, file.begin()));
  EXPECT_TRUE(std::equal(mine.begin() + 4124, mine.begin() + 4128, file.begin() + 4124));
}

TEST_F(SaveFormat, VariablesRoundTripAtTheirEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<int64_t> ints = {INT64_MIN, -1, 0, 1, INT64_MAX};
  // Reals are compared with memcmp because == would fail on NaN and would let -0.0 pass as 0.0.
  // 5e-324 is the smallest subnormal double.
  std::vector<double> reals = {nan, inf, -inf, -0.0, 5e-324, 1.7976931348623157e308};
  // The third text contains a 0x5C byte inside a two-byte character.
  std::vector<std::string> texts = {"", std::string(4096, 'x'), "\x83\x5c\x82\xa0", "a"};
  // Eight dimensions whose product is 5. A dimension count of 0, as in the cases below, stands for
  // a single element.
  const uint32_t dims8[8] = {1, 1, 1, 1, 1, 1, 1, 5};
  const uint32_t four = 4;
  struct Case {
    save::VariableView v;
  } cases[] = {
      {{1, 8, dims8, 5, ints.data(), nullptr, nullptr}},
      {{2, 1, &four, 4, nullptr, reals.data(), nullptr}},
      {{2, 0, nullptr, 1, nullptr, reals.data() + 3, nullptr}},  // -0.0 as one element
      {{3, 0, nullptr, 1, nullptr, nullptr, texts.data()}},      // one empty text element
      {{3, 1, &four, 4, nullptr, nullptr, texts.data()}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rec;
    ASSERT_EQ(save::variable_record(77, c.v, rec), 0);
    EXPECT_EQ(save::read_record_header(rec.data()).var_number, 77);
    save::VariableData d;
    ASSERT_EQ(decode_record(rec, d), 0);
    EXPECT_EQ(d.type, c.v.type);
    ASSERT_EQ(d.dim_count, c.v.dim_count);
    for (int i = 0; i < d.dim_count; ++i) EXPECT_EQ(d.dims[i], c.v.dims[i]);
    ASSERT_EQ(d.count, c.v.count);
    for (size_t i = 0; i < d.count; ++i) {
      if (c.v.type == 1) {
        EXPECT_EQ(d.ints[i], c.v.ints[i]);
      }
      if (c.v.type == 2) {
        EXPECT_EQ(std::memcmp(&d.reals[i], &c.v.reals[i], 8), 0);
      }
      if (c.v.type == 3) {
        EXPECT_EQ(d.texts[i], c.v.texts[i]);
      }
    }
  }
}

TEST_F(SaveFormat, TheLargestArrayRoundTrips) {
  std::vector<int64_t> big(4000000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int64_t>(i * 2654435761u);
  // 2000 × 2000 integers come to 32,000,000 bytes of values, under the 40,000,000 limit. The texts
  // below need 10000 × 4096 = 40,960,000 bytes.
  uint32_t dims[2] = {2000, 2000};
  std::vector<uint8_t> rec;
  ASSERT_EQ(
      save::variable_record(1000, {1, 2, dims, big.size(), big.data(), nullptr, nullptr}, rec), 0);
  save::VariableData d;
  ASSERT_EQ(decode_record(rec, d), 0);
  EXPECT_EQ(d.ints, big);
  // Texts filling more than 40,000,000 bytes could never be loaded: refused when saving.
  std::vector<std::string> texts(10000, std::string(4096, 't'));
  uint32_t n = 10000;
  EXPECT_EQ(
      save::variable_record(1000, {3, 1, &n, texts.size(), nullptr, nullptr, texts.data()}, rec),
      kErrSaveTooLarge);
}

TEST_F(SaveFormat, LayersRoundTripFromEmptyToFullHd) {
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {1920, 1080}}) {
    std::vector<uint8_t> rec = layer_rec(w, h);
    RecordHeader head = save::read_record_header(rec.data());
    EXPECT_EQ(head.kind, save::kLayerRecord);
    // U is the 1688-byte layer head plus the pixels. For 1920 × 1080 that is 1688 + 8,294,400.
    EXPECT_EQ(head.unpacked, 1688u + uint32_t(w * h * 4));
    save::LayerData d;
    ASSERT_EQ(decode_layer_record(rec, d), 0);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    // A 0 × 0 layer has no pixels to compare.
    if (!px.empty()) {
      EXPECT_EQ(std::memcmp(d.pixels(), px.data(), px.size()), 0);
    }
  }
  // Both coders give zlib streams the reader takes.
  std::vector<uint8_t> px(64 * 64 * 4, 9), rec;
  ASSERT_EQ(save::layer_record(64, 64, px.data(), rec, save::LayerCoder::Deflate12), 0);
  save::LayerData d;
  EXPECT_EQ(decode_layer_record(rec, d), 0);
  EXPECT_EQ(save::layer_record(-1, 4, px.data(), rec), kErrSaveLayerData);
}

TEST_F(SaveFormat, GroupsAndMemoryImagesRoundTrip) {
  std::vector<std::vector<uint8_t>> inner = {int_array_record(1000, {1, 2}),
                                             int_array_record(1003, {3})};
  std::vector<uint8_t> group;
  ASSERT_EQ(save::group_record(inner, group), 0);
  RecordHeader h = save::read_record_header(group.data());
  EXPECT_EQ(h.kind, save::kGroupRecord);
  // The first variable's data is 16 bytes of fields plus two 8-byte values, 32 in all. The second
  // has one value, 24 in all.
  EXPECT_EQ(h.unpacked, (32u + 8) + (24 + 8));  // each variable's data and 8
  std::vector<save::InnerRecord> parts;
  ASSERT_EQ(save::split_group(h, group.data() + 12, parts), 0);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].header.var_number, 1003);

  std::array<save::ImageView, save::kMemoryImages> views{};
  std::vector<uint8_t> a(60000, 'a'), b = {1, 2, 3};
  views[0] = {a.data(), a.size()};
  views[499] = {b.data(), b.size()};
  std::vector<uint8_t> rec;
  ASSERT_EQ(save::memory_images_record(views, rec), 0);
  std::array<std::vector<uint8_t>, save::kMemoryImages> images;
  // A slot filled before decoding, used to check that images absent from the record are cleared.
  images[7] = {5};  // emptied by the restore
  ASSERT_EQ(
      save::decode_memory_images(save::read_record_header(rec.data()), rec.data() + 12, images), 0);
  EXPECT_EQ(images[0], a);
  EXPECT_EQ(images[499], b);
  EXPECT_TRUE(images[7].empty());
}

// ---- Checks on sizes -------------------------------------------------------------------------

std::vector<uint8_t> var_data(uint32_t type, std::vector<uint32_t> dims, uint32_t b,
                              const std::vector<uint8_t>& values) {
  // An uncompressed variable payload whose B and values are free, so that a test can break their
  // agreement with the dimensions.
  ByteWriter w;
  w.u32(type);
  w.u32(static_cast<uint32_t>(dims.size()));
  for (uint32_t d : dims) w.u32(d);
  w.u32(b);
  w.raw(values.data(), values.size());
  return w.bytes();
}

TEST_F(SaveFormat, VariablePayloadsMustMatchTheirVariable) {
  std::vector<uint8_t> eight(8, 0), sixteen(16, 0);
  // Each text is a 4-byte length and its bytes, so B is 4 + 2 + 4 = 10.
  ByteWriter two_texts;  // "ab", ""
  two_texts.u32(2);
  two_texts.raw("ab");
  two_texts.u32(0);
  ByteWriter long_text;
  long_text.u32(5000);
  long_text.raw(std::string(5000, 'z'));
  ByteWriter past_end;
  // Claims 9 bytes, but only 3 follow. B of 7 covers just the length and "abc".
  past_end.u32(9);
  past_end.raw("abc");
  const auto& tt = two_texts.bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int want;
  } cases[] = {
      {"element", var_data(1, {}, 8, eight), 0},
      {"B is not 8 per element", var_data(1, {2}, 8, eight), kErrSaveDamaged},
      {"values longer than B", var_data(2, {1}, 8, sixteen), kErrSaveDamaged},
      {"type 0", var_data(0, {}, 8, eight), kErrSaveDamaged},
      {"type 4", var_data(4, {}, 8, eight), kErrSaveDamaged},
      {"nine dimensions", var_data(1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8, eight), kErrSaveDamaged},
      {"a size of 0", var_data(1, {0}, 0, {}), kErrSaveDamaged},
      {"B past 40,000,000", var_data(1, {5000001}, 40000008, {}), kErrSaveTooLarge},
      {"sizes past any B", var_data(1, {65536, 65536}, 8, eight), kErrSaveTooLarge},
      {"two texts", var_data(3, {2}, uint32_t(tt.size()), tt), 0},
      {"fewer texts than elements", var_data(3, {3}, uint32_t(tt.size()), tt), kErrSaveDamaged},
      {"more texts than elements", var_data(3, {1}, uint32_t(tt.size()), tt), kErrSaveDamaged},
      {"a length past the payload", var_data(3, {}, 7, past_end.bytes()), kErrSaveDamaged},
      {"a text past 4096", var_data(3, {}, 5004, long_text.bytes()), save::kSaveSuspiciousText},
  };
  for (const Case& c : cases) {
    save::VariableData d;
    EXPECT_EQ(decode_record(variable_bytes_record(c.data), d), c.want) << c.what;
  }
  // U must be the expanded size, and the stream must be Snappy.
  std::vector<uint8_t> data = var_data(1, {}, 8, eight);
  std::vector<uint8_t> packed = snappy_of(data);
  save::VariableData d;
  // The real expansion is 20 bytes (three 4-byte fields and one value), so a U of 21 makes Snappy
  // fail. A huge U is refused as too large before any decompression. The five 0xFF bytes are not a
  // valid Snappy length.
  EXPECT_EQ(decode_record(record_of(0, 1000, packed, 21), d), save::kSaveSnappyFailed);
  EXPECT_EQ(decode_record(record_of(0, 1000, packed, 999999999), d), kErrSaveTooLarge);
  EXPECT_EQ(decode_record(record_of(0, 1000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 20), d),
            save::kSaveSnappyFailed);
}

std::vector<uint8_t> layer_data(uint32_t attributes, uint32_t p, int32_t w, int32_t h,
                                size_t pixel_bytes) {
  // A 1688-byte layer head with attributes and P at the start, width and height at byte 144, zeros
  // elsewhere, then pixel_bytes zero pixels.
  std::vector<uint8_t> data(1688 + pixel_bytes, 0);
  ByteWriter head;
  head.u32(attributes);
  head.u32(p);
  std::memcpy(data.data(), head.bytes().data(), 8);
  ByteWriter size;
  size.i32(w);
  size.i32(h);
  std::memcpy(data.data() + 144, size.bytes().data(), 8);
  return data;
}

TEST_F(SaveFormat, LayerRecordSizesAreChecked) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int want;
  } cases[] = {
      {"2 x 3", layer_data(1680, 24, 2, 3, 24), 0},
      {"attributes of another size", layer_data(1679, 24, 2, 3, 24), kErrSaveLayerData},
      {"negative width", layer_data(1680, 24, -2, -3, 24), kErrSaveLayerData},
      {"negative height", layer_data(1680, 0, 0, -3, 0), kErrSaveLayerData},
      {"P is not w x h x 4", layer_data(1680, 20, 2, 3, 24), kErrSaveLayerData},
      {"U is not 1688 + P", layer_data(1680, 24, 2, 3, 28), kErrSaveLayerData},
      {"w x h x 4 past 32 bits", layer_data(1680, 0, 8192, 131073, 0), kErrSaveLayerData},
      {"wider than 8192", layer_data(1680, 8193 * 4, 8193, 1, 8193 * 4), save::kSaveTooWide},
  };
  for (const Case& c : cases) {
    save::LayerData d;
    std::vector<uint8_t> rec =
        record_of(save::kLayerRecord, 0, zlib_of(c.data), uint32_t(c.data.size()));
    EXPECT_EQ(decode_layer_record(rec, d), c.want) << c.what;
  }
  std::vector<uint8_t> data = layer_data(1680, 24, 2, 3, 24);
  save::LayerData d;
  // The data inflates to 1712 bytes, so a U of 1700 makes inflation fail, while 0xFFFFFFFF is
  // refused as a size before inflating.
  EXPECT_EQ(decode_layer_record(record_of(1, 0, zlib_of(data), 1700), d), save::kSaveInflateFailed);
  EXPECT_EQ(decode_layer_record(record_of(1, 0, zlib_of(data), 0xFFFFFFFF), d), kErrSaveLayerData);
  EXPECT_EQ(decode_layer_record(record_of(1, 0, {1, 2, 3}, 1712), d), save::kSaveInflateFailed);
  // More than three bytes can inflate to.
  EXPECT_EQ(decode_layer_record(record_of(1, 0, {1, 2, 3}, 5000), d), kErrSaveLayerData);
}

TEST_F(SaveFormat, GroupsAndImagePacksAreChecked) {
  std::vector<uint8_t> inner = int_array_record(1000, {1});
  std::vector<uint8_t> cut(inner.begin(), inner.end() - 1);
  std::vector<uint8_t> layer = layer_rec(1, 1);
  std::vector<save::InnerRecord> parts;
  // A group payload fails as damaged if its inner record is one byte short, if it holds a layer
  // record instead of a variable, or if it is five bytes too short for any record head.
  for (const auto& payload : {cut, layer, std::vector<uint8_t>(5, 0)}) {
    RecordHeader h{save::kGroupRecord, 0, uint32_t(payload.size()), 0};
    EXPECT_EQ(save::split_group(h, payload.data(), parts), kErrSaveDamaged);
  }
  std::array<std::vector<uint8_t>, save::kMemoryImages> images;
  ByteWriter w;  // image 0 claims 4 compressed bytes that are not there
  w.u32(10);
  w.u32(4);
  w.raw("ab");
  RecordHeader h{0, 0, uint32_t(w.size()), 0};
  EXPECT_EQ(save::decode_memory_images(h, w.bytes().data(), images), save::kSaveImagesFailed);
}

// ---- Files -----------------------------------------------------------------------------------

TEST_F(SaveFormat, FilesThatAreNotSavesAreRefusedFirst) {
  std::vector<uint8_t> good = file_of({{1, int_array_record(1000, {4})}});
  // A copy of the good file with one byte replaced.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> f = good;
    f[at] = v;
    return f;
  };
  struct Case {
    std::vector<uint8_t> file;
    int want;
  } cases[] = {
      {{}, kErrSaveMagic},
      {{'Z', 'V', 'S'}, kErrSaveMagic},
      {with(0, 'z'), kErrSaveMagic},
      {{'Z', 'V', 'S', 'D', 0xE0}, kErrSaveVersion},
      {with(4, 0xE1), kErrSaveVersion},
      {std::vector<uint8_t>(good.begin(), good.begin() + 4000), kErrSaveDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(load_from(c.file, 1), c.want);
  EXPECT_EQ(load_from(good, 1), 0);
  EXPECT_EQ(load_from(good, 2), kErrSaveNoBlock);
  // Byte 16 is the low byte of DNO 1's offset: 0x1010 (4112) becomes 0x10FF (4351). Byte 4112 is
  // the low byte of the block's DNO, and byte 4123 is the top byte of S.
  EXPECT_EQ(load_from(with(16, 0xFF), 1), kErrSaveDamaged);    // table offset past the end
  EXPECT_EQ(load_from(with(4112, 2), 1), kErrSaveDamaged);     // the block says DNO 2
  EXPECT_EQ(load_from(with(4123, 0xFF), 1), kErrSaveDamaged);  // S past the end
}

TEST_F(SaveFormat, MergingReplacesKeepsAndAppends) {
  const auto one = int_array_record(1000, {1}), two = int_array_record(1000, {2});
  const auto two_new = int_array_record(1000, {22, 22}), five = int_array_record(1000, {5});
  std::vector<uint8_t> old = file_of({{1, one}, {2, two}});
  std::vector<uint8_t> merged;
  std::vector<save::SlotRef> slots = {{2, two_new.data(), two_new.size()},
                                      {5, five.data(), five.size()}};
  // DNO 2 is replaced, 1 is kept and 5 is added, which gives three blocks.
  ASSERT_EQ(save::merge_save(old.data(), old.size(), slots, merged), 0);
  save::SaveTable t;
  ASSERT_EQ(save::read_table(merged.data(), merged.size(), t), 0);
  EXPECT_EQ(t.count, 3u);
  for (int d : {1, 2, 5}) EXPECT_EQ(load_from(merged, d), 0) << d;
  // offsets[1] is DNO 2's block. The 4-byte DNO is skipped so that the record itself is compared.
  EXPECT_EQ(std::vector<uint8_t>(merged.begin() + t.offsets[1] + 4,
                                 merged.begin() + t.offsets[1] + 4 + two_new.size()),
            two_new);

  // Without overlap the old bytes stay where they were and the slots follow them.
  std::vector<uint8_t> appended;
  slots = {{3, five.data(), five.size()}, {4, two.data(), two.size()}};
  ASSERT_EQ(save::merge_save(old.data(), old.size(), slots, appended), 0);
  EXPECT_TRUE(std::equal(old.begin() + 4112, old.end(), appended.begin() + 4112));
  for (int d : {1, 2, 3, 4}) EXPECT_EQ(load_from(appended, d), 0) << d;
  ASSERT_EQ(save::read_table(appended.data(), appended.size(), t), 0);
  EXPECT_EQ(t.count, 4u);
}

TEST_F(SaveFormat, ARewriteStopsAtABadDnoOrABlockPastTheEnd) {
  const auto rec = int_array_record(1000, {1});
  std::vector<uint8_t> old = file_of({{1, rec}, {2, rec}});
  std::vector<save::SlotRef> slots = {{1, rec.data(), rec.size()}};
  std::vector<uint8_t> bad = old, out;
  // The DNO field follows the first block's 4-byte DNO and its record. 0x01, 0x04 read low byte
  // first is 0x0401 = 1025, one past the highest DNO.
  bad[4112 + 4 + rec.size()] = 0x01;  // the second block's DNO becomes 1025
  bad[4112 + 4 + rec.size() + 1] = 0x04;
  int dno = 0;
  EXPECT_EQ(save::merge_save(bad.data(), bad.size(), slots, out, &dno), save::kSaveBadDno);
  EXPECT_EQ(dno, 1025);
  std::vector<uint8_t> cut(old.begin(), old.end() - 1);
  EXPECT_EQ(save::merge_save(cut.data(), cut.size(), slots, out), kErrSaveDamaged);
}

TEST_F(SaveFormat, CutAndFlippedFilesFailCleanly) {
  std::vector<std::vector<uint8_t>> inner = {int_array_record(1000, {1, 2, 3}), text_record({"x"})};
  std::vector<uint8_t> group;
  ASSERT_EQ(save::group_record(inner, group), 0);
  std::array<save::ImageView, save::kMemoryImages> views{};
  std::vector<uint8_t> image(300, 7);
  views[2] = {image.data(), image.size()};
  std::vector<uint8_t> images;
  ASSERT_EQ(save::memory_images_record(views, images), 0);
  const std::vector<uint8_t> file = file_of({{1, int_array_record(1000, {9, 8})},
                                             {2, text_record({"", "abc"})},
                                             {3, group},
                                             {4, layer_rec(3, 2)},
                                             {1024, images}});
  const int dnos[] = {1, 2, 3, 4, 1024};
  for (int d : dnos) ASSERT_EQ(load_from(file, d), 0) << d;
  // Cuts step by 97 bytes through the header and table, then every byte. shrink_to_fit makes
  // capacity equal size, so a sanitizer catches reads past the end. Only memory safety is checked
  // for the other DNOs.
  for (size_t n = 0; n < file.size(); n += (n < 4200 ? 97 : 1)) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + n);
    cut.shrink_to_fit();
    EXPECT_NE(load_from(cut, 1024), 0) << n;  // the last block is always cut
    for (int d : dnos) load_from(cut, d);
  }
  // Three bits are flipped in each byte from the first block on. The results are ignored; each
  // load must simply stay within its bytes.
  for (size_t at = 4112; at < file.size(); ++at) {
    for (int bit : {0, 3, 7}) {
      std::vector<uint8_t> f = file;
      f[at] ^= static_cast<uint8_t>(1 << bit);
      for (int d : dnos) load_from(f, d);
    }
  }
}

TEST(SaveNames, AreLowerCasedCheckedAndGivenTheirExtension) {
  struct Case {
    std::string name;
    int want;
    std::string file;
  } cases[] = {
      {"Save01", 0, "save01.sd"},
      {"SLOT.SD", 0, "slot.sd"},
      {"\x83\x5c", 0, "\x83\x5c.sd"},  // a second byte equal to '\' is part of its character
      {"a/b", kErrSaveNameSlash, ""},
      {"a\\b", kErrSaveNameSlash, ""},
      {std::string(32, 'n'), 0, std::string(32, 'n') + ".sd"},
      {std::string(33, 'n'), kErrSaveNameLength, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(save::save_file_name(c.name, out), c.want) << c.name;
    if (c.want == 0) {
      EXPECT_EQ(out, c.file);
    }
  }
}

}  // namespace
}  // namespace zv
