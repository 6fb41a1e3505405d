// Save records: variable data (Snappy), layer pictures (zlib), groups of variables and the packed
// memory images, written and read back with every size checked before it is trusted.
#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/byte_reader.h"
#include "common/byte_writer.h"
#include "core/error_codes.h"
#include "storage/codecs.h"
#include "storage/save_format.h"

namespace zv::save {
namespace {

// No variable holds more elements, so no save of more can be loaded (and none is allocated).
constexpr uint64_t kMaxSavedElements = 4000000;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends the record header and the Snappy form of `data`.
int snappy_record(uint8_t kind, uint16_t number, const std::vector<uint8_t>& data,
                  std::vector<uint8_t>& record) {
  const SnappyComponent& s = components().snappy;
  // Data over kMaxVariableData is refused before any buffer is sized from it.
  if (!s.loaded || data.size() > kMaxVariableData) return kSaveCompressFailed;
  // room starts as Snappy's worst-case output size, and the compress call lowers it to the bytes
  // actually written.
  size_t room = s.compressed_length(data.size());
  record.clear();
  try {
    // The header's bytes are left free at the front so the compressed bytes land straight after
    // them.
    record.resize(kRecordHeaderBytes + room);
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  if (s.compress(data.data(), data.size(), record.data() + kRecordHeaderBytes, &room) != 0)
    return kSaveCompressFailed;
  record.resize(kRecordHeaderBytes + room);
  // The header comes last because its stored size is known only after compressing; its 12 bytes
  // overwrite the reserved front.
  std::vector<uint8_t> head;
  write_record_header(
      head, {kind, number, static_cast<uint32_t>(room), static_cast<uint32_t>(data.size())});
  std::memcpy(record.data(), head.data(), kRecordHeaderBytes);
  return 0;
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Deflates src into out as a zlib stream. False when the coder failed or ran out of memory.
bool deflate_zlib(const uint8_t* src, size_t n, int level, LayerCoder coder,
                  std::vector<uint8_t>& out, size_t at) {
  // Deflate12 uses libdeflate at level 12 and ignores `level`; other coders use the loaded zlib
  // component at `level`. Either way the stream is appended after out's first `at` bytes.
  if (coder == LayerCoder::Deflate12) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(12));
    if (!c) return false;
    size_t room = libdeflate_zlib_compress_bound(c.get(), n);
    out.resize(at + room);
    size_t len = libdeflate_zlib_compress(c.get(), src, n, out.data() + at, room);
    // libdeflate returns 0 when the stream did not fit in room, so a zero length is the failure
    // test.
    out.resize(at + len);
    return len != 0;
  }
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) return false;
  size_t room = z.bound(n);
  out.resize(at + room);
  if (z.compress(out.data() + at, &room, src, n, level) != kZOk) return false;
  out.resize(at + room);
  return true;
}

// Inflates exactly `want` bytes; false on any other outcome.
bool inflate_exact(const uint8_t* src, size_t n, uint8_t* dst, size_t want) {
  const ZlibComponent& z = components().zlib;
  if (!z.loaded) return false;
  // got starts as the buffer size and comes back as the bytes produced, so a stream ending early,
  // say 90 of 100 bytes, fails.
  size_t got = want;
  return z.decompress(dst, &got, src, n) == kZOk && got == want;
}

// Turns bad_alloc into false, so the decoders below answer kSaveNoMemory for a huge declared size
// instead of throwing.
template <typename T>
bool try_resize(std::vector<T>& v, size_t n) {
  try {
    v.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int read_values(ByteReader& r, uint32_t bytes, VariableData& out) {
  // Types 1 and 2 store 8 bytes per element, so both the declared and the remaining bytes must
  // equal count * 8: 6 elements need exactly 48.
  if (out.type != 3) {
    if (bytes != out.count * 8 || r.remaining() != bytes) return kErrSaveDamaged;
    if (out.type == 1) {
      if (!try_resize(out.ints, out.count)) return kSaveNoMemory;
      for (auto& v : out.ints) v = r.i64();
    } else {
      if (!try_resize(out.reals, out.count)) return kSaveNoMemory;
      for (auto& v : out.reals) v = r.f64();
    }
    return 0;
  }
  // Each text is at least its 4-byte length, so fewer than 4 bytes per element cannot hold count
  // texts.
  if (r.remaining() != bytes || bytes / 4 < out.count) return kErrSaveDamaged;
  if (!try_resize(out.texts, out.count)) return kSaveNoMemory;
  for (auto& t : out.texts) {
    uint32_t len = r.u32();
    // The length is checked against kMaxSavedText before the reader is asked for that many bytes.
    if (len > kMaxSavedText) return kSaveSuspiciousText;
    const uint8_t* p = r.bytes(len);
    if (!p) return kErrSaveDamaged;
    t.assign(reinterpret_cast<const char*>(p), len);
  }
  return r.remaining() == 0 ? 0 : kErrSaveDamaged;
}

}  // namespace

// Reads the fields in the order write_record_header puts them: kind, one byte skipped, variable
// number, stored size, unpacked size.
RecordHeader read_record_header(const uint8_t* p) {
  ByteReader r(p, kRecordHeaderBytes);
  RecordHeader h;
  h.kind = r.u8();
  r.u8();
  h.var_number = r.u16();
  h.stored = r.u32();
  h.unpacked = r.u32();
  return h;
}

void write_record_header(std::vector<uint8_t>& out, const RecordHeader& h) {
  out.push_back(h.kind);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(h.var_number));
  out.push_back(static_cast<uint8_t>(h.var_number >> 8));
  put_u32(out, h.stored);
  put_u32(out, h.unpacked);
}

// The payload is type, dimension count, each dimension and value byte count (all u32), then the
// values; each text is a u32 length followed by its bytes.
int variable_record(uint16_t number, const VariableView& v, std::vector<uint8_t>& record) {
  if (v.type < 1 || v.type > 3 || v.dim_count < 0 || v.dim_count > 8) return kErrSaveDamaged;
  uint64_t bytes = 0;
  // For example texts "ab" and "" give 6 + 4 = 10 value bytes; 5 integers give 40.
  for (size_t i = 0; i < v.count; ++i) bytes += v.type == 3 ? 4 + v.texts[i].size() : 8;
  if (bytes > kMaxValueBytes) return kErrSaveTooLarge;
  ByteWriter w;
  try {
    w.bytes().reserve(12 + 4 * v.dim_count + bytes);
    w.u32(v.type);
    w.u32(static_cast<uint32_t>(v.dim_count));
    for (int i = 0; i < v.dim_count; ++i) w.u32(v.dims[i]);
    w.u32(static_cast<uint32_t>(bytes));
    for (size_t i = 0; i < v.count; ++i) {
      if (v.type == 1) w.i64(v.ints[i]);
      if (v.type == 2) w.f64(v.reals[i]);
      if (v.type == 3) {
        w.u32(static_cast<uint32_t>(v.texts[i].size()));
        w.raw(v.texts[i]);
      }
    }
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  return snappy_record(kVariableRecord, number, w.bytes(), record);
}

// Concatenates finished records, headers included, behind one group header; stored is their total
// size, and unpacked adds 8 to each inner unpacked size, so inner sizes 100 and 50 give 166. Each
// record must hold at least a header.
int group_record(const std::vector<std::vector<uint8_t>>& records, std::vector<uint8_t>& record) {
  uint64_t stored = 0, unpacked = 0;
  for (const auto& r : records) {
    stored += r.size();
    unpacked += uint64_t{read_record_header(r.data()).unpacked} + 8;
  }
  if (stored > 0xFFFFFFFFu || unpacked > 0xFFFFFFFFu) return kErrSaveTooLarge;
  record.clear();
  try {
    record.reserve(kRecordHeaderBytes + stored);
    write_record_header(
        record, {kGroupRecord, 0, static_cast<uint32_t>(stored), static_cast<uint32_t>(unpacked)});
    for (const auto& r : records) record.insert(record.end(), r.begin(), r.end());
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  return 0;
}

// The uncompressed layer is a kLayerPrefixBytes prefix (attribute size and pixel byte count at 0,
// width and height at 144, the rest zero) followed by 4 bytes per pixel.
int layer_record(int32_t width, int32_t height, const uint8_t* pixels, std::vector<uint8_t>& record,
                 LayerCoder coder) {
  if (width < 0 || height < 0) return kErrSaveLayerData;
  // Computed in 64 bits so the product cannot overflow: 640 x 480 gives 1,228,800 bytes.
  uint64_t p = uint64_t(width) * uint64_t(height) * 4;
  if (p > kMaxLayerPixelBytes) return kErrSaveLayerData;
  std::vector<uint8_t> data;
  record.clear();
  try {
    data.assign(kLayerPrefixBytes, 0);
    ByteWriter head;
    head.u32(kLayerAttributeBytes);
    head.u32(static_cast<uint32_t>(p));
    std::memcpy(data.data(), head.bytes().data(), 8);
    ByteWriter size;
    size.i32(width);
    size.i32(height);
    std::memcpy(data.data() + 8 + 136, size.bytes().data(), 8);
    // With a zero width or height no pixel bytes are read from `pixels`.
    if (p) data.insert(data.end(), pixels, pixels + p);
    record.resize(kRecordHeaderBytes);
    if (!deflate_zlib(data.data(), data.size(), 9, coder, record, kRecordHeaderBytes))
      return kSaveCompressFailed;
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  std::vector<uint8_t> h;
  write_record_header(h, {kLayerRecord, 0, static_cast<uint32_t>(record.size() - 12),
                          static_cast<uint32_t>(data.size())});
  std::memcpy(record.data(), h.data(), kRecordHeaderBytes);
  return 0;
}

// Each image becomes its raw and compressed lengths (u32 each) then a level-1 zlib stream; an
// empty image writes 0, 0 and no stream. Lengths are patched in after compressing.
int memory_images_record(const std::array<ImageView, kMemoryImages>& images,
                         std::vector<uint8_t>& record) {
  record.assign(kRecordHeaderBytes, 0);
  uint64_t unpacked = 0;
  try {
    for (const ImageView& im : images) {
      if (im.size > kMaxImageBytes) return kErrSaveTooLarge;
      size_t at = record.size();
      record.resize(at + 8);
      size_t compressed = 0;
      if (im.size) {
        if (!deflate_zlib(im.data, im.size, 1, LayerCoder::Zlib9, record, at + 8))
          return kSaveCompressFailed;
        compressed = record.size() - at - 8;
      }
      ByteWriter lens;
      lens.u32(static_cast<uint32_t>(im.size));
      lens.u32(static_cast<uint32_t>(compressed));
      std::memcpy(record.data() + at, lens.bytes().data(), 8);
      unpacked += im.size + 8;
    }
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  uint64_t stored = record.size() - kRecordHeaderBytes;
  if (stored > 0xFFFFFFFFu || unpacked > 0xFFFFFFFFu) return kErrSaveTooLarge;
  std::vector<uint8_t> h;
  write_record_header(
      h, {kVariableRecord, 0, static_cast<uint32_t>(stored), static_cast<uint32_t>(unpacked)});
  std::memcpy(record.data(), h.data(), kRecordHeaderBytes);
  return 0;
}

int decode_variable(const RecordHeader& h, const uint8_t* payload, VariableData& out) {
  if (h.unpacked > kMaxVariableData) return kErrSaveTooLarge;
  // Twelve bytes is the smallest payload: type, dimension count and value byte count.
  if (h.unpacked < 12) return kErrSaveDamaged;
  const SnappyComponent& s = components().snappy;
  size_t length = 0;
  if (!s.loaded || s.uncompressed_length(payload, h.stored, &length) != 0 || length != h.unpacked)
    return kSaveSnappyFailed;
  std::vector<uint8_t> data;
  if (!try_resize(data, length)) return kSaveNoMemory;
  if (s.uncompress(payload, h.stored, data.data(), &length) != 0 || length != h.unpacked)
    return kSaveSnappyFailed;

  ByteReader r(data.data(), data.size());
  out = VariableData{};
  out.type = r.u32();
  uint32_t n = r.u32();
  if (out.type < 1 || out.type > 3 || n > 8) return kErrSaveDamaged;
  out.dim_count = static_cast<int>(n);
  uint64_t count = 1;
  // The product is checked after every factor, so it stays below kMaxSavedElements times a u32 and
  // cannot overflow; dimensions 2000 and 3000 reach 6,000,000 and are refused.
  for (uint32_t i = 0; i < n; ++i) {
    out.dims[i] = r.u32();
    count *= out.dims[i];
    if (count > kMaxSavedElements) return kErrSaveTooLarge;
  }
  uint32_t bytes = r.u32();
  if (!r.ok()) return kErrSaveDamaged;
  if (bytes > kMaxValueBytes) return kErrSaveTooLarge;
  // count starts at 1, so no dimensions means one element, while any zero dimension gives 0 and is
  // refused.
  if (count == 0) return kErrSaveDamaged;
  out.count = static_cast<size_t>(count);
  return read_values(r, bytes, out);
}

int decode_layer(const RecordHeader& h, const uint8_t* payload, LayerData& out) {
  // The size is bounded by the prefix, the pixel limit and what `stored` compressed bytes can
  // expand to, all before allocating.
  if (h.unpacked < kLayerPrefixBytes || h.unpacked > kLayerPrefixBytes + kMaxLayerPixelBytes ||
      h.unpacked > zlib_max_output(h.stored))
    return kErrSaveLayerData;
  out = LayerData{};
  if (!try_resize(out.bytes, h.unpacked)) return kSaveNoMemory;
  if (!inflate_exact(payload, h.stored, out.bytes.data(), h.unpacked)) return kSaveInflateFailed;
  ByteReader r(out.bytes.data(), out.bytes.size());
  uint32_t attributes = r.u32();
  uint32_t p = r.u32();
  r.seek(8 + 136);
  out.width = r.i32();
  out.height = r.i32();
  if (attributes != kLayerAttributeBytes || out.width < 0 || out.height < 0)
    return kErrSaveLayerData;
  if (out.width > kMaxSavedWidth) return kSaveTooWide;
  uint64_t want = uint64_t(out.width) * uint64_t(out.height) * 4;
  // The prefix's pixel byte count and the total size must both agree with width x height x 4, as
  // layer_record writes them.
  if (want != p || uint64_t{h.unpacked} != kLayerPrefixBytes + want) return kErrSaveLayerData;
  return 0;
}

// Walks records packed back to back, each a header then `stored` bytes; an empty group yields
// none, and a non-variable record or one running past the end fails the group.
int split_group(const RecordHeader& h, const uint8_t* payload, std::vector<InnerRecord>& out) {
  out.clear();
  ByteReader r(payload, h.stored);
  while (r.remaining() > 0) {
    const uint8_t* head = r.bytes(kRecordHeaderBytes);
    if (!head) return kErrSaveDamaged;
    InnerRecord inner{read_record_header(head), nullptr};
    inner.payload = r.bytes(inner.header.stored);
    if (!inner.payload || inner.header.kind != kVariableRecord) return kErrSaveDamaged;
    out.push_back(inner);
  }
  return 0;
}

int decode_memory_images(const RecordHeader& h, const uint8_t* payload,
                         std::array<std::vector<uint8_t>, kMemoryImages>& images) {
  ByteReader r(payload, h.stored);
  uint64_t unpacked = 0;
  for (auto& image : images) {
    uint32_t length = r.u32();
    uint32_t compressed = r.u32();
    // No stream bytes are taken for an empty image, matching what memory_images_record writes.
    const uint8_t* data = r.bytes(length ? compressed : 0);
    if (!r.ok() || length > kMaxImageBytes || length > zlib_max_output(compressed))
      return kSaveImagesFailed;
    if (!try_resize(image, length)) return kSaveNoMemory;
    if (length && !inflate_exact(data, compressed, image.data(), length)) return kSaveImagesFailed;
    unpacked += uint64_t{length} + 8;
  }
  // Every byte must be consumed and the per-image totals must add up to the header's unpacked
  // size.
  return r.remaining() == 0 && unpacked == h.unpacked ? 0 : kSaveImagesFailed;
}

}  // namespace zv::save
