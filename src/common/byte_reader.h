// A bounded little-endian reader: every read checks the remaining length, and a failed read
// leaves the reader in a failed state that later reads keep (returning zeros), so parsers can
// read a whole header and check `ok()` once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zv {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  const uint8_t* data() const { return data_; }
  const uint8_t* cursor() const { return data_ + pos_; }

  // Moves to an absolute offset; an offset past the end fails the reader.
  bool seek(uint64_t offset) {
    if (!ok_ || offset > size_) return fail();
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool skip(uint64_t n) {
    if (!has(n)) return fail();
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool has(uint64_t n) const { return ok_ && n <= size_ - pos_; }

  uint8_t u8() { return static_cast<uint8_t>(read_le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(read_le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(read_le(4)); }
  uint64_t u64() { return read_le(8); }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  double f64() {
    uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // Returns a pointer to the next n bytes and steps over them, or nullptr (and fails).
  const uint8_t* bytes(uint64_t n) {
    if (!has(n)) {
      fail();
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }
  bool copy(void* out, uint64_t n) {
    const uint8_t* p = bytes(n);
    if (!p) return false;
    if (n) std::memcpy(out, p, static_cast<size_t>(n));
    return true;
  }
  // A zero-terminated string inside the data; fails when no terminator lies before the end.
  std::string_view cstring() {
    if (!ok_) return {};
    const void* end = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (!end) {
      fail();
      return {};
    }
    size_t len = static_cast<const uint8_t*>(end) - (data_ + pos_);
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
  }

  bool fail() {
    ok_ = false;
    return false;
  }

 private:
  uint64_t read_le(unsigned n) {
    if (!has(n)) {
      fail();
      return 0;
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Little-endian loads and stores on raw memory, for writers and fixed layouts.
inline uint16_t load_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t load_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t load_u64(const uint8_t* p) {
  return static_cast<uint64_t>(load_u32(p)) | (static_cast<uint64_t>(load_u32(p + 4)) << 32);
}
inline void store_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void store_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zv
